// The operations that Highway lacks. Native intrinsics belong here and nowhere else.
//
// Of Highway itself, never use MulAdd on floats: it fuses on some processors only. In version 1.0.3
// ReorderDemote2To swaps its halves on ARMv7. On x86 the build stops at AVX2, so no branch here is
// written for AVX-512.
//
// A vector is made from a native register with braces, V{raw}: Highway's x86 vectors are
// aggregates, which Clang before version 16 does not build from parentheses.
#pragma once

#include <array>
#include <utility>

#include <hwy/cache_control.h>

#include "kernels/row_steps.h"

namespace qf {

/// For a loaded vector with several uses, each of which GCC would have load it again on x86.
template <class V>
HWY_INLINE V inRegister(V v) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
  asm("" : "+v"(v.raw));
#endif
  return v;
}

/// A pointer that a loop moves on by itself. NEON addresses take no index, so GCC's habit of
/// rebuilding each pointer of a loop from one index costs an addition per pointer per turn there.
template <class T>
HWY_INLINE T* ownInduction(T* pointer) {
#if HWY_TARGET == HWY_NEON
  asm("" : "+r"(pointer));
#endif
  return pointer;
}

/// A pointer that the compiler must take as it is. Where a loop reads at several columns of a row
/// that stays the same for it, x86 then makes each address from the row and the scaled column,
/// where the compiler would fold the row into the start of its plane and add it for every read.
template <class T>
HWY_INLINE T* heldBase(T* pointer) {
#if HWY_ARCH_X86
  asm("" : "+r"(pointer));
#endif
  return pointer;
}

/// The vector that starts `kCount` integer lanes, of less than 16 bytes together, into `low` and
/// goes on in `high`.
template <int kCount, class V>
HWY_INLINE V slideLanes(V low, V high) {
  const hn::DFromV<V> d;
  // Highway slides each block of 16 bytes by itself, so each needs the block that follows it.
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  high = hn::ConcatLowerUpper(d, high, low);
#endif
  return hn::CombineShiftRightLanes<kCount>(d, high, low);
}

/// |a - b| of integer lanes. Signed lanes must not differ by more than they can hold.
template <class V>
HWY_INLINE V absDiff(V a, V b) {
#if HWY_TARGET == HWY_NEON
  if constexpr (std::is_same_v<V, hn::Vec128<uint8_t>>) return V{vabdq_u8(a.raw, b.raw)};
  if constexpr (std::is_same_v<V, hn::Vec128<uint16_t>>) return V{vabdq_u16(a.raw, b.raw)};
  if constexpr (std::is_same_v<V, hn::Vec128<int16_t>>) return V{vabdq_s16(a.raw, b.raw)};
#endif
  return hn::Sub(hn::Max(a, b), hn::Min(a, b));
}

/// absDiff() of signed lanes whose difference always fits a lane; x86 then needs one operation
/// fewer.
template <class V>
HWY_INLINE V absDiffOfNear(V a, V b) {
#if HWY_TARGET == HWY_NEON
  return absDiff(a, b);
#else
  return hn::Abs(hn::Sub(a, b));
#endif
}

/// Reverse2() of 16-bit lanes: x86 swaps them with one byte shuffle rather than two shifts.
template <class V>
HWY_INLINE V swapPairs(V v) {
  const hn::DFromV<V> d;
  static_assert(sizeof(hn::TFromV<V>) == 2);
#if HWY_ARCH_X86
  const hn::Repartition<uint8_t, decltype(d)> d8;
  // Each byte from the other word of its pair, within each block of 16 bytes.
  alignas(32) static constexpr std::array<uint8_t, 32> kSwapped = [] {
    std::array<uint8_t, 32> bytes{};
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>((i ^ 2) & 15);
    return bytes;
  }();
  return hn::BitCast(d, hn::TableLookupBytes(hn::BitCast(d8, v), hn::Load(d8, kSwapped.data())));
#else
  return hn::Reverse2(d, v);
#endif
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
/// The sum of each two neighbouring products of an unsigned byte of `bytes` and a signed one of
/// `weights`, saturated to a signed 16-bit lane: one instruction at either vector width.
template <class V>
HWY_INLINE hn::Vec<hn::Repartition<int16_t, hn::DFromV<V>>> pairProductSums(V bytes, V weights) {
  using Words = hn::Vec<hn::Repartition<int16_t, hn::DFromV<V>>>;
  static_assert(std::is_same_v<hn::TFromV<V>, uint8_t>);
  if constexpr (sizeof(bytes.raw) == 32) {
    return Words{_mm256_maddubs_epi16(bytes.raw, weights.raw)};
  } else {
    return Words{_mm_maddubs_epi16(bytes.raw, weights.raw)};
  }
}

/// Signed 16-bit lanes saturated to bytes within each block of 16 bytes: a block's eight of `low`,
/// then the same block's eight of `high`. One instruction at either vector width.
template <class W>
HWY_INLINE hn::Vec<hn::Repartition<uint8_t, hn::DFromV<W>>> bytesPackedInBlocks(W low, W high) {
  using Bytes = hn::Vec<hn::Repartition<uint8_t, hn::DFromV<W>>>;
  static_assert(std::is_same_v<hn::TFromV<W>, int16_t>);
  if constexpr (sizeof(low.raw) == 32) {
    return Bytes{_mm256_packus_epi16(low.raw, high.raw)};
  } else {
    return Bytes{_mm_packus_epi16(low.raw, high.raw)};
  }
}
#endif

/// The sum of each two neighbouring lanes of unsigned bytes or words, in a lane twice as wide: one
/// instruction on NEON either way, and for bytes on x86.
template <class V>
HWY_INLINE hn::Vec<hn::RepartitionToWide<hn::DFromV<V>>> sumOfPairs(V v) {
  using T = hn::TFromV<V>;
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
  const hn::RepartitionToWide<hn::DFromV<V>> d;
#if HWY_TARGET == HWY_NEON
  if constexpr (sizeof(T) == 1) {
    return hn::Vec<decltype(d)>{vpaddlq_u8(v.raw)};
  } else {
    return hn::Vec<decltype(d)>{vpaddlq_u16(v.raw)};
  }
#else
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
  if constexpr (sizeof(T) == 1) {
    return hn::BitCast(d, pairProductSums(v, hn::Set(hn::DFromV<V>(), 1)));
  }
#endif
  const auto pairs = hn::BitCast(d, v);
  constexpr int kBits = 8 * sizeof(T);
  return hn::Add(hn::And(pairs, hn::Set(d, (1u << kBits) - 1)), hn::ShiftRight<kBits>(pairs));
#endif
}

/// The squares of the bytes of the lower and of the upper half, in 16-bit lanes.
HWY_INLINE std::pair<hn::Vec<Full<uint16_t>>, hn::Vec<Full<uint16_t>>> squaresOfBytes(
    hn::Vec<Full<uint8_t>> bytes) {
  using Words = hn::Vec<Full<uint16_t>>;
#if HWY_TARGET == HWY_NEON
  const uint8x8_t low = vget_low_u8(bytes.raw);
  const uint8x8_t high = vget_high_u8(bytes.raw);
  return {Words{vmull_u8(low, low)}, Words{vmull_u8(high, high)}};
#else
  const Full<uint16_t> d;
  const hn::Half<Full<uint8_t>> half;
  const Words low = hn::PromoteTo(d, hn::LowerHalf(half, bytes));
  const Words high = hn::PromoteTo(d, hn::UpperHalf(half, bytes));
  return {hn::Mul(low, low), hn::Mul(high, high)};
#endif
}

/// `sums` plus the sum of each two neighbouring lanes of unsigned bytes or words, in lanes twice as
/// wide that must not wrap: one instruction on NEON either way.
template <class V>
HWY_INLINE hn::Vec<hn::RepartitionToWide<hn::DFromV<V>>> addSumsOfPairs(
    hn::Vec<hn::RepartitionToWide<hn::DFromV<V>>> sums, V v) {
  using T = hn::TFromV<V>;
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
#if HWY_TARGET == HWY_NEON
  using Sums = decltype(sums);
  if constexpr (sizeof(T) == 1) {
    return Sums{vpadalq_u8(sums.raw, v.raw)};
  } else {
    return Sums{vpadalq_u16(sums.raw, v.raw)};
  }
#else
  return hn::Add(sums, sumOfPairs(v));
#endif
}

/// (a + b + 1) >> 1 of each two neighbouring bytes, of `first` and then of `second`.
HWY_INLINE hn::Vec<Full<uint8_t>> meanOfPairs(hn::Vec<Full<uint8_t>> first,
                                              hn::Vec<Full<uint8_t>> second) {
#if HWY_TARGET == HWY_NEON
  return hn::Vec<Full<uint8_t>>(
      vcombine_u8(vrshrn_n_u16(vpaddlq_u8(first.raw), 1), vrshrn_n_u16(vpaddlq_u8(second.raw), 1)));
#else
  const Full<uint8_t> d;
  return hn::AverageRound(hn::ConcatEven(d, second, first), hn::ConcatOdd(d, second, first));
#endif
}

/// min(a * factor, 255) of each byte.
HWY_INLINE hn::Vec<Full<uint8_t>> saturatedProduct(hn::Vec<Full<uint8_t>> bytes, uint8_t factor) {
#if HWY_TARGET == HWY_NEON
  const uint8x8_t by = vdup_n_u8(factor);
  return hn::Vec<Full<uint8_t>>{vcombine_u8(vqmovn_u16(vmull_u8(vget_low_u8(bytes.raw), by)),
                                            vqmovn_u16(vmull_u8(vget_high_u8(bytes.raw), by)))};
#else
  // The even and the odd bytes apart, each in a 16-bit lane, where the product cannot wrap.
  const Full<uint16_t> d;
  const auto pairs = hn::BitCast(d, bytes);
  const auto by = hn::Set(d, factor);
  const auto limit = hn::Set(d, 0xFF);
  const auto even = hn::Min(hn::Mul(hn::And(pairs, limit), by), limit);
  const auto odd = hn::Min(hn::Mul(hn::ShiftRight<8>(pairs), by), limit);
  return hn::BitCast(Full<uint8_t>(), hn::Or(even, hn::ShiftLeft<8>(odd)));
#endif
}

/// min((a * b) >> kBits, 65535) of unsigned 16-bit lanes.
template <int kBits>
HWY_INLINE hn::Vec<Full<uint16_t>> saturatedMulShift(hn::Vec<Full<uint16_t>> a,
                                                     hn::Vec<Full<uint16_t>> b) {
  // The limit 1 << kBits must fit a lane.
  static_assert(kBits >= 1 && kBits <= 15);
#if HWY_TARGET == HWY_NEON
  const uint32x4_t low = vmull_u16(vget_low_u16(a.raw), vget_low_u16(b.raw));
  const uint32x4_t high = vmull_u16(vget_high_u16(a.raw), vget_high_u16(b.raw));
  return decltype(a)(vcombine_u16(vqshrn_n_u32(low, kBits), vqshrn_n_u32(high, kBits)));
#else
  const Full<uint16_t> d;
  const auto high = hn::MulHigh(a, b);
  const auto bits = hn::Or(hn::ShiftLeft<16 - kBits>(high), hn::ShiftRight<kBits>(hn::Mul(a, b)));
  return hn::IfThenElse(hn::Lt(high, hn::Set(d, 1 << kBits)), bits, hn::Set(d, 0xFFFF));
#endif
}

/// saturatedMulShift() where every lane of `a` is below 2^15. The high half of each product is
/// then below 2^15 too, so x86 tells the lanes that saturate by a signed comparison and sets all
/// their bits, rather than choosing between two vectors.
template <int kBits>
HWY_INLINE hn::Vec<Full<uint16_t>> saturatedMulShiftBelow2p15(hn::Vec<Full<uint16_t>> a,
                                                              hn::Vec<Full<uint16_t>> b) {
#if HWY_TARGET == HWY_NEON
  return saturatedMulShift<kBits>(a, b);
#else
  static_assert(kBits >= 1 && kBits <= 15);
  const Full<int16_t> di;
  const auto high = hn::MulHigh(a, b);
  const auto bits = hn::Or(hn::ShiftLeft<16 - kBits>(high), hn::ShiftRight<kBits>(hn::Mul(a, b)));
  const auto saturates = hn::Gt(hn::BitCast(di, high), hn::Set(di, (1 << kBits) - 1));
  return hn::Or(bits, hn::BitCast(Full<uint16_t>(), hn::VecFromMask(di, saturates)));
#endif
}

/// (saturatedMulShift<7>(a, b) + c, saturated) >> 6 of unsigned 16-bit lanes, from `a4`, four
/// times a below 2^14. On x86 (a * b) >> 7 is 128 times the high half of a4 * b plus the share of
/// its low half, so the result is twice that high half plus (share + c) >> 6. Where a step
/// saturates, that comes to at least 1023, so saturating sums and a clamp to 1023 give it.
HWY_INLINE hn::Vec<Full<uint16_t>> saturatedMulAddShift(hn::Vec<Full<uint16_t>> a4,
                                                        hn::Vec<Full<uint16_t>> b,
                                                        hn::Vec<Full<uint16_t>> c) {
#if HWY_TARGET == HWY_NEON
  return hn::ShiftRight<6>(hn::SaturatedAdd(saturatedMulShift<9>(a4, b), c));
#else
  const Full<uint16_t> d;
  const auto high = hn::MulHigh(a4, b);
  const auto low = hn::ShiftRight<6>(hn::SaturatedAdd(hn::ShiftRight<9>(hn::Mul(a4, b)), c));
  return hn::Min(hn::SaturatedAdd(hn::SaturatedAdd(high, high), low), hn::Set(d, 1023));
#endif
}

/// (a * b) >> 8 of unsigned 16-bit lanes a below 2^15 and the bytes b, one to a lane. It never
/// saturates, and NEON makes it from one doubling product.
HWY_INLINE hn::Vec<Full<uint16_t>> mulBytesShift8(hn::Vec<Full<uint16_t>> a,
                                                  hn::Vec<hn::Rebind<uint8_t, Full<uint16_t>>> b) {
#if HWY_TARGET == HWY_NEON
  // (2 * a * 128b) >> 16, which stays below 2^31.
  const int16x8_t bytes = vreinterpretq_s16_u16(vshll_n_u8(b.raw, 7));
  return decltype(a)(vreinterpretq_u16_s16(vqdmulhq_s16(vreinterpretq_s16_u16(a.raw), bytes)));
#else
  const Full<uint16_t> d;
  return hn::MulHigh(a, hn::ShiftLeft<8>(hn::PromoteTo(d, b)));
#endif
}

/// Unsigned 8-bit or 16-bit lanes widened to the lanes of `d`, twice as wide, and shifted left by
/// kBits: one instruction on NEON, from half a register to a whole one.
template <int kBits, class D, class V>
HWY_INLINE hn::Vec<D> widenedShiftLeft(D d, V v) {
  using T = hn::TFromV<V>;
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
  static_assert(sizeof(hn::TFromD<D>) == 2 * sizeof(T) && kBits >= 0 && kBits <= 8 * sizeof(T));
#if HWY_TARGET == HWY_NEON
  // A shift by 0 is a plain widening, which ARMv7 does not spell as a shift.
  if constexpr (kBits > 0 && sizeof(v.raw) == 8 && hn::MaxLanes(d) * sizeof(hn::TFromD<D>) == 16) {
    const hn::RebindToUnsigned<D> du;
    if constexpr (sizeof(T) == 1) {
      return hn::BitCast(d, hn::Vec<decltype(du)>{vshll_n_u8(v.raw, kBits)});
    } else {
      return hn::BitCast(d, hn::Vec<decltype(du)>{vshll_n_u16(v.raw, kBits)});
    }
  }
#endif
  return hn::ShiftLeft<kBits>(hn::PromoteTo(d, v));
}

/// b - a of bytes in 16-bit lanes, which wraps where b is the smaller: one instruction on NEON.
HWY_INLINE hn::Vec<Full<uint16_t>> widenedDifference(
    hn::Vec<hn::Rebind<uint8_t, Full<uint16_t>>> a,
    hn::Vec<hn::Rebind<uint8_t, Full<uint16_t>>> b) {
#if HWY_TARGET == HWY_NEON
  return hn::Vec<Full<uint16_t>>{vsubl_u8(b.raw, a.raw)};
#else
  const Full<uint16_t> d;
  return hn::Sub(hn::PromoteTo(d, b), hn::PromoteTo(d, a));
#endif
}

/// The eight bytes from `from` into the first of `to`, and into each further one of kCount those
/// that start kStep bytes after the last: on NEON all slid out of one load of 16 bytes, since
/// ARMv7 addresses take no offset. Reads 16 bytes from `from`.
template <int kStep, int kCount, size_t kSize>
HWY_INLINE void slideBytes(const uint8_t* from,
                           std::array<hn::Vec<hn::Full64<uint8_t>>, kSize>& to) {
  static_assert(kStep >= 1 && kCount >= 1 && kCount <= 3 && kCount <= kSize);
  static_assert((kCount - 1) * kStep < 8);
#if HWY_TARGET == HWY_NEON
  using V = hn::Vec<hn::Full64<uint8_t>>;
  const uint8x16_t bytes = vld1q_u8(from);
  const uint8x8_t low = vget_low_u8(bytes);
  const uint8x8_t high = vget_high_u8(bytes);
  to[0] = V{low};
  if constexpr (kCount > 1) to[1] = V{vext_u8(low, high, kStep)};
  if constexpr (kCount > 2) to[2] = V{vext_u8(low, high, 2 * kStep)};
#else
  for (int i = 0; i < kCount; ++i) to[i] = hn::LoadU(hn::Full64<uint8_t>(), from + i * kStep);
#endif
}

/// min(v >> kBits, 255) of unsigned 16-bit lanes, as bytes. NEON shifts and narrows at once.
template <int kBits>
HWY_INLINE hn::Vec<hn::Rebind<uint8_t, Full<uint16_t>>> saturatedShiftNarrow(
    hn::Vec<Full<uint16_t>> v) {
  static_assert(kBits >= 1 && kBits <= 8);
#if HWY_TARGET == HWY_NEON
  return hn::Vec<hn::Rebind<uint8_t, Full<uint16_t>>>{vqshrn_n_u16(v.raw, kBits)};
#else
  const hn::Rebind<uint8_t, Full<uint16_t>> bytes;
  return hn::DemoteTo(bytes, hn::BitCast(Full<int16_t>(), hn::ShiftRight<kBits>(v)));
#endif
}

/// An unsigned 32-bit sum for each 16-bit lane. The sums lie in two vectors, in the order that
/// `narrowed` undoes.
struct UnsignedSums {
  using Words = hn::Vec<Full<uint16_t>>;

  hn::Vec<Full<uint32_t>> first = hn::Zero(Full<uint32_t>());
  hn::Vec<Full<uint32_t>> second = first;

#if HWY_TARGET == HWY_NEON
  HWY_INLINE void add(Words v) {
    first.raw = vaddw_u16(first.raw, vget_low_u16(v.raw));
    second.raw = vaddw_u16(second.raw, vget_high_u16(v.raw));
  }

  HWY_INLINE void addProduct(Words a, Words b) {
    first.raw = vmlal_u16(first.raw, vget_low_u16(a.raw), vget_low_u16(b.raw));
    second.raw = vmlal_u16(second.raw, vget_high_u16(a.raw), vget_high_u16(b.raw));
  }
#else
  HWY_INLINE void add(Words low, Words high = hn::Zero(Full<uint16_t>())) {
    first = hn::Add(first, hn::ZipLower(Full<uint32_t>(), low, high));
    second = hn::Add(second, hn::ZipUpper(Full<uint32_t>(), low, high));
  }

  HWY_INLINE void addProduct(Words a, Words b) { add(hn::Mul(a, b), hn::MulHigh(a, b)); }
#endif

  /// Values below 2^31 that were made of `first` and `second`, saturated to signed 16-bit lanes.
  static HWY_INLINE hn::Vec<Full<int16_t>> narrowed(hn::Vec<Full<uint32_t>> ofFirst,
                                                    hn::Vec<Full<uint32_t>> ofSecond) {
    const auto a = hn::BitCast(Full<int32_t>(), ofFirst);
    const auto b = hn::BitCast(Full<int32_t>(), ofSecond);
#if HWY_TARGET == HWY_NEON
    return hn::Vec<Full<int16_t>>{vcombine_s16(vqmovn_s32(a.raw), vqmovn_s32(b.raw))};
#else
    return hn::ReorderDemote2To(Full<int16_t>(), a, b);
#endif
  }
};

/// Truncates toward zero and saturates; negative values and NaN give 0.
HWY_INLINE hn::Vec<Full<uint32_t>> toUint32(hn::Vec<Full<float>> v) {
#if HWY_TARGET == HWY_NEON
  return hn::Vec<Full<uint32_t>>{vcvtq_u32_f32(v.raw)};
#else
  const Full<float> d;
  const Full<uint32_t> du;
  v = hn::IfThenElseZero(hn::Gt(v, hn::Zero(d)), v);
  const auto large = hn::Ge(v, hn::Set(d, 0x1p31f));
  const auto rest = hn::Sub(v, hn::IfThenElseZero(large, hn::Set(d, 0x1p31f)));
  return hn::Or(hn::BitCast(du, hn::ConvertTo(Full<int32_t>(), rest)),
                hn::IfThenElseZero(hn::RebindMask(du, large), hn::Set(du, 1u << 31)));
#endif
}

#if HWY_TARGET != HWY_NEON
/// The reciprocal estimate of a normal lane: v moved to the middle of the interval that its first
/// eight fraction bits select, and the reciprocal of that rounded to eight fraction bits.
HWY_INLINE hn::Vec<Full<float>> reciprocalOfMiddle(hn::Vec<Full<float>> v) {
  const Full<float> d;
  const Full<uint32_t> du;
  const auto kept = hn::Set(du, 0xFFFF8000);
  const auto half = hn::Set(du, 0x4000);
  const auto middle = hn::BitCast(d, hn::OrAnd(half, hn::BitCast(du, v), kept));
  const auto exact = hn::BitCast(du, hn::Div(hn::Set(d, 1), middle));
  return hn::BitCast(d, hn::And(hn::Add(exact, half), kept));
}
#endif

/// NEON's estimate of 1 / v, bit for bit on every processor: v is moved to the middle of the
/// interval that its first eight fraction bits select, and the reciprocal of that is rounded to
/// eight fraction bits. Only where v or the result is subnormal does AArch64 differ from the rest.
HWY_INLINE hn::Vec<Full<float>> reciprocalEstimate(hn::Vec<Full<float>> v) {
#if HWY_TARGET == HWY_NEON
  return hn::ApproximateReciprocal(v);
#else
  const Full<float> d;
  const auto size = hn::Abs(v);
  auto estimate = reciprocalOfMiddle(size);
  estimate = hn::IfThenElse(hn::Lt(size, hn::Set(d, 0x1p-126f)), hn::Inf(d), estimate);
  estimate = hn::IfThenElseZero(hn::Lt(size, hn::Set(d, 0x1p126f)), estimate);
  return hn::IfThenElse(hn::IsNaN(v), v, hn::CopySignToAbs(estimate, v));
#endif
}

#if HWY_TARGET == HWY_NEON
/// 2 - a * b of float lanes, by which the product of an estimate a of 1 / b and this comes closer
/// to 1 / b: one instruction on NEON. ARMv7 rounds the product first; AArch64 rounds once.
HWY_INLINE hn::Vec<Full<float>> reciprocalStep(hn::Vec<Full<float>> a, hn::Vec<Full<float>> b) {
  return hn::Vec<Full<float>>{vrecpsq_f32(a.raw, b.raw)};
}
#endif

/// Whether toUint32 and reciprocalEstimate have quicker forms below, which serve the usual lanes
/// and need a check for the rest. On NEON each is one instruction already.
constexpr bool kQuickFormsNeedChecks = HWY_TARGET != HWY_NEON;

/// Truncates toward zero lanes that lie within the range of 32-bit integers, which x86 converts
/// without the fix-up for those beyond it.
template <class D>
HWY_INLINE hn::Vec<hn::Rebind<int32_t, D>> truncatedInRange([[maybe_unused]] D d, hn::Vec<D> v) {
  const hn::Rebind<int32_t, D> di;
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  if constexpr (hn::MaxLanes(d) == 8) return hn::Vec<decltype(di)>{_mm256_cvttps_epi32(v.raw)};
#elif HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(d) == 4) return hn::Vec<decltype(di)>{_mm_cvttps_epi32(v.raw)};
#endif
  return hn::ConvertTo(di, v);
}

/// toUint32 of lanes below 2^31. Any other lane comes out with its top bit set on x86; elsewhere
/// every lane is exact.
HWY_INLINE hn::Vec<Full<uint32_t>> toUint32Below2p31(hn::Vec<Full<float>> v) {
#if HWY_ARCH_X86
  // Max gives its second operand when the first is NaN; too large a lane converts to 2^31.
  const Full<float> d;
  return hn::BitCast(Full<uint32_t>(), truncatedInRange(d, hn::Max(v, hn::Zero(d))));
#else
  return toUint32(v);
#endif
}

/// Floats of unsigned lanes below 2^31, which convert as signed ones more quickly on x86.
template <class V>
HWY_INLINE hn::Vec<Full<float>> floatsBelow2p31(V v) {
  return hn::ConvertTo(Full<float>(), hn::BitCast(Full<int32_t>(), v));
}

/// reciprocalEstimate of lanes that are at least 2^-126 and below 2^126, where no special case
/// applies; see isPlainReciprocal.
HWY_INLINE hn::Vec<Full<float>> plainReciprocalEstimate(hn::Vec<Full<float>> v) {
#if HWY_TARGET == HWY_NEON
  return hn::ApproximateReciprocal(v);
#else
  return reciprocalOfMiddle(v);
#endif
}

/// The lanes for which plainReciprocalEstimate equals reciprocalEstimate: from 2^-126 to below
/// 2^126, told by their bits as integers.
HWY_INLINE hn::Mask<Full<int32_t>> isPlainReciprocal(hn::Vec<Full<float>> v) {
  const Full<int32_t> di;
  const auto bits = hn::BitCast(di, v);
  return hn::And(hn::Gt(bits, hn::Set(di, 0x007FFFFF)), hn::Lt(bits, hn::Set(di, 0x7E800000)));
}

/// The bytes of a cache line on the processors that the library is tuned for: the step between the
/// prefetches along a row.
constexpr int kCacheLineBytes = 64;

/// Asks x86 for a cache line that a loop will read soon, where the loop reads more rows at a time
/// than the processor follows by itself. Elsewhere it does nothing: there it is not known to pay.
HWY_INLINE void prefetchOnX86(const void* line) {
#if HWY_ARCH_X86
  __builtin_prefetch(line, 0, 3);
#else
  (void)line;
#endif
}

/// Drops the fraction of fixed-point lanes; halves go up. The lanes need room for the half.
template <int kBits, class V>
requires(!std::is_arithmetic_v<V>) HWY_INLINE V roundingShift(V v) {
  return hn::ShiftRight<kBits>(hn::Add(v, hn::Set(hn::DFromV<V>(), 1 << (kBits - 1))));
}

/// Signed 16-bit lanes saturated to bytes: those of `low` and then those of `high`. AVX2 packs
/// within each half and puts the quarters in order with one permutation.
HWY_INLINE hn::Vec<Full<uint8_t>> saturatedBytes(hn::Vec<Full<int16_t>> low,
                                                 hn::Vec<Full<int16_t>> high) {
#if HWY_TARGET == HWY_NEON
  return hn::Vec<Full<uint8_t>>{vcombine_u8(vqmovun_s16(low.raw), vqmovun_s16(high.raw))};
#elif HWY_TARGET == HWY_AVX2
  return hn::Vec<Full<uint8_t>>{_mm256_permute4x64_epi64(bytesPackedInBlocks(low, high).raw, 0xD8)};
#elif HWY_TARGET == HWY_SSE4
  return bytesPackedInBlocks(low, high);
#else
  const hn::Half<Full<uint8_t>> half;
  return hn::Combine(Full<uint8_t>(), hn::DemoteTo(half, high), hn::DemoteTo(half, low));
#endif
}

/// roundingShift of unsigned 16-bit or 32-bit lanes whose results fit half a lane, in lanes of half
/// the width: those of `low` and then those of `high`. NEON shifts, rounds and narrows in one
/// instruction.
template <int kBits, class V>
HWY_INLINE hn::Vec<hn::RepartitionToNarrow<hn::DFromV<V>>> roundingNarrow(V low, V high) {
  using T = hn::TFromV<V>;
  static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>);
  const hn::RepartitionToNarrow<hn::DFromV<V>> d;
  using Narrow = hn::Vec<decltype(d)>;
#if HWY_TARGET == HWY_NEON
  if constexpr (sizeof(T) == 2) {
    return Narrow{vcombine_u8(vrshrn_n_u16(low.raw, kBits), vrshrn_n_u16(high.raw, kBits))};
  } else {
    return Narrow{vcombine_u16(vrshrn_n_u32(low.raw, kBits), vrshrn_n_u32(high.raw, kBits))};
  }
#else
  const hn::RebindToSigned<hn::DFromV<V>> di;
  const auto first = hn::BitCast(di, roundingShift<kBits>(low));
  const auto second = hn::BitCast(di, roundingShift<kBits>(high));
  if constexpr (sizeof(T) == 2) {
    return saturatedBytes(first, second);
  } else {
#if HWY_TARGET == HWY_AVX2
    return Narrow{_mm256_permute4x64_epi64(_mm256_packus_epi32(first.raw, second.raw), 0xD8)};
#elif HWY_TARGET == HWY_SSE4
    return Narrow{_mm_packus_epi32(first.raw, second.raw)};
#else
    const hn::Half<decltype(d)> half;
    return hn::Combine(d, hn::DemoteTo(half, second), hn::DemoteTo(half, first));
#endif
  }
#endif
}

/// (a * factor) >> 15 of signed 16-bit lanes, where `a` has room for one more bit.
template <class V>
HWY_INLINE V mulQ15Truncating(V a, V factor) {
#if HWY_TARGET == HWY_NEON
  return V{vqdmulhq_s16(a.raw, factor.raw)};
#else
  return hn::MulHigh(hn::Add(a, a), factor);
#endif
}

/// (a * (32768 - weight) + b * weight + 16384) >> 15, for unsigned 16-bit lanes and a weight below
/// 32768. With an 8-bit `Sample` it is quicker, and serves values of up to 15 bits.
template <class Sample, class V>
HWY_INLINE V lerpQ15(V a, V b, V weight) {
  const hn::DFromV<V> d;
  const hn::RebindToSigned<decltype(d)> di;
  const auto difference = hn::BitCast(di, hn::Sub(b, a));
  const V result =
      hn::Add(a, hn::BitCast(d, hn::MulFixedPoint15(difference, hn::BitCast(di, weight))));
  if constexpr (sizeof(Sample) == 1) return result;
  // Where the difference has wrapped, it is off by 65536 and the product by twice the weight.
  const V twice = hn::Add(weight, weight);
  const V readAsNegative = hn::And(hn::BitCast(d, hn::ShiftRight<15>(difference)), twice);
  return hn::Sub(hn::Add(result, readAsNegative), hn::IfThenElseZero(hn::Lt(b, a), twice));
}

/// mixQ7() of signed words, given the weight as -256 * weight: that is Q15, in which only the
/// negative of a weight of 128 fits. For weights that are cheaper to make in that form.
template <class V>
HWY_INLINE V mixQ7Negated(V a, V b, V negatedWeight) {
  return hn::Add(a, hn::MulFixedPoint15(hn::Sub(a, b), negatedWeight));
}

/// mixQ7() of signed words, given 256 * weight, for weights below 128: for weights that come that
/// way, as the bits of a position do.
template <class V>
HWY_INLINE V mixQ7Shifted(V a, V b, V shiftedWeight) {
  return hn::Add(a, hn::MulFixedPoint15(hn::Sub(b, a), shiftedWeight));
}

#if HWY_TARGET == HWY_NEON
/// Q7 weights of 0 to 128 for the lanes of eight bytes, with 128 less each.
struct Q7ByteWeights {
  uint8x8_t kept;
  uint8x8_t weight;

  explicit Q7ByteWeights(uint8x8_t weights)
      : kept(vsub_u8(vdup_n_u8(1 << 7), weights)), weight(weights) {}
};

/// The weights of 16-bit lanes that hold 256 * weight, for weights below 128, or with kNegated
/// -256 * weight, which holds 128 too: -weight is in its high byte, and 128 for 128.
template <bool kNegated>
HWY_INLINE Q7ByteWeights q7WeightsOfHighBytes(hn::Vec<Full<int16_t>> words) {
  const uint8x8_t high = vshrn_n_u16(vreinterpretq_u16_s16(words.raw), 8);
  if constexpr (!kNegated) return Q7ByteWeights(high);
  return Q7ByteWeights(vreinterpret_u8_s8(vneg_s8(vreinterpret_s8_u8(high))));
}

/// a (128 - weight) + b weight of bytes, in 16-bit lanes.
HWY_INLINE uint16x8_t q7Products(uint8x8_t a, uint8x8_t b, Q7ByteWeights weights) {
  return vmlal_u8(vmull_u8(a, weights.kept), b, weights.weight);
}

HWY_INLINE uint16x8_t q7Products(uint8x8_t a, uint8x8_t b, int weight) {
  return q7Products(a, b, Q7ByteWeights(vdup_n_u8(static_cast<uint8_t>(weight))));
}
#endif

/// (a (128 - weight) + b weight + 64) >> 7, 0 <= weight <= 128: a rounded Q7 mix. Of bytes with one
/// weight for all lanes, which NEON makes from widening products without widening the samples
/// first (on ARMv7, vectors of eight bytes need no moves between registers); or of signed words
/// with a weight for each lane, which must differ by less than 32768. Words that hold 8-bit
/// `Sample`s differ so little that (b - a) * weight fits a word, and NEON rounds its shift by
/// itself.
template <class Sample = int16_t, class V, class Weight>
HWY_INLINE V mixQ7(V a, V b, Weight weight) {
  if constexpr (std::is_same_v<hn::TFromV<V>, uint8_t>) {
    static_assert(std::is_same_v<Weight, int>, "bytes take one weight for all lanes");
#if HWY_TARGET == HWY_NEON
    const auto mix = [=](uint8x8_t first, uint8x8_t second) {
      return vrshrn_n_u16(q7Products(first, second, weight), 7);
    };
    if constexpr (sizeof(a.raw) == 8) {
      return V{mix(a.raw, b.raw)};
    } else {
      return V{vcombine_u8(mix(vget_low_u8(a.raw), vget_low_u8(b.raw)),
                           mix(vget_high_u8(a.raw), vget_high_u8(b.raw)))};
    }
#else
    constexpr int kWhole = 1 << 7;
    const hn::DFromV<V> d;
    const hn::Repartition<uint16_t, decltype(d)> dw;
    const auto mix = [&](auto first, auto second) {
      return roundingShift<7>(hn::Add(hn::Mul(first, hn::Set(dw, kWhole - weight)),
                                      hn::Mul(second, hn::Set(dw, weight))));
    };
    const auto low = [&](auto v) { return hn::And(hn::BitCast(dw, v), hn::Set(dw, 0xFF)); };
    const auto high = [&](auto v) { return hn::ShiftRight<8>(hn::BitCast(dw, v)); };
    return hn::BitCast(d, hn::Or(mix(low(a), low(b)), hn::ShiftLeft<8>(mix(high(a), high(b)))));
#endif
  } else {
    static_assert(std::is_same_v<hn::TFromV<V>, int16_t> && std::is_same_v<Weight, V>,
                  "words take a weight for each lane");
#if HWY_TARGET == HWY_NEON
    if constexpr (sizeof(Sample) == 1) {
      return V{vaddq_s16(a.raw, vrshrq_n_s16(vmulq_s16(vsubq_s16(b.raw, a.raw), weight.raw), 7))};
    }
#endif
    return mixQ7Negated(a, b, hn::Neg(hn::ShiftLeft<8>(weight)));
  }
}

/// mixQ7() of bytes with one weight, of 1 to 127, for all lanes. x86 multiplies each pair of a
/// sample of `a` and one of `b` by a pair of signed byte weights, which 128 would not fit.
template <class V>
HWY_INLINE V mixQ7Within(V a, V b, int weight) {
  static_assert(std::is_same_v<hn::TFromV<V>, uint8_t>);
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
  if constexpr (sizeof(a.raw) == 16 || sizeof(a.raw) == 32) {
    const hn::DFromV<V> d;
    const hn::Repartition<int16_t, decltype(d)> dw;
    // Products of at most 255 * 128 do not saturate; the rounding shift is a Q15 product.
    const auto weights =
        hn::BitCast(d, hn::Set(dw, static_cast<int16_t>(weight << 8 | (128 - weight))));
    const auto shift = hn::Set(dw, 1 << 8);
    const auto lower = hn::InterleaveLower(d, a, b);
    const auto upper = hn::InterleaveUpper(d, a, b);
    // Both interleave and pack within blocks of 16 bytes, so the lanes come back in order.
    const auto low = pairProductSums(lower, weights);
    const auto high = pairProductSums(upper, weights);
    return bytesPackedInBlocks(hn::MulFixedPoint15(low, shift), hn::MulFixedPoint15(high, shift));
  }
#endif
  return mixQ7(a, b, weight);
}

/// mixQ7() of half a vector of bytes with one weight, in the 16-bit lanes of `D`. NEON rounds the
/// widening products in place; there the weight may also be Q7ByteWeights, one for each lane.
template <class D, class Bytes, class Weight>
HWY_INLINE hn::Vec<D> mixQ7Widened(D d, Bytes a, Bytes b, Weight weight) {
  static_assert(std::is_same_v<hn::TFromV<Bytes>, uint8_t> && sizeof(hn::TFromD<D>) == 2);
#if HWY_TARGET == HWY_NEON
  if constexpr (sizeof(a.raw) == 8 && hn::MaxLanes(d) == 8) {
    return hn::BitCast(
        d, hn::Vec<hn::RebindToUnsigned<D>>{vrshrq_n_u16(q7Products(a.raw, b.raw, weight), 7)});
  } else
#endif
  {
    static_assert(std::is_integral_v<Weight>, "weights for each lane take eight bytes");
    const hn::RebindToSigned<D> di;
    return hn::BitCast(d, mixQ7(hn::PromoteTo(di, a), hn::PromoteTo(di, b),
                                hn::Set(di, static_cast<int16_t>(weight))));
  }
}

/// A 32-bit sum of products for each signed 16-bit lane of `D`.
template <class D>
class ProductSums {
 public:
  using V = hn::Vec<D>;

  /// Two factors, for each lane or the same for all.
  struct Weights {
    HWY_INLINE Weights(V a, V b) : first(a), second(b) {}
    HWY_INLINE Weights(int a, int b) : first(hn::Set(D(), a)), second(hn::Set(D(), b)) {}
    V first;
    V second;
  };

  HWY_INLINE explicit ProductSums(int32_t start) : low_(hn::Set(Wide(), start)), high_(low_) {}

  /// Adds a * weights.first + b * weights.second.
  HWY_INLINE void add(V a, V b, const Weights& weights) {
#if HWY_ARCH_X86
    const D d;
    auto unused = hn::Zero(Wide());
    low_ = hn::ReorderWidenMulAccumulate(Wide(), hn::InterleaveLower(d, a, b),
                                         hn::InterleaveLower(d, weights.first, weights.second),
                                         low_, unused);
    high_ = hn::ReorderWidenMulAccumulate(Wide(), hn::InterleaveUpper(d, a, b),
                                          hn::InterleaveUpper(d, weights.first, weights.second),
                                          high_, unused);
#else
    low_ = hn::ReorderWidenMulAccumulate(Wide(), a, weights.first, low_, high_);
    low_ = hn::ReorderWidenMulAccumulate(Wide(), b, weights.second, low_, high_);
#endif
  }

  /// Adds a * weight.
  HWY_INLINE void add(V a, V weight) {
#if HWY_ARCH_X86
    add(a, a, {weight, hn::Zero(D())});
#else
    low_ = hn::ReorderWidenMulAccumulate(Wide(), a, weight, low_, high_);
#endif
  }

  /// The sums without their low bits, saturated to 16 bits.
  template <int kBits>
  HWY_INLINE V shiftedRight() const {
#if HWY_TARGET == HWY_NEON
    // Not by ReorderDemote2To, which on ARMv7 swaps the halves.
    if constexpr (kBits >= 1 && kBits <= 16) {
      return V{vcombine_s16(vqshrn_n_s32(low_.raw, kBits), vqshrn_n_s32(high_.raw, kBits))};
    } else {
      return V{vcombine_s16(vqmovn_s32(hn::ShiftRight<kBits>(low_).raw),
                            vqmovn_s32(hn::ShiftRight<kBits>(high_).raw))};
    }
#else
    return hn::ReorderDemote2To(D(), hn::ShiftRight<kBits>(low_), hn::ShiftRight<kBits>(high_));
#endif
  }

 private:
  using Wide = hn::RepartitionToWide<D>;
  hn::Vec<Wide> low_;
  hn::Vec<Wide> high_;
};

/// Eight signed 16-bit factors, for products of whole vectors with one of them. NEON multiplies by
/// a lane of a register, so all eight take one register there.
class LaneFactors {
 public:
  using D = Full<int16_t>;
  using V = hn::Vec<D>;

  explicit LaneFactors(const std::array<int16_t, 8>& factors) : factors_(factors) {
#if HWY_TARGET == HWY_NEON
    raw_ = vld1q_s16(factors.data());
#endif
  }

  int16_t operator[](int index) const { return factors_[index]; }

  /// (v * factor + 16384) >> 15, saturated. The factor must be above -32768: x86 gives -32768 for
  /// -32768 times -32768, NEON 32767.
  template <int kIndex>
  HWY_INLINE V mulFixedPoint15(V v) const {
#if HWY_TARGET == HWY_NEON
    return V{vqrdmulhq_lane_s16(v.raw, half<kIndex>(), kIndex % 4)};
#else
    return hn::MulFixedPoint15(v, hn::Set(D(), factors_[kIndex]));
#endif
  }

  /// (Σ terms[k] * factor[kFirst + k] + 2^(kBits - 1)) >> kBits, the sum in 32 bits, saturated.
  /// The sum and the rounding term together must stay below 2^31, where x86 and NEON part.
  template <int kBits, int kFirst, size_t kTerms>
  HWY_INLINE V roundedSumOfProducts(const std::array<V, kTerms>& terms) const {
    return shiftedSumOfProducts<kBits, kFirst, true>(terms);
  }

  /// (Σ terms[k] * factor[kFirst + k]) >> kBits, the sum in 32 bits, saturated.
  template <int kBits, int kFirst, size_t kTerms>
  HWY_INLINE V truncatedSumOfProducts(const std::array<V, kTerms>& terms) const {
    return shiftedSumOfProducts<kBits, kFirst, false>(terms);
  }

 private:
  template <int kBits, int kFirst, bool kRounded, size_t kTerms>
  HWY_INLINE V shiftedSumOfProducts(const std::array<V, kTerms>& terms) const {
    static_assert(kBits >= 1 && kBits <= 16 && kFirst + kTerms <= 8);
#if HWY_TARGET == HWY_NEON
    int32x4_t low = vmull_lane_s16(vget_low_s16(terms[0].raw), half<kFirst>(), kFirst % 4);
    int32x4_t high = vmull_lane_s16(vget_high_s16(terms[0].raw), half<kFirst>(), kFirst % 4);
    [&]<size_t... kTerm>(std::index_sequence<kTerm...>) QF_INLINE_LAMBDA {
      (addProduct<kFirst + kTerm + 1>(low, high, terms[kTerm + 1]), ...);
    }
    (std::make_index_sequence<kTerms - 1>());
    if constexpr (kRounded) {
      return V{vcombine_s16(vqrshrn_n_s32(low, kBits), vqrshrn_n_s32(high, kBits))};
    } else {
      return V{vcombine_s16(vqshrn_n_s32(low, kBits), vqshrn_n_s32(high, kBits))};
    }
#else
    constexpr int32_t kHalf = kRounded ? int32_t{1} << (kBits - 1) : 0;
    // Products are summed in pairs, and an odd last term pairs with 1 times the rounding half.
    constexpr bool kHalfWithLast = kTerms % 2 == 1 && kHalf != 0 && kHalf <= INT16_MAX;
    ProductSums<D> sums(kHalfWithLast ? 0 : kHalf);
    for (size_t k = 0; k + 1 < kTerms; k += 2) {
      sums.add(terms[k], terms[k + 1], {factors_[kFirst + k], factors_[kFirst + k + 1]});
    }
    if constexpr (kHalfWithLast) {
      sums.add(terms[kTerms - 1], hn::Set(D(), 1), {factors_[kFirst + kTerms - 1], kHalf});
    } else if constexpr (kTerms % 2 == 1) {
      sums.add(terms[kTerms - 1], hn::Set(D(), factors_[kFirst + kTerms - 1]));
    }
    return sums.template shiftedRight<kBits>();
#endif
  }

#if HWY_TARGET == HWY_NEON
  template <int kIndex>
  HWY_INLINE int16x4_t half() const {
    return kIndex < 4 ? vget_low_s16(raw_) : vget_high_s16(raw_);
  }

  /// Adds term * factor[kIndex] to the low and high halves. A function of its own, since some
  /// compilers' NEON intrinsics are macros, into which no parameter pack expands.
  template <int kIndex>
  HWY_INLINE void addProduct(int32x4_t& low, int32x4_t& high, V term) const {
    low = vmlal_lane_s16(low, vget_low_s16(term.raw), half<kIndex>(), kIndex % 4);
    high = vmlal_lane_s16(high, vget_high_s16(term.raw), half<kIndex>(), kIndex % 4);
  }

  int16x8_t raw_;
#endif
  std::array<int16_t, 8> factors_;
};

/// (v + 2^(kBits - 1)) >> kBits of signed 16-bit lanes, without overflow.
template <int kBits>
HWY_INLINE hn::Vec<Full<int16_t>> roundingShiftSigned(hn::Vec<Full<int16_t>> v) {
  static_assert(kBits >= 1 && kBits <= 14);
#if HWY_TARGET == HWY_NEON
  return hn::Vec<Full<int16_t>>{vrshrq_n_s16(v.raw, kBits)};
#else
  return hn::MulFixedPoint15(v, hn::Set(Full<int16_t>(), 1 << (15 - kBits)));
#endif
}

/// a + ((v + 2^(kBits - 1)) >> kBits) of signed 16-bit lanes, the shift without overflow and the
/// sum wrapping.
template <int kBits>
HWY_INLINE hn::Vec<Full<int16_t>> addRoundingShiftSigned(hn::Vec<Full<int16_t>> a,
                                                         hn::Vec<Full<int16_t>> v) {
#if HWY_TARGET == HWY_NEON
  static_assert(kBits >= 1 && kBits <= 14);
  return hn::Vec<Full<int16_t>>{vrsraq_n_s16(a.raw, v.raw, kBits)};
#else
  return hn::Add(a, roundingShiftSigned<kBits>(v));
#endif
}

/// addRoundingShiftSigned() of samples of at most kMax, clamped to [0, kMax]. The shifted lanes lie
/// within 2^(15 - kBits) either way, so on x86 the samples raised by 32767 - kMax stay positive
/// with them: a saturating sum then clamps the top and a saturating difference the bottom, one
/// operation fewer than a sum and a clamp.
template <int kBits, int kMax>
HWY_INLINE hn::Vec<Full<uint16_t>> addRoundingShiftClamped(hn::Vec<Full<uint16_t>> samples,
                                                           hn::Vec<Full<int16_t>> v) {
  static_assert(kBits >= 1 && kBits <= 14 && kMax >= 1 && kMax <= 32767 - (1 << (15 - kBits)));
  const Full<int16_t> di;
  const Full<uint16_t> du;
#if HWY_TARGET == HWY_NEON
  const auto sum = addRoundingShiftSigned<kBits>(hn::BitCast(di, samples), v);
  return hn::BitCast(du, hn::Clamp(sum, hn::Zero(di), hn::Set(di, kMax)));
#else
  constexpr int16_t kRaise = 32767 - kMax;
  const auto raised = hn::BitCast(di, hn::Add(samples, hn::Set(du, kRaise)));
  const auto sum = hn::SaturatedAdd(raised, roundingShiftSigned<kBits>(v));
  return hn::SaturatedSub(hn::BitCast(du, sum), hn::Set(du, kRaise));
#endif
}

/// (v + 2^(kBits - 1)) >> kBits of signed 16-bit lanes, saturated to bytes. The lanes need room
/// for the half.
template <int kBits>
HWY_INLINE hn::Vec<hn::Rebind<uint8_t, Full<int16_t>>> roundingShiftToBytes(
    hn::Vec<Full<int16_t>> v) {
  static_assert(kBits >= 1 && kBits <= 8);
  const hn::Rebind<uint8_t, Full<int16_t>> bytes;
#if HWY_TARGET == HWY_NEON
  return hn::Vec<decltype(bytes)>{vqrshrun_n_s16(v.raw, kBits)};
#else
  return hn::DemoteTo(bytes, roundingShift<kBits>(v));
#endif
}

/// a + b of bytes, in the signed 16-bit lanes of a whole vector.
HWY_INLINE hn::Vec<Full<int16_t>> widenedSum(hn::Vec<hn::Rebind<uint8_t, Full<int16_t>>> a,
                                             hn::Vec<hn::Rebind<uint8_t, Full<int16_t>>> b) {
#if HWY_TARGET == HWY_NEON
  return hn::Vec<Full<int16_t>>{vreinterpretq_s16_u16(vaddl_u8(a.raw, b.raw))};
#else
  const Full<int16_t> d;
  return hn::Add(hn::PromoteTo(d, a), hn::PromoteTo(d, b));
#endif
}

/// (a + b + c + d + 2) >> 2 of unsigned 8-bit or 16-bit lanes, without wider lanes. Two rounds of
/// means go up by 1 too far just when both rounds had something to round.
template <class V>
HWY_INLINE V meanOfFour(V a, V b, V c, V d) {
  const V first = hn::AverageRound(a, b);
  const V second = hn::AverageRound(c, d);
  const V excess = hn::And(hn::Or(hn::Xor(a, b), hn::Xor(c, d)), hn::Xor(first, second));
  return hn::Sub(hn::AverageRound(first, second), hn::And(excess, hn::Set(hn::DFromV<V>(), 1)));
}

/// (a + b + c + d + 2) >> 2 of each two neighbouring bytes or words a, b of `upper` and the two
/// c, d below them in `lower`: those of the first vectors and then those of the second ones. The
/// sums of the four fit lanes twice as wide, so the mean is exact with one pairwise sum per row
/// and one narrowing. x86 sums words less 32768 in pairs as signed words, with one multiply-add
/// each; the sums of four are then 131072 short.
template <class V>
HWY_INLINE V meanOfBlocks(V upperFirst, V upperSecond, V lowerFirst, V lowerSecond) {
#if HWY_ARCH_X86
  if constexpr (sizeof(hn::TFromV<V>) == 2) {
    const hn::DFromV<V> d;
    const hn::Repartition<uint32_t, decltype(d)> d32;
    using Sums = hn::Vec<decltype(d32)>;
    const auto pairs = [=](V v) QF_INLINE_LAMBDA {
      const auto centred = hn::Xor(v, hn::Set(d, 0x8000)).raw;
      const auto ones = hn::Set(d, 1).raw;
      if constexpr (sizeof(v.raw) == 32) {
        return Sums{_mm256_madd_epi16(centred, ones)};
      } else {
        return Sums{_mm_madd_epi16(centred, ones)};
      }
    };
    const auto sums = [=](V upper, V lower) QF_INLINE_LAMBDA {
      return hn::Add(hn::Add(pairs(upper), pairs(lower)), hn::Set(d32, 4 * 0x8000));
    };
    return roundingNarrow<2>(sums(upperFirst, lowerFirst), sums(upperSecond, lowerSecond));
  }
#endif
  const auto first = addSumsOfPairs(sumOfPairs(upperFirst), lowerFirst);
  const auto second = addSumsOfPairs(sumOfPairs(upperSecond), lowerSecond);
  return roundingNarrow<2>(first, second);
}

/// addSumsOfPairs of words below 32768, which x86 sums in pairs with one multiply-add.
HWY_INLINE hn::Vec<Full<uint32_t>> addSumsOfShortWordPairs(hn::Vec<Full<uint32_t>> sums,
                                                           hn::Vec<Full<int16_t>> words) {
#if HWY_ARCH_X86
  const Full<int32_t> d32;
  auto unused = hn::Zero(d32);
  return hn::BitCast(Full<uint32_t>(),
                     hn::ReorderWidenMulAccumulate(d32, words, hn::Set(Full<int16_t>(), 1),
                                                   hn::BitCast(d32, sums), unused));
#else
  return addSumsOfPairs(sums, hn::BitCast(Full<uint16_t>(), words));
#endif
}

/// Two vectors of signed 16-bit lanes kept together, as loadTogether reads them back. The layout in
/// memory is the target's own: NEON stores them interleaved, with one instruction.
HWY_INLINE void storeTogether(hn::Vec<Full<int16_t>> a, hn::Vec<Full<int16_t>> b, int16_t* to) {
#if HWY_TARGET == HWY_NEON
  const int16x8x2_t both{{a.raw, b.raw}};
  vst2q_s16(to, both);
#else
  hn::Store(a, Full<int16_t>(), to);
  hn::Store(b, Full<int16_t>(), to + kLanes<Full<int16_t>>);
#endif
}

HWY_INLINE void loadTogether(const int16_t* from, hn::Vec<Full<int16_t>>& a,
                             hn::Vec<Full<int16_t>>& b) {
#if HWY_TARGET == HWY_NEON
  const int16x8x2_t both = vld2q_s16(from);
  a = hn::Vec<Full<int16_t>>(both.val[0]);
  b = hn::Vec<Full<int16_t>>(both.val[1]);
#else
  a = hn::Load(Full<int16_t>(), from);
  b = hn::Load(Full<int16_t>(), from + kLanes<Full<int16_t>>);
#endif
}

/// How many samples from its first column on a vector's neighbourhood reads.
template <int kRadius, class Sample>
constexpr int kNeighbourhoodReach =
    HWY_TARGET == HWY_NEON ? 16 - kRadius : kLanes<Full<int16_t>> + kRadius;

/// For each column of a vector of 16-bit lanes from `at` on: its sample, and for each distance up
/// to kRadius the sum of the two samples that lie that far to either side. Reads the samples from
/// at - kRadius to at + kNeighbourhoodReach - 1; a word above `limit` counts as `limit`. A limit
/// of 65535, for rows known to hold no word above their range, clamps nothing and costs nothing.
template <int kRadius, class Sample>
HWY_INLINE void loadNeighbourhood(const Sample* at, uint16_t limit, hn::Vec<Full<int16_t>>& centre,
                                  std::array<hn::Vec<Full<int16_t>>, kRadius>& pairs) {
  // A radius of 4 would slide NEON vectors by eight lanes, one more than vext takes.
  static_assert(kRadius >= 1 && kRadius <= 3);
#if HWY_TARGET == HWY_NEON
  using V = hn::Vec<Full<int16_t>>;
  // One load, and the columns further on slid out of it.
  if constexpr (sizeof(Sample) == 1) {
    const uint8x16_t bytes = vld1q_u8(at - kRadius);
    const uint8x8_t low = vget_low_u8(bytes);
    const uint8x8_t high = vget_high_u8(bytes);
    const auto column = [&]<int kAt>() QF_INLINE_LAMBDA {
      if constexpr (kAt == 0) return low;
      if constexpr (kAt != 0) return vext_u8(low, high, kAt);
    };
    centre = V{vreinterpretq_s16_u16(vmovl_u8(column.template operator()<kRadius>()))};
    [&]<int... kDistance>(std::integer_sequence<int, kDistance...>) QF_INLINE_LAMBDA {
      ((pairs[kDistance] = V{vreinterpretq_s16_u16(
            vaddl_u8(column.template operator()<kRadius - kDistance - 1>(),
                     column.template operator()<kRadius + kDistance + 1>()))}),
       ...);
    }
    (std::make_integer_sequence<int, kRadius>());
  } else {
    const auto load = [&](const Sample* from) QF_INLINE_LAMBDA {
      const uint16x8_t words = vld1q_u16(from);
      return limit == UINT16_MAX ? words : vminq_u16(words, vdupq_n_u16(limit));
    };
    const uint16x8_t low = load(at - kRadius);
    const uint16x8_t high = load(at - kRadius + 8);
    const auto column = [&]<int kAt>() QF_INLINE_LAMBDA {
      if constexpr (kAt == 0) return low;
      if constexpr (kAt != 0) return vextq_u16(low, high, kAt);
    };
    centre = V{vreinterpretq_s16_u16(column.template operator()<kRadius>())};
    [&]<int... kDistance>(std::integer_sequence<int, kDistance...>) QF_INLINE_LAMBDA {
      ((pairs[kDistance] = V{vreinterpretq_s16_u16(
            vaddq_u16(column.template operator()<kRadius - kDistance - 1>(),
                      column.template operator()<kRadius + kDistance + 1>()))}),
       ...);
    }
    (std::make_integer_sequence<int, kRadius>());
  }
#else
  const Full<int16_t> d;
  const auto sampleAt = [&](int offset) QF_INLINE_LAMBDA {
    if constexpr (sizeof(Sample) == 1) {
      return hn::PromoteTo(d, hn::LoadU(hn::Rebind<uint8_t, decltype(d)>(), at + offset));
    } else {
      const Full<uint16_t> du;
      const auto words = hn::LoadU(du, at + offset);
      return hn::BitCast(d, limit == UINT16_MAX ? words : hn::Min(words, hn::Set(du, limit)));
    }
  };
  centre = sampleAt(0);
  for (int i = 1; i <= kRadius; ++i) pairs[i - 1] = hn::Add(sampleAt(-i), sampleAt(i));
#endif
}

/// A mask of 16-bit lanes, for as many 8-bit or 16-bit lanes of `d`.
template <class D, class Mask>
HWY_INLINE hn::Mask<D> maskFor(D d, Mask mask) {
  if constexpr (sizeof(hn::TFromD<D>) == 2) {
    return hn::RebindMask(d, mask);
  } else {
    const auto words = hn::VecFromMask(hn::Rebind<int16_t, D>(), mask);
    return hn::MaskFromVec(hn::BitCast(d, hn::DemoteTo(hn::RebindToSigned<D>(), words)));
  }
}

/// A bit for each lane of a mask, the first lane's lowest, and 0 above the lanes.
template <class D>
HWY_INLINE uint64_t laneBits([[maybe_unused]] D d, hn::Mask<D> mask) {
#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR
  uint8_t stored[8] = {};
  hn::StoreMaskBits(d, mask, stored);
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{stored[i]} << (8 * i);
#else
  const uint64_t bits = hn::detail::BitsFromMask(mask);
#endif
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_A64
  // AArch64 repeats the bits of 16 byte lanes above them.
  if constexpr (hn::MaxLanes(d) < 64) return bits & ((uint64_t{1} << hn::MaxLanes(d)) - 1);
#endif
  return bits;
}

/// 32 words that the lanes of a vector look up in registers, as words or as their two bytes.
class WordTable {
 public:
  using D = Full<int16_t>;
  using V = hn::Vec<D>;
  static constexpr int kSize = 32;

  /// Each lane's low and high byte, as words.
  struct Bytes {
    V low, high;
  };

  template <class EntryAt>
  constexpr explicit WordTable(EntryAt entryAt)
      : WordTable([&](int i) { return entryAt(i); }, [&](int i) { return entryAt(i) >> 8; }) {}

  /// Of the low bytes and the high bytes apart.
  template <class LowAt, class HighAt>
  constexpr WordTable(LowAt lowAt, HighAt highAt) {
    for (int i = 0; i < kSize; ++i) {
      bytes_[placeOf(i, 0)] = static_cast<uint8_t>(lowAt(i));
      bytes_[placeOf(i, 1)] = static_cast<uint8_t>(highAt(i));
    }
  }

  /// Each index must be below kSize.
  HWY_INLINE V operator[](V index) const {
#if HWY_TARGET == HWY_NEON
    const uint8x8_t narrow = vmovn_u16(vreinterpretq_u16_s16(index.raw));
    const uint16x8_t high = vshll_n_u8(vtbl4_u8(vld4_u8(bytes_ + kSize), narrow), 8);
    return V{vreinterpretq_s16_u16(vaddw_u8(high, vtbl4_u8(vld4_u8(bytes_), narrow)))};
#else
    const Bytes bytes = bytesOf(index);
    return hn::Or(hn::ShiftLeft<8>(bytes.high), bytes.low);
#endif
  }

  /// Each index must be below kSize.
  HWY_INLINE Bytes bytesOf(V index) const {
#if HWY_TARGET == HWY_NEON
    const uint8x8_t narrow = vmovn_u16(vreinterpretq_u16_s16(index.raw));
    const auto lookUp = [&](const uint8_t* half) QF_INLINE_LAMBDA {
      return V{vreinterpretq_s16_u16(vmovl_u8(vtbl4_u8(vld4_u8(half), narrow)))};
    };
#elif HWY_ARCH_X86
    // A byte lookup gives 0 where the index byte has its top bit set, and otherwise reads only the
    // low four bits. Each half of a table is looked up with an index that sets that bit outside the
    // half, and in every high byte: 0x70 + index has it for the second half, and only there.
    const D d;
    const auto inFirst = hn::Add(index, hn::Set(d, static_cast<int16_t>(0x8070)));
    const auto inSecond = hn::Xor(inFirst, hn::Set(d, 0x80));
    const auto lookUp = [&](const uint8_t* half) QF_INLINE_LAMBDA {
      const Full<uint8_t> d8;
      return hn::Or(hn::TableLookupBytesOr0(hn::LoadDup128(d8, half), inFirst),
                    hn::TableLookupBytesOr0(hn::LoadDup128(d8, half + 16), inSecond));
    };
#else
#error "WordTable needs the byte lookup of NEON or x86"
#endif
    return {lookUp(bytes_), lookUp(bytes_ + kSize)};
  }

 private:
  /// All low bytes come before the high ones. NEON loads each half into four registers at once,
  /// interleaved.
  static constexpr int placeOf(int index, int byte) {
    return kSize * byte + (HWY_TARGET == HWY_NEON ? index % 8 * 4 + index / 8 : index);
  }

  uint8_t bytes_[2 * kSize] = {};
};

/// 256 bytes, looked up a vector of byte indices at a time.
class ByteTable {
 public:
  explicit ByteTable(const std::array<uint8_t, 256>& bytes) {
    for (int i = 0; i < 256; ++i) bytes_[placeOf(i)] = bytes[i];
  }

  HWY_INLINE hn::Vec<Full<uint8_t>> operator[](hn::Vec<Full<uint8_t>> index) const {
    const Full<uint8_t> d;
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_A64
    // 64 bytes at a time; an index beyond them keeps what the lane holds.
    uint8x16_t result = vdupq_n_u8(0);
    uint8x16_t at = index.raw;
    for (int k = 0; k < 4; ++k) {
      const uint8_t* const part = bytes_ + 64 * k;
      const uint8x16x4_t table{
          {vld1q_u8(part), vld1q_u8(part + 16), vld1q_u8(part + 32), vld1q_u8(part + 48)}};
      result = vqtbx4q_u8(result, table, at);
      at = vsubq_u8(at, vdupq_n_u8(64));
    }
    return hn::Vec<decltype(d)>(result);
#elif HWY_TARGET == HWY_NEON
    // 32 bytes at a time, to eight lanes; an index beyond them keeps what the lane holds.
    uint8x8_t low = vget_low_u8(index.raw);
    uint8x8_t high = vget_high_u8(index.raw);
    uint8x8_t lowResult = vdup_n_u8(0);
    uint8x8_t highResult = vdup_n_u8(0);
    for (int k = 0; k < 8; ++k) {
      const uint8x8x4_t table = vld4_u8(bytes_ + 32 * k);
      lowResult = vtbx4_u8(lowResult, table, low);
      highResult = vtbx4_u8(highResult, table, high);
      low = vsub_u8(low, vdup_n_u8(32));
      high = vsub_u8(high, vdup_n_u8(32));
    }
    return hn::Vec<decltype(d)>{vcombine_u8(lowResult, highResult)};
#else
    auto result = hn::Zero(d);
    for (int k = 0; k < 16; ++k) {
      const auto table = hn::LoadDup128(d, bytes_ + 16 * k);
      const auto at = hn::Sub(index, hn::Set(d, static_cast<uint8_t>(16 * k)));
#if HWY_ARCH_X86
      // An index with bit 7 set gives 0, and the saturated sum sets it for those from 16 on.
      const auto inBlock = hn::SaturatedAdd(at, hn::Set(d, 0x70));
      result = hn::Or(result, hn::TableLookupBytesOr0(table, inBlock));
#else
      const auto inBlock = hn::And(at, hn::Set(d, 15));
      result = hn::Or(result, hn::IfThenElseZero(hn::Lt(at, hn::Set(d, 16)),
                                                 hn::TableLookupBytes(table, inBlock)));
#endif
    }
    return result;
#endif
  }

 private:
  /// ARMv7 loads each 32 bytes into four registers at once, interleaved.
  static constexpr int placeOf(int index) {
    if (HWY_TARGET != HWY_NEON || HWY_ARCH_ARM_A64) return index;
    return index / 32 * 32 + index % 8 * 4 + index % 32 / 8;
  }

  alignas(16) uint8_t bytes_[256];
};

/// 256 bytes of which those from 32 on are all 0, looked up a vector of byte indices at a time with
/// a few look-ups where a ByteTable takes eight or sixteen. Made where it is used, it stays in
/// registers.
class LeadingByteTable {
 public:
  static constexpr int kEntries = 32;

  /// Whether the entries of `bytes` from kEntries on are 0.
  static bool fits(const std::array<uint8_t, 256>& bytes) {
    for (int i = kEntries; i < 256; ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  }

  /// Of the first kEntries of a table that fits.
  explicit LeadingByteTable(const std::array<uint8_t, 256>& bytes) {
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_A64
    table_ = {{vld1q_u8(bytes.data()), vld1q_u8(bytes.data() + 16)}};
#elif HWY_TARGET == HWY_NEON
    table_ = {{vld1_u8(bytes.data()), vld1_u8(bytes.data() + 8), vld1_u8(bytes.data() + 16),
               vld1_u8(bytes.data() + 24)}};
#else
    low_ = hn::LoadDup128(Full<uint8_t>(), bytes.data());
    high_ = hn::LoadDup128(Full<uint8_t>(), bytes.data() + 16);
#endif
  }

  HWY_INLINE hn::Vec<Full<uint8_t>> operator[](hn::Vec<Full<uint8_t>> index) const {
    const Full<uint8_t> d;
    // NEON's look-ups give 0 for an index beyond the table.
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_A64
    return hn::Vec<decltype(d)>{vqtbl2q_u8(table_, index.raw)};
#elif HWY_TARGET == HWY_NEON
    return hn::Vec<decltype(d)>{vcombine_u8(vtbl4_u8(table_, vget_low_u8(index.raw)),
                                            vtbl4_u8(table_, vget_high_u8(index.raw)))};
#else
    const auto high = hn::Sub(index, hn::Set(d, 16));
#if HWY_ARCH_X86
    // An index with bit 7 set gives 0, and the saturated sums set it for those beyond a half.
    const auto spill = hn::Set(d, 0x70);
    return hn::Or(hn::TableLookupBytesOr0(low_, hn::SaturatedAdd(index, spill)),
                  hn::TableLookupBytesOr0(high_, hn::SaturatedAdd(high, spill)));
#else
    const auto sixteen = hn::Set(d, 16);
    const auto fifteen = hn::Set(d, 15);
    return hn::Or(hn::IfThenElseZero(hn::Lt(index, sixteen),
                                     hn::TableLookupBytes(low_, hn::And(index, fifteen))),
                  hn::IfThenElseZero(hn::Lt(high, sixteen),
                                     hn::TableLookupBytes(high_, hn::And(high, fifteen))));
#endif
#endif
  }

 private:
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_A64
  uint8x16x2_t table_;
#elif HWY_TARGET == HWY_NEON
  uint8x8x4_t table_;
#else
  hn::Vec<Full<uint8_t>> low_;
  hn::Vec<Full<uint8_t>> high_;
#endif
};

/// The 16-bit lanes of a SampleWindow: 128 bits, across which every target can look bytes up.
using WindowLanes = hn::CappedTag<uint16_t, 8>;
using WindowVector = hn::Vec<WindowLanes>;
constexpr int kWindowSamples = 2 * kLanes<WindowLanes>;

/// The sample at each lane's index in the window of its 128-bit block, whose first 16 bytes are in
/// `low` and, for 16-bit samples, whose next 16 are in `high`. An index beyond the window gives any
/// value.
template <class Sample, class V>
HWY_INLINE V lookUpInWindows(V low, V high, V index) {
  const hn::DFromV<V> d;
  // A byte index gives 0 when its bit 7 is set on x86, and from 16 up on ARM.
  if constexpr (sizeof(Sample) == 1) {
    return hn::TableLookupBytesOr0(low, hn::Or(index, hn::Set(d, 0x8000)));
  }
  const V bytes = hn::Mul(index, hn::Set(d, 0x0202));
  const V lowBytes = hn::Add(bytes, hn::Set(d, HWY_ARCH_X86 ? 0x7170 : 0x0100));
  const V highBytes = hn::Xor(lowBytes, hn::Set(d, HWY_ARCH_X86 ? 0x8080 : 0x1010));
  return hn::Or(hn::TableLookupBytesOr0(low, lowBytes), hn::TableLookupBytesOr0(high, highBytes));
}

/// Indices into the windows below, for a lookup in several. ARMv7 looks bytes up eight at a time in
/// a table of two halves of a register: there they are kept as bytes, so that a window of bytes
/// takes no copies.
class WindowIndices {
 public:
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
  HWY_INLINE explicit WindowIndices(WindowVector index) : bytes_(vmovn_u16(index.raw)) {}

  HWY_INLINE WindowVector lanes() const { return WindowVector{vmovl_u8(bytes_)}; }

 private:
  friend class ByteWindow;

  uint8x8_t bytes_;
#else
  HWY_INLINE explicit WindowIndices(WindowVector index) : lanes_(index) {}

  HWY_INLINE WindowVector lanes() const { return lanes_; }

 private:
  WindowVector lanes_;
#endif
};

/// kWindowSamples consecutive 8-bit or 16-bit samples in registers: a gather without memory access.
template <class Sample>
class SampleWindow {
 public:
  HWY_INLINE explicit SampleWindow(const Sample* from)
      : low_(load(from)), high_(load(from + (sizeof(Sample) == 1 ? 0 : kLanes<WindowLanes>))) {}

  /// The sample at each lane's index. An index beyond the window gives any value.
  HWY_INLINE WindowVector operator[](WindowVector index) const {
    return lookUpInWindows<Sample>(low_, high_, index);
  }

 private:
  static HWY_INLINE WindowVector load(const Sample* from) {
    return hn::BitCast(WindowLanes(), hn::LoadU(hn::Repartition<Sample, WindowLanes>(), from));
  }

  WindowVector low_;
  WindowVector high_;
};

/// A SampleWindow of bytes, looked up at WindowIndices: on ARMv7 straight from the bytes of the
/// indices, which it does not widen.
class ByteWindow {
 public:
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
  HWY_INLINE explicit ByteWindow(const uint8_t* from) {
    const uint8x16_t bytes = vld1q_u8(from);
    table_ = {{vget_low_u8(bytes), vget_high_u8(bytes)}};
  }

  /// The byte at each lane's index, as a word. An index beyond the window gives any value.
  HWY_INLINE WindowVector operator[](const WindowIndices& index) const {
    return WindowVector{vmovl_u8(vtbl2_u8(table_, index.bytes_))};
  }

 private:
  uint8x8x2_t table_;
#else
  HWY_INLINE explicit ByteWindow(const uint8_t* from) : window_(from) {}

  HWY_INLINE WindowVector operator[](const WindowIndices& index) const {
    return window_[index.lanes()];
  }

 private:
  SampleWindow<uint8_t> window_;
#endif
};

/// The 16-bit lanes of a vector with a SampleWindow in each 128-bit block: two where the vectors
/// have room, as on AVX2, and one elsewhere.
using BlockWindowLanes = hn::CappedTag<uint16_t, 2 * kLanes<WindowLanes>>;
constexpr int kWindowBlocks = kLanes<BlockWindowLanes> / kLanes<WindowLanes>;
static_assert(kWindowBlocks == 1 || kWindowBlocks == 2);

/// A SampleWindow in each 128-bit block of a BlockWindowLanes vector, each read from its own place.
template <class Sample>
class BlockWindows {
 public:
  using V = hn::Vec<BlockWindowLanes>;
  using Places = std::array<const Sample*, kWindowBlocks>;

  HWY_INLINE explicit BlockWindows(const Places& from)
      : low_(load(from, 0)), high_(load(from, sizeof(Sample) == 1 ? 0 : kLanes<WindowLanes>)) {}

  /// The sample at each lane's index in its block's window. An index beyond it gives any value.
  HWY_INLINE V operator[](V index) const { return lookUpInWindows<Sample>(low_, high_, index); }

  /// For 8-bit samples, operator[] of indices whose high byte already reads as none (0x80 does on
  /// every target), which saves marking them.
  HWY_INLINE V atMarkedIndices(V index) const {
    static_assert(sizeof(Sample) == 1);
    return hn::TableLookupBytesOr0(low_, index);
  }

 private:
  static HWY_INLINE V load(const Places& from, int offset) {
    const auto block = [&](int i) QF_INLINE_LAMBDA {
      return hn::BitCast(WindowLanes(),
                         hn::LoadU(hn::Repartition<Sample, WindowLanes>(), from[i] + offset));
    };
    if constexpr (kWindowBlocks == 1) {
      return block(0);
    } else {
      return hn::Combine(BlockWindowLanes(), block(1), block(0));
    }
  }

  V low_;
  V high_;
};

/// The lanes where unsigned `a` is at least `b`: one comparison on NEON; x86 has no unsigned one.
template <class V>
HWY_INLINE auto atLeast(V a, V b) {
#if HWY_TARGET == HWY_NEON
  if constexpr (std::is_same_v<V, hn::Vec128<uint8_t>>) {
    return hn::Mask128<uint8_t>{vcgeq_u8(a.raw, b.raw)};
  } else if constexpr (std::is_same_v<V, hn::Vec128<uint16_t>>) {
    return hn::Mask128<uint16_t>{vcgeq_u16(a.raw, b.raw)};
  } else {
    return hn::Not(hn::Lt(a, b));
  }
#else
  return hn::Eq(hn::Max(a, b), a);
#endif
}

/// Truncates toward zero and clamps to 0 ... high; NaN gives 0.
HWY_INLINE hn::Vec<Full<int32_t>> truncatedWithin(hn::Vec<Full<float>> v, int high) {
#if HWY_TARGET == HWY_NEON
  return hn::BitCast(Full<int32_t>(), hn::Min(toUint32(v), hn::Set(Full<uint32_t>(), high)));
#else
  const Full<float> d;
  // Max gives its second operand when the first is NaN; in range, no conversion overflows.
  const auto within = hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, static_cast<float>(high)));
  return truncatedInRange(d, within);
#endif
}

/// 16 bytes that the lanes of a vector of words look up in registers, each as a word.
class SmallByteTable {
 public:
  using D = Full<int16_t>;
  using V = hn::Vec<D>;
  static constexpr int kSize = 16;

  template <class EntryAt>
  constexpr explicit SmallByteTable(EntryAt entryAt) {
    for (int i = 0; i < kSize; ++i) bytes_[i] = static_cast<uint8_t>(entryAt(i));
  }

  /// Each index must be below kSize.
  HWY_INLINE V operator[](V index) const {
#if HWY_TARGET == HWY_NEON
    const uint8x8x2_t table{{vld1_u8(bytes_), vld1_u8(bytes_ + 8)}};
    const uint8x8_t narrow = vmovn_u16(vreinterpretq_u16_s16(index.raw));
    return V{vreinterpretq_s16_u16(vmovl_u8(vtbl2_u8(table, narrow)))};
#else
    // A byte index with bit 7 set gives 0, so each word's high byte is 0.
    return hn::TableLookupBytesOr0(hn::LoadDup128(Full<uint8_t>(), bytes_),
                                   hn::Or(index, hn::SignBit(D())));
#endif
  }

 private:
  alignas(16) uint8_t bytes_[kSize] = {};
};

/// Whether streamBytes goes past the caches.
constexpr bool kStreamsBytes = HWY_ARCH_X86;

/// Whether no lane of an integer vector has any of the bits of `bits`: one test on x86, where
/// Highway would first compare the lanes.
template <class V>
HWY_INLINE bool noneOfBits(V v, V bits) {
  const hn::DFromV<V> d;
  // The tests read the whole register, so they serve only vectors that fill it.
  [[maybe_unused]] constexpr bool kFills = hn::MaxLanes(d) * sizeof(hn::TFromV<V>) == sizeof(v.raw);
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  if constexpr (kFills && sizeof(v.raw) == 32) return _mm256_testz_si256(v.raw, bits.raw);
#endif
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSE4
  if constexpr (kFills && sizeof(v.raw) == 16) return _mm_testz_si128(v.raw, bits.raw);
#endif
  return hn::AllTrue(d, hn::Eq(hn::And(v, bits), hn::Zero(d)));
}

/// Copies `bytes` that do not overlap, on x86 with stores that go past the caches: for a copy that
/// would not stay in them anyway, whose stores then read nothing first and evict nothing. Elsewhere
/// it is the C library's copy.
inline void streamBytes(void* dst, const void* src, size_t bytes) {
  auto* to = static_cast<uint8_t*>(dst);
  const auto* from = static_cast<const uint8_t*>(src);
  size_t done = 0;
#if HWY_ARCH_X86
  const Full<uint8_t> d;
  constexpr size_t kVector = kLanes<Full<uint8_t>>;
  // Streamed stores must be aligned.
  done = std::min(bytes, (kVector - reinterpret_cast<uintptr_t>(to) % kVector) % kVector);
  std::memcpy(to, from, done);
  for (; done + 4 * kVector <= bytes; done += 4 * kVector) {
    const auto a = hn::LoadU(d, from + done);
    const auto b = hn::LoadU(d, from + done + kVector);
    const auto c = hn::LoadU(d, from + done + 2 * kVector);
    const auto e = hn::LoadU(d, from + done + 3 * kVector);
    hn::Stream(a, d, to + done);
    hn::Stream(b, d, to + done + kVector);
    hn::Stream(c, d, to + done + 2 * kVector);
    hn::Stream(e, d, to + done + 3 * kVector);
  }
  hwy::FlushStream();
#endif
  std::memcpy(to + done, from + done, bytes - done);
}

/// The even and the odd lanes, of 16 or 32 bits, of `low` and then of `high`, as ConcatEven and
/// ConcatOdd give them, but for lane-wise work whose result inOrderOfBlocks then puts in order:
/// AVX2 makes each block of 16 bytes from the same blocks of both, so that the permutation across
/// blocks comes once for all the inputs of that work.
template <class V>
HWY_INLINE std::pair<V, V> evenAndOddInBlocks(V low, V high) {
  using T = hn::TFromV<V>;
  static_assert(std::is_unsigned_v<T> && (sizeof(T) == 2 || sizeof(T) == 4));
  const hn::DFromV<V> d;
#if HWY_TARGET == HWY_AVX2
  if constexpr (sizeof(low.raw) == 32) {
    if constexpr (sizeof(T) == 4) {
      const __m256 a = _mm256_castsi256_ps(low.raw);
      const __m256 b = _mm256_castsi256_ps(high.raw);
      return {V{_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88))},
              V{_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD))}};
    } else {
      const __m256i mask = _mm256_set1_epi32(0xFFFF);
      return {
          V{_mm256_packus_epi32(_mm256_and_si256(low.raw, mask), _mm256_and_si256(high.raw, mask))},
          V{_mm256_packus_epi32(_mm256_srli_epi32(low.raw, 16), _mm256_srli_epi32(high.raw, 16))}};
    }
  }
#endif
  return {hn::ConcatEven(d, high, low), hn::ConcatOdd(d, high, low)};
}

/// Puts in order the result of lane-wise work on pairs from evenAndOddInBlocks.
template <class V>
HWY_INLINE V inOrderOfBlocks(V v) {
#if HWY_TARGET == HWY_AVX2
  if constexpr (sizeof(v.raw) == 32) return V{_mm256_permute4x64_epi64(v.raw, 0xD8)};
#endif
  return v;
}

/// The 32-bit lanes of `first`, then those of `second`, all below 2^15, as words in one vector:
/// AVX2 packs within each half and puts the quarters in order with one permutation.
HWY_INLINE hn::Vec<Full<uint16_t>> wordsOfPair(hn::Vec<Full<uint32_t>> first,
                                               hn::Vec<Full<uint32_t>> second) {
#if HWY_TARGET == HWY_NEON
  return hn::Vec<Full<uint16_t>>{vcombine_u16(vmovn_u32(first.raw), vmovn_u32(second.raw))};
#elif HWY_TARGET == HWY_AVX2
  const __m256i packed = _mm256_packs_epi32(first.raw, second.raw);
  return hn::Vec<Full<uint16_t>>{_mm256_permute4x64_epi64(packed, 0xD8)};
#elif HWY_TARGET == HWY_SSE4
  return hn::Vec<Full<uint16_t>>{_mm_packs_epi32(first.raw, second.raw)};
#else
  const Full<int32_t> di;
  const hn::Half<Full<uint16_t>> half;
  return hn::Combine(Full<uint16_t>(), hn::DemoteTo(half, hn::BitCast(di, second)),
                     hn::DemoteTo(half, hn::BitCast(di, first)));
#endif
}

/// Signed 16-bit lanes of `first` and `second` saturated to bytes and interleaved: first[0],
/// second[0], first[1] and so on. x86 packs within each block of 16 bytes and then interleaves
/// each block's two halves with one byte shuffle.
HWY_INLINE hn::Vec<Full<uint8_t>> interleavedSaturatedBytes(hn::Vec<Full<int16_t>> first,
                                                            hn::Vec<Full<int16_t>> second) {
#if HWY_TARGET == HWY_NEON
  const uint8x8x2_t zipped = vzip_u8(vqmovun_s16(first.raw), vqmovun_s16(second.raw));
  return hn::Vec<Full<uint8_t>>{vcombine_u8(zipped.val[0], zipped.val[1])};
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
  alignas(16) static constexpr uint8_t kOrder[16] = {0, 8,  1, 9,  2, 10, 3, 11,
                                                     4, 12, 5, 13, 6, 14, 7, 15};
  const Full<uint8_t> d;
  return hn::TableLookupBytes(bytesPackedInBlocks(first, second), hn::LoadDup128(d, kOrder));
#else
  const Full<int16_t> d;
  const auto clamped = [&](hn::Vec<Full<int16_t>> v) {
    return hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255));
  };
  return hn::BitCast(Full<uint8_t>(), hn::Or(clamped(first), hn::ShiftLeft<8>(clamped(second))));
#endif
}

/// Eight vectors of eight 32-bit lanes transposed: lane j of rows[i] becomes lane i of rows[j].
/// Lanes are interleaved in pairs, then in fours, and the halves of 128 bits are joined.
template <class V>
HWY_INLINE void transposeEightByEight(V (&rows)[8]) {
  const hn::DFromV<V> d;
  static_assert(hn::MaxLanes(d) == 8 && sizeof(hn::TFromV<V>) == 4);
  const hn::Repartition<uint64_t, decltype(d)> pairs;
  V twos[8];
  for (int i = 0; i < 8; i += 2) {
    twos[i] = hn::InterleaveLower(d, rows[i], rows[i + 1]);
    twos[i + 1] = hn::InterleaveUpper(d, rows[i], rows[i + 1]);
  }
  // fours[i + j] holds lanes j and j + 4 of rows i to i + 3, in its two halves.
  V fours[8];
  for (int i = 0; i < 8; i += 4) {
    for (int j = 0; j < 2; ++j) {
      const auto low = hn::BitCast(pairs, twos[i + j]);
      const auto high = hn::BitCast(pairs, twos[i + j + 2]);
      fours[i + 2 * j] = hn::BitCast(d, hn::InterleaveLower(pairs, low, high));
      fours[i + 2 * j + 1] = hn::BitCast(d, hn::InterleaveUpper(pairs, low, high));
    }
  }
  for (int j = 0; j < 4; ++j) {
    rows[j] = hn::ConcatLowerLower(d, fours[j + 4], fours[j]);
    rows[j + 4] = hn::ConcatUpperUpper(d, fours[j + 4], fours[j]);
  }
}

/// Signed 16-bit lanes of `v`, negated where `sign` is negative. `v` must be 0 wherever `sign` is:
/// x86 then needs one instruction.
HWY_INLINE hn::Vec<Full<int16_t>> withSignOf(hn::Vec<Full<int16_t>> v,
                                             hn::Vec<Full<int16_t>> sign) {
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  return hn::Vec<Full<int16_t>>{_mm256_sign_epi16(v.raw, sign.raw)};
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
  return hn::Vec<Full<int16_t>>{_mm_sign_epi16(v.raw, sign.raw)};
#else
  return hn::IfNegativeThenElse(sign, hn::Neg(v), v);
#endif
}

/// Four vectors of four 32-bit lanes transposed: lane j of rows[i] becomes lane i of rows[j].
/// Lanes are interleaved in pairs, and the pairs' halves of 64 bits are joined.
template <class V>
HWY_INLINE void transposeFourByFour(V (&rows)[4]) {
  const hn::DFromV<V> d;
  static_assert(hn::MaxLanes(d) == 4 && sizeof(hn::TFromV<V>) == 4);
  const V lower01 = hn::InterleaveLower(d, rows[0], rows[1]);
  const V lower23 = hn::InterleaveLower(d, rows[2], rows[3]);
  const V upper01 = hn::InterleaveUpper(d, rows[0], rows[1]);
  const V upper23 = hn::InterleaveUpper(d, rows[2], rows[3]);
  rows[0] = hn::ConcatLowerLower(d, lower23, lower01);
  rows[1] = hn::ConcatUpperUpper(d, lower23, lower01);
  rows[2] = hn::ConcatLowerLower(d, upper23, upper01);
  rows[3] = hn::ConcatUpperUpper(d, upper23, upper01);
}

}  // namespace qf
