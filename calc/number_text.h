// Conversions between number texts and extended values. The decimal
// separator is always the caller's: the core keeps none of its own.
//
// What they do not do: no digit grouping, no hexadecimal, no written
// infinity or NaN, no locale other than the one separator byte, and no
// correct rounding. The results are those of a fixed sequence of rounded
// extended operations, reproduced to the last bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "calc/extended.h"

namespace cecalc {

// Reads a text as a number: leading spaces, an optional sign, digits with at
// most one decimal separator, an optional exponent ("E"/"e", optional sign,
// digits read while the value is below 500), trailing spaces. Any other text,
// or a value beyond the extended range, raises EConvertError with
// "'<text>' is not a valid floating point value", the text verbatim.
Extended ParseNumberText(std::string_view text, char decimal_separator);

// The same reading for a caller that takes errors as values (a browser page,
// a binding): the value, or the message ParseNumberText would raise, word for
// word. Raises nothing but std::bad_alloc.
struct NumberTextResult {
  bool ok = false;
  Extended value = 0;
  std::string error;  // empty when ok
};
NumberTextResult ReadNumberText(std::string_view text, char decimal_separator);

// NarrowToDouble(ParseNumberText(text, decimal_separator)), with the errors
// of both, in that order; the usual texts (up to 19 digits, no positive
// power of ten) are worked out in integers, to the same bits.
double ParseNumberTextAsDouble(std::string_view text, char decimal_separator);

// Whether the bytes after a text may be read: texts in a buffer followed by
// kNumberTextReadAhead bytes that belong to it and are set (their values do
// not matter) may say so, and short texts are then read eight bytes at a
// time.
inline constexpr std::size_t kNumberTextReadAhead = 16;
enum class TextPadding : unsigned char { kNone, kReadAhead };
double ParseNumberTextAsDouble(std::string_view text, char decimal_separator, TextPadding padding);

// Raises what ParseNumberText raises for the text, and computes only what
// deciding that needs.
void CheckNumberText(std::string_view text, char decimal_separator,
                     TextPadding padding = TextPadding::kNone);

// Rounds to the nearest double (ties to even), as storing a conversion result
// in a double does. Raises EOverflow when the rounded magnitude exceeds the
// largest double; tiny values become subnormal or zero without an error.
inline double NarrowToDouble(Extended value);

// Writes a value in general format with 15 significant digits: fixed
// notation for rounded magnitudes in [0.0001, 10^15), otherwise d.dddE<exp>.
// The digits come from the value's 18-digit form rounded half up at the 16th.
inline constexpr std::size_t kFormatBufferSize = 32;
// Writes into out, which must hold kFormatBufferSize bytes (bytes past the
// returned length may be overwritten), with no terminating zero; returns the
// length.
std::size_t FormatNumberText(Extended value, char decimal_separator, char* out) noexcept;
std::string FormatNumberText(Extended value, char decimal_separator);
// The same for a double, the type of every result: the same text, the same
// rounded steps, done in integers (widening a double is exact).
std::size_t FormatNumberText(double value, char decimal_separator, char* out) noexcept;
std::string FormatNumberText(double value, char decimal_separator);

// Which side of a value its printed form may not fall on: the ends of a
// range print what lies inside it.
enum class Bound : unsigned char {
  kLower,  // the text, read back, is not below the value
  kUpper,  // the text, read back, is not above the value
};

// FormatNumberText of a double that is a bound: its text as FormatNumberText
// writes it where that text, read back (ParseNumberText, then stored as a
// double), lies on the bound's side of the value; otherwise the text one
// unit in its last printed digit further out, which does. Beyond the double
// range's ends, where no such text reads back, FormatNumberText's.
std::string FormatBoundText(double value, char decimal_separator, Bound bound);

[[noreturn]] void ThrowOverflow();

inline double NarrowToDouble(Extended value) {
  const double narrowed = static_cast<double>(value);
  if (std::isinf(narrowed) && !IsInf(value)) [[unlikely]]
    ThrowOverflow();
  return narrowed;
}

}  // namespace cecalc
