#include "calc/portable_extended.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "calc/extended_mpfr.h"

namespace cecalc {
namespace {

static_assert(GMP_NUMB_BITS == 64, "one limb holds the 64-bit significand");

// MPFR writes a regular x as 0.1bbb... * 2^exp, so the extended format is
// precision 64 with exp in [kMinNormalExp, kMaxExp] for normal values, and
// subnormals reach down to exp = kMinExp (the smallest subnormal, 2^-16445).
constexpr mpfr_prec_t kPrecision = 64;
constexpr mpfr_exp_t kMaxExp = 16384;
constexpr mpfr_exp_t kMinNormalExp = -16381;
constexpr mpfr_exp_t kMinExp = -16444;

constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
constexpr ExtendedBits kDefaultNan = {0xFFFF, 0xC000000000000000};

// An MPFR number whose one limb lives in this object, with no allocation.
// Not copyable: the number points at the limb.
struct Number {
  Number() noexcept { mpfr_custom_init_set(value, MPFR_ZERO_KIND, 0, kPrecision, &limb); }
  explicit Number(ExtendedBits bits) noexcept { Load(bits); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;

  void Load(ExtendedBits bits) noexcept {
    const int sign = (bits.sign_exponent & kExtendedSignBit) != 0 ? -1 : 1;
    const int biased = bits.sign_exponent & kExtendedExponentMask;
    int kind = MPFR_REGULAR_KIND;
    mpfr_exp_t exp = 0;
    limb = bits.significand;
    if (biased == kExtendedExponentMask) {
      kind = (bits.significand << 1) == 0 ? MPFR_INF_KIND : MPFR_NAN_KIND;
    } else if (biased != 0) {
      exp = biased - (kExtendedExponentBias - 1);
    } else if (bits.significand == 0) {
      kind = MPFR_ZERO_KIND;
    } else {
      const int shift = std::countl_zero(bits.significand);
      limb = bits.significand << shift;
      exp = kMinNormalExp - shift;
    }
    mpfr_custom_init_set(value, sign * kind, exp, kPrecision, &limb);
  }

  mpfr_t value;
  mp_limb_t limb = 0;
};

// Reads back a number that holds an extended value: precision 64 at most,
// exponent within the extended range, subnormals already rounded.
ExtendedBits Store(mpfr_srcptr x) noexcept {
  const int kind = mpfr_custom_get_kind(x);
  const auto sign = static_cast<std::uint16_t>(kind < 0 ? kExtendedSignBit : 0);
  switch (kind < 0 ? -kind : kind) {
    case MPFR_NAN_KIND:
      return kDefaultNan;
    case MPFR_INF_KIND:
      return {static_cast<std::uint16_t>(sign | kExtendedExponentMask), kLeadingBit};
    case MPFR_ZERO_KIND:
      return {sign, 0};
    default:
      break;
  }
  const mpfr_exp_t exp = mpfr_custom_get_exp(x);
  // Only the first limb matters: a wider number has zeros below it.
  const mp_limb_t* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x));
  const mp_limb_t top = limbs[(mpfr_get_prec(x) - 1) / GMP_NUMB_BITS];
  if (exp >= kMinNormalExp) {
    return {static_cast<std::uint16_t>(sign | (exp + (kExtendedExponentBias - 1))), top};
  }
  return {sign, top >> (kMinNormalExp - exp)};
}

// The exponent range of the extended format for the current thread, put
// back afterwards: outside code may rely on MPFR's default range.
class ExtendedRange {
 public:
  ExtendedRange() noexcept : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(kMinExp);
    mpfr_set_emax(kMaxExp);
  }
  ~ExtendedRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  ExtendedRange(const ExtendedRange&) = delete;
  ExtendedRange& operator=(const ExtendedRange&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

using Operation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// Again, in the extended range, with the rounding to a subnormal done once
// from the exact result, as the x87 unit does with underflow masked; an
// overflow gives the infinity of the masked unit.
[[gnu::noinline]] ExtendedBits ApplyAtTheEdge(Operation operation, ExtendedBits a,
                                              ExtendedBits b) noexcept {
  const ExtendedRange range;
  const Number x(a);
  const Number y(b);
  Number result;
  const int ternary = operation(result.value, x.value, y.value, MPFR_RNDN);
  mpfr_subnormalize(result.value, ternary, MPFR_RNDN);
  return Store(result.value);
}

// Results in the normal range, and exact ones, come out right in MPFR's own
// wide range; only the rest need the extended range and the subnormal step.
inline ExtendedBits Apply(Operation operation, ExtendedBits a, ExtendedBits b) noexcept {
  const Number x(a);
  const Number y(b);
  Number result;
  const int ternary = operation(result.value, x.value, y.value, MPFR_RNDN);
  if (mpfr_regular_p(result.value)) {
    const mpfr_exp_t exp = mpfr_get_exp(result.value);
    if (exp >= kMinNormalExp && exp <= kMaxExp) [[likely]] {
      return Store(result.value);
    }
  } else if (ternary == 0) {
    return Store(result.value);
  }
  return ApplyAtTheEdge(operation, a, b);
}

}  // namespace

PortableExtended::PortableExtended(double value) noexcept {
  std::uint64_t d;
  std::memcpy(&d, &value, sizeof d);
  const auto sign = static_cast<std::uint16_t>(d >> 63 != 0 ? kExtendedSignBit : 0);
  const auto biased = static_cast<int>((d >> 52) & 0x7FF);
  const std::uint64_t fraction = d & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    // An infinity, or a NaN made quiet with its payload, as the x87 load does.
    bits_ = {static_cast<std::uint16_t>(sign | kExtendedExponentMask),
             fraction == 0 ? kLeadingBit : 0xC000000000000000 | (fraction << 11)};
  } else if (biased != 0) {
    bits_ = {static_cast<std::uint16_t>(sign | (biased - 1023 + kExtendedExponentBias)),
             kLeadingBit | (fraction << 11)};
  } else if (fraction == 0) {
    bits_ = {sign, 0};
  } else {
    // A subnormal double is a normal extended value.
    const int shift = std::countl_zero(fraction);
    bits_ = {static_cast<std::uint16_t>(sign | (63 - 1074 - shift + kExtendedExponentBias)),
             fraction << shift};
  }
}

PortableExtended PortableExtended::FromInteger(bool negative, std::uint64_t magnitude) noexcept {
  if (magnitude == 0) return {};
  const int shift = std::countl_zero(magnitude);
  const auto sign = static_cast<std::uint16_t>(negative ? kExtendedSignBit : 0);
  return FromBits({static_cast<std::uint16_t>(sign | (63 - shift + kExtendedExponentBias)),
                   magnitude << shift});
}

PortableExtended::operator double() const noexcept {
  const Number x(bits_);
  return mpfr_get_d(x.value, MPFR_RNDN);
}

PortableExtended operator+(PortableExtended a, PortableExtended b) noexcept {
  return PortableExtended::FromBits(Apply(mpfr_add, a.bits_, b.bits_));
}
PortableExtended operator-(PortableExtended a, PortableExtended b) noexcept {
  return PortableExtended::FromBits(Apply(mpfr_sub, a.bits_, b.bits_));
}
PortableExtended operator*(PortableExtended a, PortableExtended b) noexcept {
  return PortableExtended::FromBits(Apply(mpfr_mul, a.bits_, b.bits_));
}
PortableExtended operator/(PortableExtended a, PortableExtended b) noexcept {
  return PortableExtended::FromBits(Apply(mpfr_div, a.bits_, b.bits_));
}

bool operator==(PortableExtended a, PortableExtended b) noexcept {
  const Number x(a.bits_);
  const Number y(b.bits_);
  return mpfr_equal_p(x.value, y.value) != 0;
}

std::partial_ordering operator<=>(PortableExtended a, PortableExtended b) noexcept {
  const Number x(a.bits_);
  const Number y(b.bits_);
  if (mpfr_unordered_p(x.value, y.value) != 0) return std::partial_ordering::unordered;
  const int order = mpfr_cmp(x.value, y.value);
  return order < 0   ? std::partial_ordering::less
         : order > 0 ? std::partial_ordering::greater
                     : std::partial_ordering::equivalent;
}

std::int64_t RoundToInt64(PortableExtended x) noexcept {
  const Number n(x.Bits());
  return static_cast<std::int64_t>(mpfr_get_sj(n.value, MPFR_RNDN));
}

int BinaryExponent(PortableExtended x) noexcept {
  const ExtendedBits bits = x.Bits();
  const int biased = bits.sign_exponent & kExtendedExponentMask;
  if (biased != 0) return biased - kExtendedExponentBias;
  return 1 - kExtendedExponentBias - std::countl_zero(bits.significand);
}

void ExtendedBitsToMpfr(mpfr_ptr out, ExtendedBits bits) noexcept {
  const Number x(bits);
  mpfr_set(out, x.value, MPFR_RNDN);
}

ExtendedBits ExtendedBitsFromMpfr(mpfr_srcptr value) noexcept {
  Number result;
  int ternary = mpfr_set(result.value, value, MPFR_RNDN);
  const ExtendedRange range;
  ternary = mpfr_check_range(result.value, ternary, MPFR_RNDN);
  mpfr_subnormalize(result.value, ternary, MPFR_RNDN);
  return Store(result.value);
}

}  // namespace cecalc
