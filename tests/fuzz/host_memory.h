// The host's memory, laid out so that a stray access stops the process.
#pragma once

#include <deque>
#include <vector>

#include "quietframe/image/format.h"
#include "quietframe/quietframe.h"
#include "tests/fuzz/choices.h"

namespace qf::fuzz {

/// Rows between two inaccessible pages. The last row ends at the second page, or as near to it as
/// `alignment` allows. Whatever is not a row is poisoned for the address sanitizer, and must hold
/// its guard bytes to the end.
class GuardedRows {
 public:
  GuardedRows(int rowBytes, int rows, int pitch, int alignment);
  GuardedRows(const GuardedRows&) = delete;
  GuardedRows& operator=(const GuardedRows&) = delete;
  ~GuardedRows();

  uint8_t* row(int y) const { return first_ + ptrdiff_t{y} * pitch; }
  void makeReadOnly();

  const int rowBytes, rows, pitch;

 private:
  template <class Action>
  void forEachGap(Action action) const;

  std::span<uint8_t> pages_;  ///< The accessible ones.
  uint8_t* first_;
};

struct Geometry {
  int width;
  int height;
  ImageFormat format;
};

/// A semi-planar frame or output.
class HostImage {
 public:
  /// With `paddingWords` below 0 the pitches are those that an ImageData implies.
  HostImage(Geometry geometry, int paddingWords);

  /// Paints a view of a texture, or something that no camera would deliver.
  void paint(Choices& choices);
  void fill(uint8_t byte);
  void makeReadOnly();

  bool isPlain() const { return plain_; }
  ImageDataEx describe() const;
  std::vector<uint8_t> samples() const;

 private:
  Geometry geometry_;
  bool plain_;
  std::deque<GuardedRows> planes_;
};

}  // namespace qf::fuzz
