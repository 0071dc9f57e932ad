/*
 * Builds two-plane images whose rows lie in guarded memory and paints them from the fuzzer's
 * choices. HostImage derives row lengths, pitch and alignment from the format's layout and gives
 * each plane its own GuardedRows; paint draws both planes through one View, so that they show the
 * same scene. Painting and filling have to come before makeReadOnly, which lasts until the object
 * is destroyed. The destructor then checks the gaps that the constructor filled.
 */
#include "tests/fuzz/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "image/formats.h"

// Clang has this header only with its sanitizers' package.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(start, size)
#define ASAN_UNPOISON_MEMORY_REGION(start, size)
#endif

namespace qf::fuzz {
namespace {

constexpr uint8_t kGuard = 0x5A;
constexpr int kMax10 = 1023;

size_t pageBytes() { return sysconf(_SC_PAGESIZE); }

/// Ten bits that depend on nothing but the arguments.
int hash10(uint32_t x, uint32_t y, uint32_t seed) {
  const uint32_t mixed = x * 0x9E3779B1 + y * 0x85EBCA77 + seed * 0xC2B2AE3D;
  return static_cast<int>((mixed ^ mixed >> 15) * 0x2C1B3C6D >> 22);
}

/// What a frame shows, in 10-bit samples.
struct View {
  enum Kind { kTexture, kOtherTexture, kFlat, kSpot, kStripes, kChequers, kNoise, kKinds };

  // The members are initialised in the order of their declaration, so the shifts rely on reach
  // standing before them. With reach 64 a choice of 127 shifts by 127 * 64 * 512 / 65536 = 63.5
  // pixels; with reach 1, by just under one.
  explicit View(Choices& choices)
      : kind(choices.oneIn(4) ? choices.between(0, kKinds - 1) : kTexture),
        seed(choices.bytes(1)),
        noise(choices.among({8, 0, 2, 32, 128})),
        reach(choices.among({1, 2, 4, 16, 64})),
        shiftX(choices.around0(127) * reach * 512),
        shiftY(choices.around0(127) * reach * 512),
        zoom(choices.around0(127) * reach),
        roll(choices.around0(127) * reach),
        strayBits(choices.oneIn(8)) {}

  int clean(int x, int y, int channel) const {
    const auto u = static_cast<int>(x + ((shiftX + int64_t{zoom} * x - int64_t{roll} * y) >> 16));
    const auto v = static_cast<int>(y + ((shiftY + int64_t{roll} * x + int64_t{zoom} * y) >> 16));
    const int scale = seed % 5;
    switch (kind) {
      case kFlat:
        return static_cast<int>(seed) * kMax10 / 255;
      case kSpot:
        return u >> 3 == 2 && v >> 3 == 2 ? kMax10 : 0;
      case kStripes:
        return ((seed & 1 ? u : v) >> scale & 1) * kMax10;
      case kChequers:
        return ((u ^ v) >> scale & 1) * kMax10;
      case kNoise:
        return hash10(x, y, seed + channel);
      default:
        const uint32_t texture = channel + (kind == kOtherTexture ? seed : 0);
        // Blends cells of 4 pixels with cells of 16, weighted 1 to 3, and stays within ten bits.
        // In the default texture, channels 0 to 2 hash the fine cells with 0 to 2 and the coarse
        // ones with 3 to 5, so the layers differ.
        return (hash10(u >> 2, v >> 2, texture) + 3 * hash10(u >> 4, v >> 4, texture + 3)) / 4;
    }
  }

  /// Sample `i` of row `y` of a plane.
  uint32_t sample(int plane, int i, int y) const {
    // Chroma samples alternate between channels 1 and 2 and are taken at luma positions: i = 7, y
    // = 3 reads channel 2 at (6, 6).
    const int value = plane == 0 ? clean(i, y, 0) : clean(i & ~1, 2 * y, 1 + (i & 1));
    const int random = hash10(i, y, ~seed);
    const int noisy = std::clamp(value + (random - 512) * noise / 512, 0, kMax10);
    return strayBits ? noisy | random << 10 : noisy;
  }

  int kind;
  uint32_t seed;
  int noise;
  int reach;
  int shiftX, shiftY, zoom, roll;  ///< Q16.
  bool strayBits;                  ///< Above the tenth, where a word has room for them.
};

}  // namespace

template <class Action>
void GuardedRows::forEachGap(Action action) const {
  uint8_t* from = pages_.data();
  for (int y = 0; y < rows; from = row(y++) + rowBytes) action(std::span(from, row(y)));
  action(std::span(from, pages_.data() + pages_.size()));
}

GuardedRows::GuardedRows(int bytesPerRow, int rowCount, int rowPitch, int alignment)
    : rowBytes(bytesPerRow), rows(rowCount), pitch(rowPitch) {
  const size_t page = pageBytes();
  // Two rows of 21 bytes at pitch 24 and alignment 1 use 45 bytes; with pages of 4096 bytes the
  // rows start at byte 4051, and the gaps are 4051, 3 and 0 bytes long.
  const size_t used = roundUp(int64_t{pitch} * (rows - 1) + rowBytes, alignment);
  const size_t size = (used + page - 1) / page * page;
  void* const mapping =
      mmap(nullptr, size + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  require(mapping != MAP_FAILED, "the host has memory");
  pages_ = {static_cast<uint8_t*>(mapping) + page, size};
  mprotect(pages_.data(), size, PROT_READ | PROT_WRITE);
  first_ = pages_.data() + size - used;
  forEachGap([](std::span<uint8_t> gap) {
    // Filling has to precede poisoning, because the sanitizer would report the fill itself.
    std::ranges::fill(gap, kGuard);
    ASAN_POISON_MEMORY_REGION(gap.data(), gap.size());
  });
}

GuardedRows::~GuardedRows() {
  forEachGap([](std::span<uint8_t> gap) {
    // The count reads the gaps, so they must be unpoisoned first; this also leaves no poison on
    // addresses that a later mapping may reuse.
    ASAN_UNPOISON_MEMORY_REGION(gap.data(), gap.size());
    require(std::ranges::count(gap, kGuard) == std::ssize(gap),
            "nothing is written outside the buffer and the output's rows");
  });
  munmap(pages_.data() - pageBytes(), pages_.size() + 2 * pageBytes());
}

void GuardedRows::makeReadOnly() { mprotect(pages_.data(), pages_.size(), PROT_READ); }

HostImage::HostImage(Geometry geometry, int paddingWords)
    : geometry_(geometry), plain_(paddingWords < 0) {
  const ImageFormatLayout& layout = layoutOf(geometry.format);
  const int wordBytes = layout.planes[0].groupBytes;
  const int64_t pitch = layout.planes[1].rowBytes(geometry.width) +  // the longer of the two rows
                        std::max(paddingWords, 0) * wordBytes;
  // A deque builds its elements in place and does not move them when it grows at the end, which
  // GuardedRows needs because it cannot be copied.
  for (const PlaneLayout& plane : std::span(layout.planes).first<2>()) {
    planes_.emplace_back(plane.rowBytes(geometry.width), plane.rows(geometry.height), pitch,
                         wordBytes);
  }
}

void HostImage::paint(Choices& choices) {
  const View view(choices);
  const int wordBytes = layoutOf(geometry_.format).planes[0].groupBytes;
  for (int k = 0; k < 2; ++k) {
    // Words of one byte keep the upper eight of the ten bits, and words of four bytes pack three
    // samples from the lowest bits up, so word i starts at sample 3 * i.
    const auto wordAt = [&](int i, int y) {
      if (wordBytes < 4) return view.sample(k, i, y) >> (wordBytes == 1 ? 2 : 0);
      return view.sample(k, 3 * i, y) | view.sample(k, 3 * i + 1, y) << 10 |
             view.sample(k, 3 * i + 2, y) << 20;
    };
    for (int y = 0; y < planes_[k].rows; ++y) {
      uint8_t* to = planes_[k].row(y);
      for (int i = 0, count = planes_[k].rowBytes / wordBytes; i < count; ++i) {
        const uint32_t word = wordAt(i, y);
        for (int byte = 0; byte < wordBytes; ++byte) *to++ = static_cast<uint8_t>(word >> 8 * byte);
      }
    }
  }
}

// Leaves the padding alone, as the destructor would take a change there for a stray write.
void HostImage::fill(uint8_t byte) {
  for (const GuardedRows& plane : planes_) {
    for (int y = 0; y < plane.rows; ++y) std::memset(plane.row(y), byte, plane.rowBytes);
  }
}

void HostImage::makeReadOnly() {
  for (GuardedRows& plane : planes_) plane.makeReadOnly();
}

ImageDataEx HostImage::describe() const {
  return {geometry_.width,
          geometry_.height,
          {planes_[0].row(0), planes_[1].row(0)},
          {planes_[0].pitch, planes_[1].pitch}};
}

std::vector<uint8_t> HostImage::samples() const {
  std::vector<uint8_t> all;
  for (const GuardedRows& plane : planes_) {
    for (int y = 0; y < plane.rows; ++y) {
      all.insert(all.end(), plane.row(y), plane.row(y) + plane.rowBytes);
    }
  }
  return all;
}

}  // namespace qf::fuzz
