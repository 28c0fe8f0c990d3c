// A small per-thread memory of a pure function of one double, for the
// correctly rounded functions, which cost more than a whole report: the
// contents of a certificate file, the thicknesses and hydrogen levels repeat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "calc/extended.h"
#include "calc/portability.h"

namespace cecalc {

// Remembers the last results of a function of one double (one each of 2^kIndexBits
// slots). The function is pure, so a remembered result is the computed one.
template <unsigned kIndexBits>
class DoubleMemo {
 public:
  template <typename Compute>
  Extended Get(double argument, Compute compute) {
    if (!keys_) {
      keys_ = std::make_unique<std::uint64_t[]>(kSize);
      values_ = std::make_unique<Extended[]>(kSize);
      for (std::size_t i = 0; i < kSize; ++i) keys_[i] = kEmpty;
    }
    const std::uint64_t key = BitCast<std::uint64_t>(argument);
    const std::size_t slot =
        static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kIndexBits));
    if (keys_[slot] != key) {
      values_[slot] = compute(argument);
      keys_[slot] = key;
    }
    return values_[slot];
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << kIndexBits;
  // A NaN pattern: no argument is ever a NaN.
  static constexpr std::uint64_t kEmpty = 0x7FF8DEADBEEF0001ULL;
  std::unique_ptr<std::uint64_t[]> keys_;
  std::unique_ptr<Extended[]> values_;
};

// Remembers a function of one content (a double) whose results lie in
// [1/2, 1), for many arguments: A(C) of the carbon contents of a whole file.
// A content typed with up to four decimals below 2^kHotBits units of 10^-4
// has a slot of its own among the first 2^kHotBits, which a run with few
// different contents keeps in the cache; one with five decimals takes the
// slot of its value in units of 10^-5 modulo 2^kColdBits among the rest, so
// no two such contents below 2^kColdBits units share one; other arguments
// take a hash of their bits there. A slot holds the argument's bits and the
// result's significand (16 bytes); the table is taken zeroed from the
// system, so only the slots a run reaches take memory. A result outside
// [1/2, 1) is computed every time.
template <unsigned kHotBits, unsigned kColdBits>
class ContentMemo {
 public:
  template <typename Compute>
  Extended Get(double argument, Compute compute) {
    if (!slots_) [[unlikely]] {
      // calloc: pages the system hands out zeroed are not written here.
      slots_.reset(static_cast<Slot*>(std::calloc(kSize, sizeof(Slot))));
      if (!slots_) throw std::bad_alloc();
    }
    const std::uint64_t key = BitCast<std::uint64_t>(argument);
    Slot& slot = slots_[SlotOf(argument, key)];
    // A zero significand marks an empty slot: every result kept has its
    // leading bit set.
    if (slot.key == key && slot.significand != 0) {
#if CECALC_HAVE_X87
      // significand * 2^-64, both steps exact, in the registers: the ten
      // bytes put together in memory and loaded whole would wait for both
      // stores to land.
      return static_cast<Extended>(slot.significand) * 0x1p-64L;
#else
      return ExtendedFromBits({kHalfToOneExponent, slot.significand});
#endif
    }
    const Extended value = compute(argument);
    const ExtendedBits bits = ExtendedToBits(value);
    if (bits.sign_exponent == kHalfToOneExponent) {
      slot.key = key;
      slot.significand = bits.significand;
    }
    return value;
  }

  // The slot an argument takes, for the tests.
  static std::size_t SlotOf(double argument, std::uint64_t key) noexcept {
    const double units = argument * 100000;
    if (units >= 0 && units < 0x1p31) {
      // The nearest whole number of units, but for the halves, which no
      // content with five decimals is and which only choose a slot.
      const auto whole =
          static_cast<std::uint32_t>(units + 0.5);  // NOLINT(bugprone-incorrect-roundings)
      const std::uint32_t tens = whole / 10;
      if (tens * 10 == whole && tens < kHot) return tens;
      return kHot + (whole & (kCold - 1));
    }
    return kHot + static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kColdBits));
  }
  static constexpr std::size_t kHot = std::size_t{1} << kHotBits;
  static constexpr std::size_t kCold = std::size_t{1} << kColdBits;
  static constexpr std::size_t kSize = kHot + kCold;

 private:
  // The sign and biased exponent of the values in [1/2, 1).
  static constexpr std::uint16_t kHalfToOneExponent = kExtendedExponentBias - 1;
  struct Slot {
    std::uint64_t key;
    std::uint64_t significand;
  };
  struct Free {
    void operator()(Slot* slots) const noexcept { std::free(slots); }
  };
  std::unique_ptr<Slot[], Free> slots_;
};

}  // namespace cecalc
