#include "calc/preheat.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/double_memo.h"
#include "calc/errors.h"
#include "calc/number_text.h"

namespace cecalc {
namespace {

// The method's range of validity. The bounds are the doubles nearest to the
// decimal limits, both inclusive; a missing lower bound is zero.
struct Limit {
  std::string_view name;
  std::string_view unit;
  std::string_view min_text;  // empty: no lower bound
  double min;
  std::string_view max_text;  // empty: no upper bound
  double max;
};

constexpr Limit kCetLimit = {"CET", "", "0.20", 0.20, "0.50", 0.50};
constexpr Limit kThicknessLimit = {"d", " mm", "10", 10, "90", 90};
constexpr Limit kHydrogenLimit = {"HD", " ml/100 g", "1", 1, "20", 20};
constexpr Limit kHeatInputLimit = {"Q", " kJ/mm", "0.5", 0.5, "4.0", 4.0};

// The compositions method B was derived from (EN 1011-2, Annex C, method B),
// in field order. Ti (at most 0.12 %) is limited too but not read here; P
// and Co are not limited, but no more below zero than the others.
struct ElementLimit {
  Limit limit;
  double TElementContents::*member;  // nullptr: Nb, then Co, passed on their own
};
constexpr std::array<ElementLimit, 12> kElementLimits = {{
    {{"C", " %", "0.05", 0.05, "0.32", 0.32}, &TElementContents::c},
    {{"Mn", " %", "0.5", 0.5, "1.9", 1.9}, &TElementContents::mn},
    {{"Si", " %", {}, 0, "0.8", 0.8}, &TElementContents::si},
    {{"Ni", " %", {}, 0, "2.5", 2.5}, &TElementContents::ni},
    {{"Cr", " %", {}, 0, "1.5", 1.5}, &TElementContents::cr},
    {{"Mo", " %", {}, 0, "0.75", 0.75}, &TElementContents::mo},
    {{"V", " %", {}, 0, "0.18", 0.18}, &TElementContents::v},
    {{"Cu", " %", {}, 0, "0.7", 0.7}, &TElementContents::cu},
    {{"B", " %", {}, 0, "0.005", 0.005}, &TElementContents::b},
    {{"Nb", " %", {}, 0, "0.06", 0.06}, nullptr},
    {{"P", " %", {}, 0, {}, 0}, &TElementContents::p},
    {{"Co", " %", {}, 0, {}, 0}, nullptr},
}};

// Whether the value lies beyond the limit: below its lower bound (zero where
// it has none: no content is below zero, a typing slip the preheat must not
// hide) or above its upper one. A NaN lies beyond none.
constexpr bool Outside(const Limit& limit, double value) noexcept {
  const double upper = limit.max_text.empty() ? std::numeric_limits<double>::infinity() : limit.max;
  return value < limit.min || value > upper;
}

// Every limit, in the order of the note: CET, the conditions, the elements.
constexpr std::size_t kLimitCount = 4 + kElementLimits.size();
constexpr std::array<Limit, kLimitCount> kLimits = [] {
  std::array<Limit, kLimitCount> limits = {kCetLimit, kThicknessLimit, kHydrogenLimit,
                                           kHeatInputLimit};
  for (std::size_t i = 0; i < kElementLimits.size(); ++i) limits[4 + i] = kElementLimits[i].limit;
  return limits;
}();

// Each limit's two parts of a note, "; C < 0.05 %" and "; C > 0.32 %"
// (with a decimal point; "< 0" for a limit without a lower bound), in slots of a fixed size, so
// that a note is put together from whole slots, each copied in one go.
constexpr std::size_t kFragmentSize = 32;
struct NoteFragment {
  char bytes[kFragmentSize];
  std::size_t size;
};
constexpr std::array<std::array<NoteFragment, 2>, kLimitCount> kNoteFragments = [] {
  std::array<std::array<NoteFragment, 2>, kLimitCount> fragments{};
  for (std::size_t i = 0; i < kLimitCount; ++i) {
    const Limit& limit = kLimits[i];
    for (std::size_t above = 0; above < 2; ++above) {
      NoteFragment& fragment = fragments[i][above];
      const std::string_view bound = above != 0               ? limit.max_text
                                     : limit.min_text.empty() ? "0"
                                                              : limit.min_text;
      for (const std::string_view part :
           {std::string_view("; "), limit.name, std::string_view(above != 0 ? " > " : " < "), bound,
            limit.unit}) {
        for (const char c : part) fragment.bytes[fragment.size++] = c;
      }
    }
  }
  return fragments;
}();
static_assert([] {
  for (const auto& pair : kNoteFragments) {
    for (const NoteFragment& fragment : pair) {
      if (fragment.size > kFragmentSize) return false;
    }
  }
  return true;
}());

// The characters of the fragments, but the decimal point.
constexpr std::array<bool, 256> kNoteCharacters = [] {
  std::array<bool, 256> found{};
  for (const auto& pair : kNoteFragments) {
    for (const NoteFragment& fragment : pair) {
      for (std::size_t i = 0; i < fragment.size; ++i) {
        if (fragment.bytes[i] != '.') found[static_cast<unsigned char>(fragment.bytes[i])] = true;
      }
    }
  }
  return found;
}();

struct Efficiency {
  std::string_view process;
  int tenths;  // k = tenths/10, the Extended value nearest to it
};

// Thermal efficiency by ISO 4063 process number, as EN 1011-1 tabulates it:
// submerged arc 1.0; manual metal arc, self-shielded flux-cored, MIG, MAG
// and the flux-cored MAG variants 0.8; TIG and plasma 0.6.
constexpr std::array<Efficiency, 9> kEfficiencies = {{
    {"121", 10},
    {"111", 8},
    {"114", 8},
    {"131", 8},
    {"135", 8},
    {"136", 8},
    {"138", 8},
    {"141", 6},
    {"15", 6},
}};

// The magnitudes below which FormatPreheatText writes a whole number's
// digits itself.
constexpr double kFastPreheatLimit = 100000;

// The digits of the whole numbers below 1,000, left-aligned, and their
// count: four bytes, copied whole.
struct SmallWhole {
  char digits[3];
  std::uint8_t size;
};
static_assert(sizeof(SmallWhole) == 4);
constexpr std::array<SmallWhole, 1000> kSmallPreheats = [] {
  std::array<SmallWhole, 1000> table{};
  for (std::size_t n = 0; n < table.size(); ++n) {
    const std::size_t size = n >= 100 ? 3 : n >= 10 ? 2 : 1;
    std::size_t rest = n;
    for (std::size_t i = size; i-- > 0;) {
      table[n].digits[i] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    table[n].size = static_cast<std::uint8_t>(size);
  }
  return table;
}();

std::string_view TrimSpaces(std::string_view text) noexcept {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

namespace {

Extended RememberedThicknessTanh(double thickness) {
  thread_local DoubleMemo<8> memo;
  return memo.Get(thickness, [](double d) { return TanhExtended(Extended(d) / 35); });
}

Extended RememberedHydrogenPower(double hydrogen) {
  thread_local DoubleMemo<8> memo;
  return memo.Get(hydrogen, [](double hd) { return PowerSevenTwentieths(hd); });
}

// The least whole number not below x, exactly, on either extended type:
// every extended value from 2^63 on is a whole number already.
#if CECALC_HAVE_X87
// On the x87 unit, the nearest whole number (frndint, in the startup mode's
// rounding to nearest) in the register, and one up where it is below x:
// exact for every finite x, as whole numbers below 2^63 and their
// successors are extended values and larger ones stay as they are; an
// infinity and a NaN stay too. Between -1 and 0 the ceiling is -0.
Extended CeilExtended(Extended x) {
  Extended nearest;
  asm("frndint" : "=t"(nearest) : "0"(x));
  const Extended ceiling = nearest < x ? nearest + 1 : nearest;
  if (ceiling == 0) return SignBit(x) ? -Extended(0) : Extended(0);
  return ceiling;
}
#else
Extended CeilExtended(Extended x) {
  if (!(Abs(x) < Extended(std::uint64_t{1} << 63))) return x;
  const std::int64_t nearest = RoundToInt64(x);
  const std::int64_t ceiling = Extended(nearest) < x ? nearest + 1 : nearest;
  // Between -1 and 0 the ceiling is -0.
  if (ceiling == 0 && SignBit(x)) return -Extended(0);
  return Extended(ceiling);
}
#endif

}  // namespace

void CheckThickness(double thickness_mm) {
  // Not above zero also catches -0; tanh(0) would give a preheat for no
  // plate at all.
  if (!(thickness_mm > 0)) throw Exception("the thickness must be above zero");
}

void CheckHydrogen(double hydrogen_ml_100g) {
  if (hydrogen_ml_100g < 0) throw Exception("the diffusible hydrogen content cannot be negative");
}

void CheckHeatInput(double heat_input_kj_mm) {
  if (!(heat_input_kj_mm > 0)) throw Exception("the heat input must be above zero");
}

PreheatTerms PreparePreheat(const WeldingConditions& conditions) {
  CheckThickness(conditions.thickness_mm);
  CheckHydrogen(conditions.hydrogen_ml_100g);
  CheckHeatInput(conditions.heat_input_kj_mm);
  // tanh(d/35), d/35 rounded to Extended first.
  return {.thickness_term = 160 * RememberedThicknessTanh(conditions.thickness_mm),
          .hydrogen_term = 62 * RememberedHydrogenPower(conditions.hydrogen_ml_100g),
          .heat_input = conditions.heat_input_kj_mm};
}

double CalcPreheat(double cet_value, const PreheatTerms& terms) {
  const Extended cet = cet_value;
  const Extended q = terms.heat_input;
  const Extended tp =
      697 * cet + terms.thickness_term + terms.hydrogen_term + (53 * cet - 32) * q - 328;
  return NarrowToDouble(CeilExtended(tp));
}

double CalcPreheat(double cet, const WeldingConditions& conditions) {
  return CalcPreheat(cet, PreparePreheat(conditions));
}

std::size_t FormatPreheatText(double preheat, char decimal_separator, char* out) noexcept {
  // A whole number of one to five digits prints as its digits, after a minus
  // sign where it is negative; a zero keeps FormatNumberText's own form.
  if (preheat > -kFastPreheatLimit && preheat < kFastPreheatLimit && preheat != 0) {
    const auto whole = static_cast<std::int32_t>(preheat);
    if (static_cast<double>(whole) == preheat) {
      char* p = out;
      if (whole < 0) *p++ = '-';
      auto magnitude = static_cast<std::uint32_t>(whole < 0 ? -whole : whole);
      // The usual preheats, below 1,000 degrees, from a table.
      if (magnitude < kSmallPreheats.size()) {
        // The count's byte lands past the digits, where out has room.
        std::memcpy(p, &kSmallPreheats[magnitude], sizeof kSmallPreheats[0]);
        return static_cast<std::size_t>(p - out) + kSmallPreheats[magnitude].size;
      }
      const std::size_t digits = magnitude >= 10000  ? 5
                                 : magnitude >= 1000 ? 4
                                 : magnitude >= 100  ? 3
                                 : magnitude >= 10   ? 2
                                                     : 1;
      for (std::size_t i = digits; i-- > 0;) {
        p[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      }
      return static_cast<std::size_t>(p - out) + digits;
    }
  }
  return FormatNumberText(preheat, decimal_separator, out);
}

std::string PreheatValidityNote(const TElementContents& contents, double nb, double co, double cet,
                                const WeldingConditions& conditions, char decimal_separator) {
  std::string note;
  WritePreheatValidityNote(note, contents, nb, co, cet, conditions, decimal_separator);
  return note;
}

void WritePreheatValidityNote(std::string& note, const TElementContents& contents, double nb,
                              double co, double cet, const WeldingConditions& conditions,
                              char decimal_separator) {
  std::array<double, kLimitCount> values = {
      cet, conditions.thickness_mm, conditions.hydrogen_ml_100g, conditions.heat_input_kj_mm};
  // Nb and Co in the order of kElementLimits.
  const std::array<double, 2> own = {nb, co};
  std::size_t next_own = 0;
  for (std::size_t i = 0; i < kElementLimits.size(); ++i) {
    const ElementLimit& element = kElementLimits[i];
    values[4 + i] = element.member != nullptr ? contents.*element.member : own[next_own++];
  }
  // Most rows lie inside every limit: the comparisons first, each a bit,
  // without a branch.
  std::uint32_t outside = 0;
  for (std::size_t i = 0; i < kLimitCount; ++i) {
    outside |= static_cast<std::uint32_t>(Outside(kLimits[i], values[i])) << i;
  }
  if (outside == 0) {
    note.clear();
    return;
  }
  char text[kLimitCount * kFragmentSize];
  char* end = text;
  for (; outside != 0; outside &= outside - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(outside));
    const NoteFragment& fragment = kNoteFragments[i][values[i] < kLimits[i].min ? 0 : 1];
    std::memcpy(end, fragment.bytes, kFragmentSize);
    end += fragment.size;
  }
  // Without the first "; ".
  note.assign(std::string_view(text + 2, static_cast<std::size_t>(end - text) - 2));
  if (decimal_separator != '.') {
    for (char& c : note) {
      if (c == '.') c = decimal_separator;
    }
  }
}

bool MayStandInPreheatNote(char c) noexcept {
  return kNoteCharacters[static_cast<unsigned char>(c)];
}

std::optional<Extended> ProcessEfficiency(std::string_view iso4063_number) noexcept {
  for (const Efficiency& entry : kEfficiencies) {
    if (entry.process == iso4063_number) return Extended(entry.tenths) / 10;
  }
  return std::nullopt;
}

double CalcHeatInput(double volts, double amps, double mm_per_s, Extended efficiency) {
  // Not above zero also catches -0; two negative values would cancel.
  if (!(volts > 0)) throw Exception("the arc voltage must be above zero");
  if (!(amps > 0)) throw Exception("the welding current must be above zero");
  if (!(mm_per_s > 0)) throw Exception("the travel speed must be above zero");
  const Extended u = volts;
  const Extended i = amps;
  const Extended v = mm_per_s;
  // J/mm to kJ/mm: an exact change of unit, so a division rather than a
  // product with a rounded 0.001.
  return NarrowToDouble(efficiency * u * i / v / 1000);
}

std::vector<std::string_view> SplitValueList(std::string_view text, char decimal_separator) {
  const char list_separator = text.find(kValueListSeparator) != std::string_view::npos
                                  ? kValueListSeparator
                                  : ArcListSeparator(decimal_separator);
  std::vector<std::string_view> values;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(list_separator, start);
    values.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return values;
}

double ReadArcHeatInput(std::string_view text, char decimal_separator) {
  const std::vector<std::string_view> values = SplitValueList(text, decimal_separator);
  if (values.size() != 4) {
    throw Exception("the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got " +
                    std::to_string(values.size()) + " in '" + std::string(text) + "'");
  }
  // A message names the value it is about: "24,,5,135" has one empty.
  constexpr std::array<std::string_view, 3> kNames = {"the voltage", "the current",
                                                      "the travel speed"};
  std::array<double, 3> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    try {
      numbers[i] = NarrowToDouble(ParseNumberText(values[i], decimal_separator));
    } catch (const Exception& error) {
      throw Exception(std::string(kNames[i]) + " (value " + std::to_string(i + 1) +
                      "): " + error.Message());
    }
  }
  const std::optional<Extended> efficiency = ProcessEfficiency(TrimSpaces(values[3]));
  if (!efficiency) {
    throw Exception("unknown welding process '" + std::string(values[3]) +
                    "'; the ISO 4063 numbers known are 111, 114, 121, 131, 135, 136, 138, 141 "
                    "and 15");
  }
  try {
    return CalcHeatInput(numbers[0], numbers[1], numbers[2], *efficiency);
  } catch (const EOverflow& error) {
    // Each value is a double, so only the quotient can overflow: a travel
    // speed near zero is the likely cause.
    std::string message =
        "the heat input from these values is beyond the double range (" + error.Message() + ")";
    if (numbers[2] < 1) message += ": the travel speed " + std::string(values[2]) + " is too small";
    throw Exception(message);
  }
}

}  // namespace cecalc
