#include "calc/portable_extended.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "calc/portability.h"
#include "calc/wide_integer.h"

// The general operations deal first with NaNs, infinities and zeros; the
// rest they hand, with the leading bit of each significand set and an
// exponent that may lie below the normal range, to the steps of the header,
// which form an exact or jammed result of 128 bits and round it once to the
// format.

namespace cecalc::portable {
namespace {

using wide::U128;

constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr int kInfinityBiased = 0x7FFF;
// The real indefinite of the x87 unit: what an invalid operation returns.
constexpr ExtendedBits kDefaultNan = {0xFFFF, 0xC000000000000000};

// --- Reading the bits ---

constexpr bool IsNanBits(ExtendedBits x) noexcept {
  return Biased(x) == kInfinityBiased && (x.significand << 1) != 0;
}
constexpr bool IsInfBits(ExtendedBits x) noexcept {
  return Biased(x) == kInfinityBiased && (x.significand << 1) == 0;
}
constexpr bool IsZeroBits(ExtendedBits x) noexcept { return Biased(x) == 0 && x.significand == 0; }
// Either a NaN or an infinity.
constexpr bool IsSpecial(ExtendedBits x) noexcept { return Biased(x) == kInfinityBiased; }

// --- Writing them ---

constexpr ExtendedBits Infinity(bool negative) noexcept {
  return Pack(negative, kInfinityBiased, kLeadingBit);
}
constexpr ExtendedBits Zero(bool negative) noexcept { return Pack(negative, 0, 0); }
// x with the given sign, as the unit stores an operand it returns: a
// pseudo-denormal (biased exponent 0 with the leading bit set) takes the
// exponent 1 that its value has.
constexpr ExtendedBits WithSign(ExtendedBits x, bool negative) noexcept {
  const int biased = Biased(x) == 0 && (x.significand & kLeadingBit) != 0 ? 1 : Biased(x);
  return Pack(negative, biased, x.significand);
}

// --- NaNs ---

constexpr ExtendedBits Quiet(ExtendedBits nan) noexcept {
  return {nan.sign_exponent, nan.significand | kQuietBit};
}

// The NaN an operation with a NaN operand returns, as the x87 unit chooses
// it: a quiet one before a signalling one, else the larger significand.
constexpr ExtendedBits PropagateNan(ExtendedBits a, ExtendedBits b) noexcept {
  if (!IsNanBits(b)) return Quiet(a);
  if (!IsNanBits(a)) return Quiet(b);
  const bool quiet_a = (a.significand & kQuietBit) != 0;
  const bool quiet_b = (b.significand & kQuietBit) != 0;
  if (quiet_a != quiet_b) return quiet_a ? a : Quiet(b);
  return Quiet(a.significand >= b.significand ? a : b);
}

// --- Normalising ---

constexpr Unpacked Normalise(ExtendedBits x) noexcept {
  const int biased = Biased(x);
  if (biased != 0) [[likely]] {
    return {biased, x.significand};
  }
  const int shift = std::countl_zero(x.significand);
  return {1 - shift, x.significand << shift};
}

// |x| - |y|, with the sign of x given.
ExtendedBits SubtractMagnitudes(bool negative, Unpacked x, Unpacked y) noexcept {
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
    std::swap(x, y);
    negative = !negative;
  }
  if (x.exponent == y.exponent && x.significand == y.significand) {
    return Zero(false);  // an exact zero is +0 when rounding to nearest
  }
  // With the operands two or more binades apart the difference loses one
  // bit at most, so the jammed bit stays far below the rounding position.
  const U128 shifted = ShiftRightJam(y.significand, x.exponent - y.exponent);
  std::uint64_t low = 0 - shifted.low;
  std::uint64_t high = x.significand - shifted.high - (shifted.low != 0 ? 1 : 0);
  int exponent = x.exponent;
  if (high == 0) {
    high = low;
    low = 0;
    exponent -= 64;
  }
  const int shift = std::countl_zero(high);
  if (shift != 0) {
    high = (high << shift) | (low >> (64 - shift));
    low <<= shift;
    exponent -= shift;
  }
  return RoundAndPack(negative, exponent, high, low);
}

// --- Square root ---

// floor(sqrt(n)) for n = (high : low) with high >= 2^62, by Newton's method
// from above: a start on a tangent of the root, which lies above it, then
// steps that fall towards the root until they stop falling.
std::uint64_t FloorSqrt(std::uint64_t high, std::uint64_t low) noexcept {
  std::uint64_t root =
      high < kLeadingBit ? high + (std::uint64_t{1} << 62) : (high >> 1) + kLeadingBit;
  for (;;) {
    // Then n / root would not fit 64 bits: root is below the root of n, so
    // it is the floor (only at the very top, n = (2^64 - 1) * 2^64).
    if (high >= root) return root;
    const std::uint64_t quotient = wide::Divide(high, low, root).quotient;
    // (root + quotient) / 2 without overflow.
    const std::uint64_t next = (root >> 1) + (quotient >> 1) + (root & quotient & 1);
    if (next >= root) return root;
    root = next;
  }
}

ExtendedBits SquareRoot(ExtendedBits a) noexcept {
  if (IsNanBits(a)) return Quiet(a);
  if (IsZeroBits(a)) return a;  // sqrt(-0) is -0
  if (Negative(a)) return kDefaultNan;
  if (IsInfBits(a)) return a;
  const Unpacked x = Normalise(a);
  // x = radicand * 2^(2k) with the radicand of 127 or 128 bits: its root has
  // 64 bits, the exponent the floor of half the unbiased one.
  const int unbiased = x.exponent - kExtendedExponentBias;
  const bool odd = (unbiased & 1) != 0;
  const std::uint64_t high = odd ? x.significand : x.significand >> 1;
  const std::uint64_t low = odd ? 0 : x.significand << 63;
  const std::uint64_t root = FloorSqrt(high, low);
  // The remainder n - root^2 is at most 2 * root. A root is never halfway
  // between two integers, so the rounding is up exactly when the remainder
  // exceeds root, and there is no tie.
  const U128 square = wide::Multiply(root, root);
  const std::uint64_t remainder_low = low - square.low;
  const std::uint64_t remainder_high = high - square.high - (low < square.low ? 1 : 0);
  std::uint64_t extra = 0;
  if (remainder_high != 0 || remainder_low > root) {
    extra = kHalf | 1;
  } else if (remainder_low != 0) {
    extra = 1;
  }
  const int exponent = (unbiased >> 1) + kExtendedExponentBias;
  return RoundAndPack(false, exponent, root, extra);
}

// --- Conversions ---

constexpr int kDoubleBias = 1023;
constexpr std::uint64_t kDoubleFraction = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kDoubleInfinity = std::uint64_t{0x7FF} << 52;

// The bits of significand above the lowest count (1 to 64, ...), and whether
// the rest rounds them up, ties to even; count above 64 leaves nothing.
constexpr std::uint64_t ShiftRightRounded(std::uint64_t significand, int count) noexcept {
  if (count > 64) return 0;
  const std::uint64_t kept = count == 64 ? 0 : significand >> count;
  const std::uint64_t below = significand << (64 - count);
  return RoundsUp(kept, below) ? kept + 1 : kept;
}

}  // namespace

CECALC_NOINLINE ExtendedBits RoundSubnormal(bool negative, int exponent, std::uint64_t significand,
                                            std::uint64_t extra) noexcept {
  const int count = 1 - exponent;
  const bool sticky = extra != 0;
  std::uint64_t kept = 0;
  std::uint64_t below = 1;  // far below: only the sticky bit is left
  if (count < 64) {
    kept = significand >> count;
    below = (significand << (64 - count)) | (sticky ? 1 : 0);
  } else if (count == 64) {
    below = significand | (sticky ? 1 : 0);
  }
  if (RoundsUp(kept, below)) ++kept;
  return Pack(negative, (kept & kLeadingBit) != 0 ? 1 : 0, kept);
}

// The reciprocals of the divisors with no bit set below the top kTableBits,
// made by the compiler.
constinit const std::array<std::uint64_t, kTableSize> kReciprocals = []() noexcept {
  std::array<std::uint64_t, kTableSize> table{};
  for (std::size_t i = 0; i < kTableSize; ++i) {
    table[i] = wide::Reciprocal(static_cast<std::uint64_t>(kTableSize + i) << (64 - kTableBits));
  }
  return table;
}();

// --- The general operations: NaNs, infinities and zeros first, then the
// significands with their leading bit set and an exponent that may lie
// below the normal range. ---

ExtendedBits Add(ExtendedBits a, ExtendedBits b, bool negate_b) noexcept {
  const bool negative_a = Negative(a);
  const bool negative_b = Negative(b) != negate_b;
  if (IsSpecial(a) || IsSpecial(b)) [[unlikely]] {
    if (IsNanBits(a) || IsNanBits(b)) return PropagateNan(a, b);
    if (IsInfBits(a) && IsInfBits(b) && negative_a != negative_b) return kDefaultNan;
    return IsInfBits(a) ? a : Infinity(negative_b);
  }
  if (IsZeroBits(b)) {
    return IsZeroBits(a) ? Zero(negative_a && negative_b) : WithSign(a, negative_a);
  }
  if (IsZeroBits(a)) return WithSign(b, negative_b);
  const Unpacked x = Normalise(a);
  const Unpacked y = Normalise(b);
  return negative_a == negative_b ? AddMagnitudes(negative_a, x, y)
                                  : SubtractMagnitudes(negative_a, x, y);
}

ExtendedBits Multiply(ExtendedBits a, ExtendedBits b) noexcept {
  const bool negative = Negative(a) != Negative(b);
  if (IsSpecial(a) || IsSpecial(b)) [[unlikely]] {
    if (IsNanBits(a) || IsNanBits(b)) return PropagateNan(a, b);
    if (IsZeroBits(a) || IsZeroBits(b)) return kDefaultNan;
    return Infinity(negative);
  }
  if (IsZeroBits(a) || IsZeroBits(b)) return Zero(negative);
  const Unpacked x = Normalise(a);
  const Unpacked y = Normalise(b);
  return MultiplyUnpacked(negative, x, y);
}

ExtendedBits Divide(ExtendedBits a, ExtendedBits b) noexcept {
  const bool negative = Negative(a) != Negative(b);
  if (IsSpecial(a) || IsSpecial(b)) [[unlikely]] {
    if (IsNanBits(a) || IsNanBits(b)) return PropagateNan(a, b);
    if (IsInfBits(a)) return IsInfBits(b) ? kDefaultNan : Infinity(negative);
    return Zero(negative);  // finite / infinity
  }
  if (IsZeroBits(b)) {
    return IsZeroBits(a) ? kDefaultNan : Infinity(negative);  // division by zero, masked
  }
  if (IsZeroBits(a)) return Zero(negative);
  const Unpacked x = Normalise(a);
  const Unpacked y = Normalise(b);
  return DivideUnpacked(negative, x, y);
}

ExtendedBits FromDoubleBits(std::uint64_t d) noexcept {
  const auto sign = static_cast<std::uint16_t>(d >> 63 != 0 ? kExtendedSignBit : 0);
  const auto biased = static_cast<int>((d >> 52) & 0x7FF);
  const std::uint64_t fraction = d & kDoubleFraction;
  if (biased == 0x7FF) {
    // An infinity, or a NaN made quiet with its payload, as the x87 load does.
    return {static_cast<std::uint16_t>(sign | kExtendedExponentMask),
            fraction == 0 ? kLeadingBit : 0xC000000000000000 | (fraction << 11)};
  }
  if (biased != 0) {
    return {static_cast<std::uint16_t>(sign | (biased - kDoubleBias + kExtendedExponentBias)),
            kLeadingBit | (fraction << 11)};
  }
  if (fraction == 0) return {sign, 0};
  // A subnormal double is a normal extended value.
  const int shift = std::countl_zero(fraction);
  return {static_cast<std::uint16_t>(sign | (63 - 1074 - shift + kExtendedExponentBias)),
          fraction << shift};
}

std::uint64_t ToDoubleBits(ExtendedBits x) noexcept {
  const std::uint64_t sign = Negative(x) ? std::uint64_t{1} << 63 : 0;
  if (IsSpecial(x)) {
    if (IsInfBits(x)) return sign | kDoubleInfinity;
    // A NaN keeps its sign and the top of its significand, made quiet.
    return sign | kDoubleInfinity | (((x.significand | kQuietBit) >> 11) & kDoubleFraction);
  }
  if (IsZeroBits(x)) return sign;
  const Unpacked n = Normalise(x);
  int exponent = n.exponent - kExtendedExponentBias + kDoubleBias;  // biased for double
  if (exponent >= 1) {
    std::uint64_t kept = ShiftRightRounded(n.significand, 11);
    if (kept >> 53 != 0) {  // rounded up to the next binade
      kept >>= 1;
      ++exponent;
    }
    if (exponent >= 0x7FF) return sign | kDoubleInfinity;
    return sign | (static_cast<std::uint64_t>(exponent) << 52) | (kept & kDoubleFraction);
  }
  // A subnormal double, or zero; rounding up may reach the smallest normal,
  // whose bits follow on from the subnormals'.
  return sign | ShiftRightRounded(n.significand, 12 - exponent);
}

std::int64_t RoundToInt64Bits(ExtendedBits bits) noexcept {
  constexpr auto kIndefinite = static_cast<std::int64_t>(kLeadingBit);
  if (IsSpecial(bits)) return kIndefinite;
  if (IsZeroBits(bits)) return 0;
  const Unpacked n = Normalise(bits);
  const int unbiased = n.exponent - kExtendedExponentBias;
  if (unbiased > 62) return kIndefinite;
  const std::uint64_t magnitude = ShiftRightRounded(n.significand, 63 - unbiased);
  if (magnitude > kLeadingBit - 1) return kIndefinite;  // rounded up to 2^63
  const auto value = static_cast<std::int64_t>(magnitude);
  return Negative(bits) ? -value : value;
}

}  // namespace cecalc::portable

namespace cecalc {

using portable::Biased;
using portable::IsNanBits;
using portable::IsSpecial;
using portable::IsZeroBits;
using portable::kLeadingBit;
using portable::Negative;
using portable::Normalise;
using portable::ShiftRightRounded;
using portable::Unpacked;

PortableExtended Sqrt(PortableExtended x) noexcept {
  return PortableExtended::FromBits(portable::SquareRoot(x.bits_));
}

std::partial_ordering operator<=>(PortableExtended a, PortableExtended b) noexcept {
  const ExtendedBits x = a.bits_;
  const ExtendedBits y = b.bits_;
  if (IsNanBits(x) || IsNanBits(y)) return std::partial_ordering::unordered;
  if (IsZeroBits(x) && IsZeroBits(y)) return std::partial_ordering::equivalent;
  if (Negative(x) != Negative(y)) {
    return Negative(x) ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  // Of one sign, the magnitudes order as their exponent and significand do,
  // subnormals and infinities included (a subnormal is read at exponent 1, as
  // its value is, so that a pseudo-denormal orders as the normal it equals).
  const auto magnitude = [](ExtendedBits v) {
    return std::pair{Biased(v) == 0 ? 1 : Biased(v), v.significand};
  };
  const auto mx = magnitude(x);
  const auto my = magnitude(y);
  if (mx == my) return std::partial_ordering::equivalent;
  return (mx < my) != Negative(x) ? std::partial_ordering::less : std::partial_ordering::greater;
}

bool operator==(PortableExtended a, PortableExtended b) noexcept {
  return (a <=> b) == std::partial_ordering::equivalent;
}

}  // namespace cecalc
