// The minimum preheat that EN 1011-2 method B derives from the carbon
// equivalent CET (calc/carbon_equivalents.h), with the heat input it needs.
//
// The same discipline as the nine report formulas: element contents enter as
// the stored doubles, every intermediate is Extended, terms are summed left
// to right as written, each result is rounded once to double (EOverflow when
// it leaves the double range). tanh and the power are rounded correctly
// (calc/correctly_rounded.h), so the digits depend on neither the C library
// nor the processor.
//
// Decimal constants are the Extended values nearest to them, which is what
// one rounded division of their digits by a power of ten gives (0.12 is
// 12/100, 0.8 is 8/10); 0.25 and 0.75 are exact. Two are not rounded at all:
// the exponent 0.35 is the exact 7/20, and the factor 10^-3 of the heat
// input, a change of unit, is a division by 1000.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/carbon_equivalents.h"
#include "calc/correctly_rounded.h"
#include "calc/extended.h"

namespace cecalc {

struct WeldingConditions {
  double thickness_mm = 0;      // d, the plate thickness (not method A's combined thickness)
  double hydrogen_ml_100g = 0;  // HD, diffusible hydrogen of the weld metal
  double heat_input_kj_mm = 0;  // Q
};

// Tp = 697·CET + 160·tanh(d/35) + 62·HD^0.35 + (53·CET − 32)·Q − 328, in
// degrees Celsius, rounded up to a whole degree (a minimum rounded down
// would be too cold) and then stored as a double. A thickness that is not
// above zero and a negative hydrogen content are errors (Exception); values
// outside the method's range are computed as they are, see
// PreheatValidityNote.
double CalcPreheat(double cet, const WeldingConditions& conditions);

// What of the preheat depends on the welding conditions alone, for the rows
// of a run that share them: its inputs checked, 160·tanh(d/35), 62·HD^0.35
// and Q. CalcPreheat(cet, PreparePreheat(conditions)) is CalcPreheat(cet,
// conditions) bit for bit; PreparePreheat raises CalcPreheat's errors of the
// conditions.
struct PreheatTerms {
  Extended thickness_term;
  Extended hydrogen_term;
  Extended heat_input;
};
PreheatTerms PreparePreheat(const WeldingConditions& conditions);
double CalcPreheat(double cet, const PreheatTerms& terms);

// The text of a preheat, CalcPreheat's whole number: FormatNumberText's,
// the digits of the usual magnitudes (below 100,000) written directly.
// Writes into out, which must hold kFormatBufferSize bytes; returns the
// length.
std::size_t FormatPreheatText(double preheat, char decimal_separator, char* out) noexcept;

// The checks CalcPreheat makes of each input, for readers that check an
// input as they read it (Exception, the message naming the quantity): a
// thickness or heat input not above zero, a negative hydrogen content.
void CheckThickness(double thickness_mm);
void CheckHydrogen(double hydrogen_ml_100g);
void CheckHeatInput(double heat_input_kj_mm);

// What lies outside the range method B was derived from, for instance
// "CET > 0.50; d < 10 mm; Mn > 1.9 %", or empty. The limits are compared with
// the doubles nearest to them, so a value typed as the limit is inside.
// Titanium, which the method also limits, is not among the contents read.
// A content below zero is named for every element, P and Co among them,
// which have no limits; co is looked at for its sign only.
std::string PreheatValidityNote(const TElementContents& contents, double nb, double co, double cet,
                                const WeldingConditions& conditions, char decimal_separator);
// Whether a character may stand in such a note other than as its decimal
// separator: for a writer that quotes a field holding its separator.
bool MayStandInPreheatNote(char c) noexcept;
// The same into note, which it replaces: a batch's rows keep one string.
void WritePreheatValidityNote(std::string& note, const TElementContents& contents, double nb,
                              double co, double cet, const WeldingConditions& conditions,
                              char decimal_separator);

// The thermal efficiency k of a welding process by its ISO 4063 reference
// number ("121", "135", "15", ...), or nothing for a number not in the table.
std::optional<Extended> ProcessEfficiency(std::string_view iso4063_number) noexcept;

// Q = k·U·I/v·10^-3 in kJ/mm, from the arc voltage U in V, the current I in
// A and the travel speed v in mm/s. A value that is not above zero is an
// error (Exception).
double CalcHeatInput(double volts, double amps, double mm_per_s, Extended efficiency);

// Between the values of an option that takes several ("24:200:5:135"), in
// every locale: unlike "," it is no decimal separator, and unlike ";" it
// needs no quoting from the shell.
inline constexpr char kValueListSeparator = ':';

// The character that also separates such values: "," where the decimal
// separator is "." and ";" where it is ",".
inline constexpr char ArcListSeparator(char decimal_separator) noexcept {
  return decimal_separator == ',' ? ';' : ',';
}

// The values of such an option: split at ":" when the text holds one,
// otherwise at ArcListSeparator. Values are not trimmed.
std::vector<std::string_view> SplitValueList(std::string_view text, char decimal_separator);

// Reads "VOLTS:AMPS:MM_PER_S:PROCESS" (or with ArcListSeparator between the
// values) and returns the heat input. The numbers follow the field text
// rules and raise their errors, with the value named; a list of other than
// four values, an unknown process, the errors of CalcHeatInput and a heat
// input beyond the double range raise Exception.
double ReadArcHeatInput(std::string_view text, char decimal_separator);

}  // namespace cecalc
