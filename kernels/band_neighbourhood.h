// Operations whose result row reads a neighbourhood of rows, run in bands. An operation declares
// its neighbourhood and how its bands are cut; the runner cuts them, clamps the rows beyond the
// image to its edge rows, and hands each result row the rows around it by their offset. Of an
// operation that works in place it keeps the rows that each band reads of its neighbours before any
// band writes.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kernels/bands.h"
#include "kernels/plane.h"

namespace qf {

/// The rows that a result's row reads, and whether it may overwrite them.
struct Reach {
  int above = 0;  ///< The rows above the result's.
  int below = 0;  ///< The rows below it.
  bool inPlace = false;

  constexpr int window() const { return above + 1 + below; }
};

/// What an operation on bands of rows declares.
struct Neighbourhood {
  Reach reach{};
  BandRule rule = floorSplit;  ///< Where each band starts.
  /// The cuts are part of what the operation promises (its results, or the tasks that it runs,
  /// depend on them), so the count is taken as it is given.
  bool fixedCuts = false;
  int leastHeightForBands = 0;  ///< An image of fewer rows is one band.
  int leastRowsPerBand = 1;

  /// The bands of `height` rows when `wanted` are asked for, and each costs so much that no more
  /// than `most` may be cut. Unless the cuts are fixed, there are between one and `height` bands.
  constexpr Bands bands(int height, int wanted, int most = INT_MAX) const {
    if (fixedCuts) return {height, wanted, rule};
    if (height < leastHeightForBands) return {height, 1, rule};
    const int count = std::min({wanted, most, std::max(height / leastRowsPerBand, 1)});
    return {height, std::clamp(count, 1, std::max(height, 1)), rule};
  }

  /// Enough bands for the Pel's workers to even out their shares.
  Bands bands(const Pel* pel, int height) const {
    return bands(height, balancedBandCount(pel, height));
  }
};

/// Whether two planes of rows of `length` samples may share a byte, so that an operation from one
/// to the other must work as in place. Rows that run backwards count as shared.
template <class Sample>
bool mayOverlap(Plane<Sample> a, Plane<const Sample> b, int length) {
  if (a.pitch <= 0 || b.pitch <= 0) return true;
  const auto bytes = [&](auto plane) {
    const auto* first = reinterpret_cast<const uint8_t*>(plane.data);
    return std::pair(first, first + (plane.height - 1) * plane.pitch + length * sizeof(Sample));
  };
  const auto [aFirst, aEnd] = bytes(a);
  const auto [bFirst, bEnd] = bytes(b);
  return aFirst < bEnd && bFirst < aEnd;
}

/// Runs `body(Band)` on each band with `run`. In place, `keepEdges(Band)` runs for every band with
/// `keeper` before any band runs, so that each keeps the rows that it reads of its neighbours.
template <Reach kShape, class KeepEdges, class Body>
Status runBands(TaskRunner keeper, TaskRunner run, Bands bands, const KeepEdges& keepEdges,
                const Body& body) {
  if constexpr (kShape.inPlace) RETURN_IF_FAILED(forEachBand(keeper, bands, keepEdges));
  return forEachBand(run, bands, body);
}

/// The same, where the edges are kept with `run` too.
template <Reach kShape, class KeepEdges, class Body>
Status runBands(TaskRunner run, Bands bands, const KeepEdges& keepEdges, const Body& body) {
  return runBands<kShape>(run, run, bands, keepEdges, body);
}

/// Runs everything on the calling thread: for keeping edges that are only a few rows for each
/// band, which costs less than a round of tasks.
inline Pel* const kOnCallingThread = nullptr;

/// The rows around a result's row, by their offset from it.
template <class Element, int kAbove, int kBelow>
struct NeighbourRows {
  std::array<const Element*, kAbove + 1 + kBelow> rows;
  const Element* operator[](int offset) const { return rows[kAbove + offset]; }

  /// Moves the window down a row: each row takes the place of the one above it.
  void shiftIn(const Element* newest) {
    for (int k = 0; k < kAbove + kBelow; ++k) rows[k] = rows[k + 1];
    rows[kAbove + kBelow] = newest;
  }
};

/// One band's rows of scratch, which hold what `keep(Element* to, int y)` made of source rows. `y`
/// always lies in the image. The rows run through a ring as wide as the window; in place a band
/// that does not end the image also holds the rows below it, kept before any band writes.
template <Reach kShape, class Element>
class BandRing {
 public:
  static constexpr int kWindow = kShape.window();
  static constexpr int kBelowBand = kShape.inPlace ? kShape.below : 0;
  static constexpr int kRows = kWindow + kBelowBand;

  using Window = NeighbourRows<Element, kShape.above, kShape.below>;

  /// The elements of scratch for `count` bands of rows of `rowLength` elements.
  static int64_t scratchLength(int64_t rowLength, int count) {
    return rowLength * (int64_t{kRows} * (count - 1) + kWindow);
  }

  BandRing(Element* scratch, int64_t rowLength, int height, Band band)
      : rows_(scratch + rowLength * kRows * band.index),
        rowLength_(rowLength),
        height_(height),
        band_(band) {}

  /// In place, every band keeps the rows that its neighbours write before any of them runs.
  template <class Keep>
  void keepEdges(const Keep& keep) const {
    for (int k = 0; k < kShape.above; ++k) keep(slot(k), clamped(band_.first - kShape.above + k));
    if (band_.last == height_) return;
    for (int k = 0; k < kBelowBand; ++k) keep(slot(kWindow + k), clamped(band_.last + k));
  }

  /// Calls `write(y, const Window&)` for the band's rows, from the top down.
  template <class Keep, class Write>
  void run(const Keep& keep, const Write& write) const {
    if constexpr (!kShape.inPlace) keepEdges(keep);
    Window window{};
    int next = kShape.above;
    const auto fetch = [&](int y) -> const Element* {
      if (kBelowBand > 0 && y >= band_.last && band_.last < height_) {
        return slot(kWindow + y - band_.last);
      }
      Element* to = slot(next);
      next = (next + 1) % kWindow;
      keep(to, clamped(y));
      return to;
    };
    for (int k = 0; k < kShape.above; ++k) window.rows[k + 1] = slot(k);
    for (int k = 0; k < kShape.below; ++k)
      window.rows[kShape.above + 1 + k] = fetch(band_.first + k);
    for (const int y : band_) {
      window.shiftIn(fetch(y + kShape.below));
      write(y, window);
    }
  }

 private:
  Element* slot(int index) const { return rows_ + index * rowLength_; }
  int clamped(int y) const { return std::clamp(y, 0, height_ - 1); }

  Element* rows_;
  int64_t rowLength_;
  int height_;
  Rows band_;
};

/// One band's source rows, for an operation that holds its own window of them (filtering each row
/// as it comes in): rows beyond the image repeat its edge rows, and in place the rows outside the
/// band are copies, kept before any band writes. With `kCopyOwnRows` it also holds the window of an
/// operation that writes each result where its row stands.
template <Reach kShape, class Sample, bool kCopyOwnRows = false>
class BandSource {
 public:
  static constexpr int kKeptRows = kShape.inPlace ? kShape.above + kShape.below : 0;
  /// The band's own rows above a result, and the result's own row, as they were.
  static constexpr int kOwnCopies = kCopyOwnRows ? kShape.above + 1 : 0;
  static constexpr int kRows = kKeptRows + kOwnCopies;

  using Window = NeighbourRows<Sample, kShape.above, kShape.below>;

  /// The samples of scratch for `count` bands of `src`.
  static int64_t scratchLength(Plane<const Sample> src, int count) {
    return int64_t{src.width} * kRows * count;
  }

  BandSource(Plane<const Sample> src, Sample* scratch, Band band)
      : src_(src), kept_(scratch + int64_t{src.width} * kRows * band.index), band_(band) {}

  void keepEdges() const {
    for (int k = 0; k < kKeptRows; ++k) {
      const int y =
          k < kShape.above ? band_.first - kShape.above + k : band_.last + k - kShape.above;
      copyRow(keptRow(k), y);
    }
  }

  /// Row y, which lies at most kShape.above rows above the band and kShape.below below it.
  const Sample* row(int y) const {
    if (kKeptRows == 0) return src_.clampedRow(y);
    if (y < band_.first) return keptRow(y - band_.first + kShape.above);
    return y < band_.last ? src_.row(y) : keptRow(y - band_.last + kShape.above);
  }

  /// For an operation that keeps its own window of what it made of the rows: calls `push(row)` for
  /// the rows of the first result's window but its last, then `write(y, row)` for the band's rows
  /// from the top down, with the row kShape.below rows below y, the last of y's window.
  template <class Push, class Write>
  [[gnu::always_inline]] void stream(const Push& push, const Write& write) const {
    for (int y = band_.first - kShape.above; y < band_.first + kShape.below; ++y) push(row(y));
    for (const int y : band_) write(y, row(y + kShape.below));
  }

  /// Calls `write(y, const Window&)` for the band's rows from the top down, where `write` may
  /// overwrite row y of the source. Each row is copied just before its result is written; the rows
  /// below it are read where they stand, so that reading them overlaps the work.
  template <class Write>
  void run(const Write& write) const {
    static_assert(kCopyOwnRows && kShape.inPlace);
    // Before the first row the window ends on the row above the band.
    Window window{};
    for (int k = 1; k < kShape.window(); ++k)
      window.rows[k] = row(band_.first - 1 - kShape.above + k);
    std::array<Sample*, kOwnCopies> copies;
    for (int k = 0; k < kOwnCopies; ++k) copies[k] = keptRow(kKeptRows + k);
    const size_t rowBytes = sizeof(Sample) * src_.width;
    int next = 0;
    for (const int y : band_) {
      window.shiftIn(row(y + kShape.below));
      Sample* copy = copies[next];
      next = next + 1 == kOwnCopies ? 0 : next + 1;
      std::memcpy(copy, src_.row(y), rowBytes);
      window.rows[kShape.above] = copy;
      write(y, window);
    }
  }

 private:
  Sample* keptRow(int k) const { return kept_ + int64_t{src_.width} * k; }

  void copyRow(Sample* to, int y) const {
    std::memcpy(to, src_.clampedRow(y), sizeof(Sample) * src_.width);
  }

  Plane<const Sample> src_;
  Sample* kept_;
  Rows band_;
};

/// Runs `body(Band, const BandSource&)` on `bands` of `src` with `run`, where `scratch` holds
/// BandSource::scratchLength(src, bands.count) samples.
template <Reach kShape, class Sample, class Body>
Status runOnSource(TaskRunner run, Bands bands, Plane<const Sample> src, Sample* scratch,
                   const Body& body) {
  using Source = BandSource<kShape, Sample>;
  return runBands<kShape>(
      run, bands, [&](Band band) { Source(src, scratch, band).keepEdges(); },
      [&](Band band) { return statusOf(body, band, Source(src, scratch, band)); });
}

/// Runs `write(y, const Window&)` for the rows of `bands` of `image` with `run`, where `write`
/// overwrites row y of `image` and `scratch` holds BandSource<kShape, Sample,
/// true>::scratchLength(image, bands.count) samples. Each band keeps the rows that it reads of its
/// neighbours on the calling thread, since they are only a few.
template <Reach kShape, class Sample, class Write>
Status runWhereRowsStand(TaskRunner run, Bands bands, Plane<const Sample> image, Sample* scratch,
                         const Write& write) {
  using Source = BandSource<kShape, Sample, true>;
  const auto sourceOf = [&](Band band) { return Source(image, scratch, band); };
  return runBands<kShape>(
      kOnCallingThread, run, bands, [&](Band band) { sourceOf(band).keepEdges(); },
      [&](Band band) { sourceOf(band).run(write); });
}

/// Runs an operation that reaches as far as `kShape` on `bands` of an image of `height` rows with
/// `run`. `keep(Element* to, int y)` turns source row y into `rowLength` elements, and `write(int
/// y, const Window&)` writes result row y.
template <Reach kShape, class Element, class Keep, class Write>
Status runThroughRing(TaskRunner run, Element* scratch, int64_t rowLength, int height, Bands bands,
                      const Keep& keep, const Write& write) {
  using Ring = BandRing<kShape, Element>;
  const auto ringOf = [&](Band band) { return Ring(scratch, rowLength, height, band); };
  return runBands<kShape>(
      run, bands, [&](Band band) { ringOf(band).keepEdges(keep); },
      [&](Band band) { ringOf(band).run(keep, write); });
}

}  // namespace qf
