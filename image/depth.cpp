/*
 * Converts images between 8, 10 and 16 bits per sample, and between loose samples and words that
 * pack three 10-bit samples. Each public function picks a depth rule and a row or chunk routine,
 * and a shared driver walks the image with it. Planar, semiplanar and RGB images go plane by
 * plane, with the sample counts taken from an 8-bit format of the same shape. Packed 4:2:2 goes in
 * chunks through a buffer on the stack, where luma and chroma are interleaved or separated. The
 * source gives the size in both cases.
 */
#include "quietframe/image/depth.h"

#include "image/depth_rules.h"
#include "image/image_util.h"
#include "image/ten_bit.h"
#include "kernels/plane.h"
#include "quietframe/image/repack.h"

using namespace qf;

namespace {

// Rows. Each converts `count` samples.

using Words = hn::Vec<Full<uint16_t>>;

// Samples are widened to 16 bits, mapped there and narrowed again on storing, so one routine
// serves every pairing of 8-bit and 16-bit rows.
template <class Rule, class To, class From>
void mapRow(To* dst, const From* src, int count) {
  const Full<uint16_t> d;
  forEachVector(d, count, [=](int x, auto step) QF_INLINE_LAMBDA {
    step.storeNarrowed(Rule::lanes(step.loadWidened(d, src + x)), dst + x);
  });
}

/// Packed rows are handled as the 16-bit halves of their words, which keeps all lanes narrow.
using HalfWord = uint16_t;

// A word holds its three fields from bit 0 upwards. `low` has bits 0 to 15 and `high` bits 16 to
// 31, so the second field is joined from six bits of `low` and four of `high`.
template <class Rule, class To>
void unpackWords(To* dst, const HalfWord* src, int words) {
  const Full<uint16_t> d;
  forEachVector(d, words, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto sample = [=](Words field) QF_INLINE_LAMBDA {
      // The mask has to come before the rule, because the shifted halves still carry bits of
      // neighbouring fields.
      const Words mapped = Rule::lanes(hn::And(field, hn::Set(d, kMax10Bit)));
      if constexpr (sizeof(To) == 1) {
        return hn::DemoteTo(hn::Rebind<To, Full<uint16_t>>(), hn::BitCast(Full<int16_t>(), mapped));
      } else {
        return mapped;
      }
    };
    Words low;
    Words high;
    step.loadInterleaved(d, src + 2 * x, low, high);
    step.storeInterleaved(hn::Rebind<To, Full<uint16_t>>(), dst + kSamplesPerWord * x, sample(low),
                          sample(hn::Or(hn::ShiftRight<10>(low), hn::ShiftLeft<6>(high))),
                          sample(hn::ShiftRight<4>(high)));
  });
}

// Mapped samples must not exceed 1023, as 1024 in the first field would set the lowest bit of the
// second. The samples 1, 1000 and 2 give the halves 40961 and 47: the shift by 10 loses the upper
// four bits of 1000, and the shift by 6 puts them into the other half.
template <class Rule, class From>
void packWords(HalfWord* dst, const From* src, int words) {
  const Full<uint16_t> d;
  forEachVector(d, words, [=](int x, auto step) QF_INLINE_LAMBDA {
    const hn::Rebind<From, Full<uint16_t>> samples;
    const auto field = [=](auto sample) QF_INLINE_LAMBDA {
      if constexpr (sizeof(From) == 1) {
        return Rule::lanes(hn::PromoteTo(d, sample));
      } else {
        return Rule::lanes(sample);
      }
    };
    hn::Vec<decltype(samples)> first;
    hn::Vec<decltype(samples)> second;
    hn::Vec<decltype(samples)> third;
    step.loadInterleaved(samples, src + kSamplesPerWord * x, first, second, third);
    step.storeInterleaved(d, dst + 2 * x, hn::Or(field(first), hn::ShiftLeft<10>(field(second))),
                          hn::Or(hn::ShiftRight<6>(field(second)), hn::ShiftLeft<4>(field(third))));
  });
}

template <class Rule, class To>
void unpackRow(To* dst, const HalfWord* src, int count) {
  const int words = count / kSamplesPerWord;
  unpackWords<Rule>(dst, src, words);
  // Of 8 samples, six are unpacked straight from two words. The third word goes through `last`, so
  // that just two of its samples reach `dst`.
  if (const int rest = count % kSamplesPerWord; rest != 0) {
    To last[kSamplesPerWord];
    unpackWords<Rule>(last, src + 2 * words, 1);
    std::copy_n(last, rest, dst + count - rest);
  }
}

template <class Rule, class From>
void packRow(HalfWord* dst, const From* src, int count) {
  const int words = count / kSamplesPerWord;
  packWords<Rule>(dst, src, words);
  if (const int rest = count % kSamplesPerWord; rest != 0) {
    // The zeros fill the fields past the end of the row, which would otherwise be packed from
    // uninitialised memory.
    From last[kSamplesPerWord] = {};
    std::copy_n(src + count - rest, rest, last);
    packWords<Rule>(dst + 2 * words, last, 1);
  }
}

// Images

template <class To, class From>
using RowFunction = void (*)(To* dst, const From* src, int count);

/// `shape` is the 8-bit format that has as many samples in each plane as the two images.
template <class To, class From>
Status convertPlanes(Image* dst, const Image* src, ImageFormat shape,
                     RowFunction<To, From> convertRow) {
  if (isEmpty(*src)) return RAV_OK;
  const ImageFormatLayout& layout = layoutOf(shape);
  for (int k = 0; k < layout.planeCount(); ++k) {
    // A byte of `shape` stands for one sample, whatever the depth of the images. In 4:2:0 a width
    // of 5 gives 5 luma samples, but 6 in the row of paired chroma.
    const int count = static_cast<int>(layout.planes[k].rowBytes(src->width));
    const int rows = layout.planes[k].rows(src->height);
    const auto to = planeOf<To>(*dst, k, count, rows);
    const auto from = planeOf<const From>(*src, k, count, rows);
    for (int y = 0; y < rows; ++y) convertRow(to.row(y), from.row(y), count);
  }
  return RAV_OK;
}

template <class To, class From>
Status convertIfItFits(Image* dst, const Image* src, ImageFormat shape,
                       RowFunction<To, From> convertRow) {
  // A larger destination is accepted, since the source decides how much is converted.
  if (dst->width < src->width || dst->height < src->height) return RAV_INVALID_ARGUMENT;
  return convertPlanes(dst, src, shape, convertRow);
}

// Packed 4:2:2 is a packed row of the samples U, Y, V, Y, ... It passes through a buffer of them.

constexpr int kGroupPixels = 6;
constexpr int kHalfWordsPerGroup = 8;
// Being a multiple of six, the chunk size makes each chunk start on a group of words. It is also
// even, so no chroma pair is split.
constexpr int kChunkPixels = 64 * kGroupPixels;

/// Up to kChunkPixels of one row, in both layouts.
struct Chunk422 {
  HalfWord* packed;
  uint16_t* y;
  uint16_t* u;
  uint16_t* v;
  int width;

  // A partial group counts as a whole one: 7 pixels give two groups of four words, or 24 samples.
  // A full chunk gives 256 words, whose 768 samples exactly fill the buffers below.
  int words() const { return divideRoundingUp(width, kGroupPixels) * kHalfWordsPerGroup / 2; }
};

template <class Rule>
void packChunk(const Chunk422& chunk) {
  // Zeros remain wherever the last group has room for more pixels than the chunk.
  uint16_t samples[2 * kChunkPixels] = {};
  for (int x = 0; x < chunk.width; ++x) samples[2 * x + 1] = chunk.y[x];
  // The last pixel of an odd width has chroma of its own, so 7 pixels need 4 pairs.
  for (int pair = 0; pair < (chunk.width + 1) / 2; ++pair) {
    samples[4 * pair] = chunk.u[pair];
    samples[4 * pair + 2] = chunk.v[pair];
  }
  packWords<Rule>(chunk.packed, samples, chunk.words());
}

template <class Rule>
void unpackChunk(const Chunk422& chunk) {
  uint16_t samples[2 * kChunkPixels] = {};
  unpackWords<Rule>(samples, chunk.packed, chunk.words());
  // The buffer receives whole groups, but only samples within the width are passed on, so the
  // planar rows need no room for padding.
  for (int x = 0; x < chunk.width; ++x) chunk.y[x] = samples[2 * x + 1];
  for (int pair = 0; pair < (chunk.width + 1) / 2; ++pair) {
    chunk.u[pair] = samples[4 * pair];
    chunk.v[pair] = samples[4 * pair + 2];
  }
}

/// `src` is one of the other two, and gives the size.
Status convertChunks(const Image* packed, const Image* planar, const Image* src,
                     void (*convertChunk)(const Chunk422&)) {
  // An image without rows succeeds before the packed format is even looked at.
  if (src->height < 1) return RAV_OK;
  if (packed->format != RAV_FORMAT_YUV10B_PACKED_LE_422_UYVY) return RAV_UNSUPPORTED;
  for (int y = 0; y < src->height; ++y) {
    for (int x = 0; x < src->width; x += kChunkPixels) {
      // At x = 384 the packed row has advanced by 64 groups, or 512 half-words, and each chroma
      // row by 192 samples.
      convertChunk({rowOf<HalfWord>(*packed, 0, y) + x / kGroupPixels * kHalfWordsPerGroup,
                    rowOf<uint16_t>(*planar, 0, y) + x, rowOf<uint16_t>(*planar, 1, y) + x / 2,
                    rowOf<uint16_t>(*planar, 2, y) + x / 2,
                    std::min(kChunkPixels, src->width - x)});
    }
  }
  return RAV_OK;
}

constexpr ImageFormat k420 = RAV_FORMAT_YUV420_SEMIPLANAR;
constexpr ImageFormat k422 = RAV_FORMAT_YUV422_PLANAR;
constexpr ImageFormat k444 = RAV_FORMAT_YUV444_PLANAR;

}  // namespace

RavStatus ImageYuv420Semiplanar_toYuv10b420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, mapRow<Widen<2>, uint16_t, uint8_t>);
}

// Widening shifts zeros in, so 255 becomes 65280 and not 65535.
RavStatus ImageYuv420Semiplanar_toYuv16b420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, mapRow<Widen<8>, uint16_t, uint8_t>);
}

RavStatus ImageYuv420Semiplanar_toYuv10bPacked420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, packRow<Widen<2>, uint8_t>);
}

// 1023 rounds up to 256, which the store as bytes brings back to 255.
RavStatus ImageYuv10b420Semiplanar_toYuv420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, mapRow<Round<2>, uint8_t, uint16_t>);
}

RavStatus ImageYuv10b420Semiplanar_toYuv10bPacked420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, packRow<SameDepth, uint16_t>);
}

RavStatus ImageYuv16b420Semiplanar_toYuv420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, mapRow<Round<8>, uint8_t, uint16_t>);
}

RavStatus ImageYuv10bPacked420Semiplanar_toYuv10b420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, unpackRow<SameDepth, uint16_t>);
}

// This drops the low bits where the conversion from unpacked samples rounds: 7 becomes 1 here and
// 2 there.
RavStatus ImageYuv10bPacked420Semiplanar_toYuv420Semiplanar(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, k420, unpackRow<Truncate<2>, uint8_t>);
}

RavStatus ImageUint8_toUint16(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, RAV_FORMAT_UINT8, mapRow<Widen<8>, uint16_t, uint8_t>);
}

RavStatus ImageUint16_toUint8(Image* dst, const Image* src) {
  return convertIfItFits(dst, src, RAV_FORMAT_UINT8, mapRow<Truncate<8>, uint8_t, uint16_t>);
}

RavStatus ImageYuv422Planar_toYuv16b422planar(Image* dst, const Image* src) {
  return convertPlanes(dst, src, k422, mapRow<Widen<8>, uint16_t, uint8_t>);
}

RavStatus ImageYuv444Planar_toYuv16b444Planar(Image* dst, const Image* src) {
  return convertPlanes(dst, src, k444, mapRow<Widen<8>, uint16_t, uint8_t>);
}

RavStatus ImageYuv10b422Planar_toYuv16b422planar(Image* dst, const Image* src) {
  return convertPlanes(dst, src, k422, mapRow<Widen<6>, uint16_t, uint16_t>);
}

RavStatus ImageYuv16b422planar_toYuv422Planar(Image* dst, const Image* src) {
  return convertPlanes(dst, src, k422, mapRow<Round<8>, uint8_t, uint16_t>);
}

RavStatus ImageYuv16b444Planar_toYuv444Planar(Image* dst, const Image* src) {
  return convertPlanes(dst, src, k444, mapRow<Round<8>, uint8_t, uint16_t>);
}

// The rounding addition saturates, so 65535 gives 1023 instead of wrapping round to 0.
RavStatus ImageYuv16b422Planar_toYuv10b422planar(Image* dst, const Image* src) {
  return convertPlanes(dst, src, k422, mapRow<Round<6>, uint16_t, uint16_t>);
}

RavStatus ImageYuv10b422planar_toYuv10bPakced422Interleaved(Image* dst, const Image* src) {
  return convertChunks(dst, src, src, packChunk<SameDepth>);
}

// Rounding happens while packing, and its upper limit of 1023 keeps the fields apart.
RavStatus ImageYuv16b422planar_toYuv10bPakced422Interleaved(Image* dst, const Image* src) {
  return convertChunks(dst, src, src, packChunk<Round<6>>);
}

// The packed image comes first in either direction, so unpacking swaps the two images and still
// names `src` as the one that gives the size.
RavStatus ImageYuv10bPacked422Interleaved_toYuv10b422Planar(Image* dst, const Image* src) {
  return convertChunks(src, dst, src, unpackChunk<SameDepth>);
}

RavStatus ImageYuv10bPacked422Interleaved_toYuv16b422Planar(Image* dst, const Image* src) {
  return convertChunks(src, dst, src, unpackChunk<Widen<6>>);
}

RavStatus ImageRgb888_toRgb161616(Image* dst, const Image* src) {
  return convertPlanes(dst, src, RAV_FORMAT_RGB888, mapRow<Widen<8>, uint16_t, uint8_t>);
}

RavStatus ImageRgb161616_toRgb888(Image* dst, const Image* src) {
  return convertPlanes(dst, src, RAV_FORMAT_RGB888, mapRow<Truncate<8>, uint8_t, uint16_t>);
}
