// The process-wide decimal separator of the front ends, and its reading from
// the user's locale. The core takes the separator as a parameter; the window
// and the command-line program keep this one value, read it at start-up and
// (the window) again when the desktop says the regional settings changed.
#pragma once

namespace cecalc {

// The process-wide decimal separator, "." until ReadRegionalSettings says
// otherwise.
char DecimalSeparator() noexcept;
void SetDecimalSeparator(char separator) noexcept;

// Sets the decimal separator from the user's locale (LC_ALL, LC_NUMERIC,
// LANG): its radix character when that is exactly one byte, "." otherwise,
// also when the locale is not installed. The process's global C locale is
// left alone.
void ReadRegionalSettings();

// The radix rule on its own: the separator a locale's radix text gives.
char DecimalSeparatorFromRadix(const char* radix) noexcept;

}  // namespace cecalc
