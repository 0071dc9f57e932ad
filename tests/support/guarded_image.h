// Images whose planes lie between pages that may not be touched.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>

#include "tests/support/test_image.h"

namespace qf::test {

/// The planes of an image, each between two pages that may not be touched, and ending where its
/// page ends: a read beyond the last sample stops the test on every target. Rows stored `bottomUp`
/// have a negative pitch, so that row 0 is the one that ends there.
class GuardedImage {
 public:
  explicit GuardedImage(const TestImage& image, bool bottomUp = false) : image_(image) {
    const int64_t page = sysconf(_SC_PAGESIZE);
    for (int k = 0; k < image.planeCount(); ++k) {
      const int64_t bytes = int64_t{image.rowBytes(k)} * image.rows(k);
      const int64_t pages = (bytes + page - 1) / page * page;
      void* const mapping = mmap(nullptr, pages + 2 * page, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      EXPECT_NE(mapping, MAP_FAILED);
      mappings_[k] = {static_cast<uint8_t*>(mapping), static_cast<size_t>(pages + 2 * page)};
      uint8_t* const plane = mappings_[k].data() + page + pages - bytes;
      const int last = image.rows(k) - 1;
      for (int y = 0; y <= last; ++y) {
        const int stored = bottomUp ? last - y : y;
        std::copy_n(&image.at(0, y, k), image.rowBytes(k),
                    plane + int64_t{stored} * image.rowBytes(k));
      }
      mprotect(mappings_[k].data(), page, PROT_NONE);
      mprotect(mappings_[k].data() + page + pages, page, PROT_NONE);
      image_.plane[k] = bottomUp ? plane + int64_t{last} * image.rowBytes(k) : plane;
      image_.pitch[k] = bottomUp ? -image.rowBytes(k) : image.rowBytes(k);
    }
  }
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;
  ~GuardedImage() {
    for (std::span<uint8_t> mapping : mappings_) {
      if (!mapping.empty()) munmap(mapping.data(), mapping.size());
    }
  }

  const Image* operator&() const { return &image_; }
  Image* operator&() { return &image_; }

 private:
  Image image_;
  std::array<std::span<uint8_t>, 3> mappings_{};
};

}  // namespace qf::test
