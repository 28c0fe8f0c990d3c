#include "calc/preheat.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/report.h"
#include "calc/test_support.h"
#include "test_support/json_lines.h"

namespace cecalc {
namespace {

using test::NearestExtended;
using test::ReadJsonLines;

std::uint64_t ParseHex(const std::string& hex) { return std::stoull(hex, nullptr, 16); }

double Read(const std::string& text) { return NarrowToDouble(ParseNumberText(text, '.')); }

// extras.jsonl comes from tools/extras_reference.py, a model of the
// arithmetic in exact fractions with 90-digit tanh and powers.
TEST(ExtrasReference, WorkedCases) {
  const auto cases = ReadJsonLines(CECALC_TESTDATA_DIR "/extras.jsonl");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto fields = c.at("fields").get<std::vector<std::string>>();
    ASSERT_EQ(fields.size(), kFieldCount);
    TElementContents contents{.c = Read(fields[0]),
                              .mn = Read(fields[1]),
                              .si = Read(fields[2]),
                              .ni = Read(fields[3]),
                              .cr = Read(fields[4]),
                              .mo = Read(fields[5]),
                              .v = Read(fields[6]),
                              .cu = Read(fields[7]),
                              .b = Read(fields[8]),
                              .p = Read(fields[10])};
    const double nb = Read(fields[9]);

    const ExtraEquivalents r = CalcExtraEquivalents(contents, nb);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.cet), ParseHex(c.at("cet").get<std::string>()));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.cen), ParseHex(c.at("cen").get<std::string>()));
    EXPECT_EQ(FormatNumberText(r.cet, '.'), c.at("cet_text").get<std::string>());
    EXPECT_EQ(FormatNumberText(r.cen, '.'), c.at("cen_text").get<std::string>());
    if (c.count("preheat") == 0) continue;

    WeldingConditions conditions{.thickness_mm = Read(c.at("thickness").get<std::string>()),
                                 .hydrogen_ml_100g = Read(c.at("hydrogen").get<std::string>())};
    if (c.count("arc") != 0) {
      conditions.heat_input_kj_mm = ReadArcHeatInput(c.at("arc").get<std::string>(), '.');
      EXPECT_EQ(std::bit_cast<std::uint64_t>(conditions.heat_input_kj_mm),
                ParseHex(c.at("heat_input_bits").get<std::string>()));
    } else {
      conditions.heat_input_kj_mm = Read(c.at("heat_input").get<std::string>());
    }
    const double preheat = CalcPreheat(r.cet, conditions);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(preheat), ParseHex(c.at("preheat").get<std::string>()));
    EXPECT_EQ(FormatNumberText(preheat, '.'), c.at("preheat_text").get<std::string>());
    EXPECT_EQ(PreheatValidityNote(contents, nb, Read(fields[11]), r.cet, conditions, '.'),
              c.at("note").get<std::string>());
  }
}

TEST(YuriokaFactor, IsThreeQuartersAtTheNearestExtendedToTheTurningPoint) {
  // The pivot is the extended value nearest to 0.12, as the factor's must
  // be; the double 0.12 lies beside it, so A(0.12) is not quite 0.75.
  const Extended three_quarters = 0.75;
  EXPECT_EQ(YuriokaFactor(NearestExtended("0.12")), three_quarters);
  EXPECT_NE(YuriokaFactor(0.12), three_quarters);
  EXPECT_LT(YuriokaFactor(0.12 - 1e-9), three_quarters);
  EXPECT_GT(YuriokaFactor(0.12 + 1e-9), three_quarters);
  // Far from the pivot tanh is ±1 to the last bit.
  EXPECT_EQ(YuriokaFactor(-10), Extended(0.5));
  EXPECT_EQ(YuriokaFactor(10), Extended(1));
}

TEST(CorrectlyRoundedFunctions, ExactAndSymmetricCases) {
  EXPECT_EQ(TanhExtended(0), Extended(0));
  EXPECT_TRUE(SignBit(TanhExtended(Extended(-0.0))));
  for (const Extended x : {NearestExtended("1e-300"), NearestExtended("0.3"),
                           NearestExtended("0.5714285714285714"), Extended(2), Extended(40)}) {
    SCOPED_TRACE(static_cast<double>(x));
    EXPECT_EQ(TanhExtended(-x), -TanhExtended(x));
  }
  // Tiny arguments: tanh x = x − x³/3 + ..., which rounds to x.
  EXPECT_EQ(TanhExtended(0x1p-40), Extended(0x1p-40));
  // x^(7/20) is exact where x is a twentieth power of a power of two.
  EXPECT_EQ(PowerSevenTwentieths(0), Extended(0));
  EXPECT_EQ(PowerSevenTwentieths(1), Extended(1));
  EXPECT_EQ(PowerSevenTwentieths(0x1p20), Extended(128));
  EXPECT_EQ(PowerSevenTwentieths(0x1p-40), Extended(0x1p-14));
  // The largest double: (2^1024 − 2^971)^0.35 stays finite.
  EXPECT_TRUE(IsFinite(PowerSevenTwentieths(DBL_MAX)));
}

TEST(Extras, ResultsBeyondTheDoubleRangeOverflow) {
  // CET alone: C + Ni/40 leaves the range.
  EXPECT_THAT([&] { (void)CalcExtraEquivalents({.c = DBL_MAX, .ni = DBL_MAX}, 0); },
              test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  // CET stays small (no B in it); CEN's 5·B does not.
  EXPECT_THAT([&] { (void)CalcExtraEquivalents({.c = 0.1, .b = 1e308}, 0); },
              test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  // Nb enters CEN.
  EXPECT_THROW(CalcExtraEquivalents({.c = DBL_MAX}, DBL_MAX), EOverflow);
  EXPECT_NO_THROW(CalcExtraEquivalents({.c = 0.1}, DBL_MAX));
  // (53·CET − 32)·Q beyond the range; every intermediate is still finite.
  EXPECT_THAT(
      [&] {
        (void)CalcPreheat(0.3,
                          {.thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1e308});
      },
      test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  EXPECT_THAT(
      [&] {
        (void)CalcPreheat(DBL_MAX,
                          {.thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1});
      },
      test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  EXPECT_THAT([&] { (void)CalcHeatInput(1e200, 1e200, 1, 1); },
              test::ThrowsWithMessage<EOverflow>("Floating point overflow"));
  // The smallest travel speed gives a quotient far beyond the double range.
  EXPECT_THROW(CalcHeatInput(24, 200, 0x1p-1074, 1), EOverflow);
}

TEST(Extras, InputsThatHaveNoPreheat) {
  struct Case {
    const char* name;
    WeldingConditions conditions;
    const char* message;
  };
  const Case kCases[] = {
      {"zero thickness",
       {.thickness_mm = 0, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1},
       "the thickness must be above zero"},
      {"negative zero thickness",
       {.thickness_mm = -0.0, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1},
       "the thickness must be above zero"},
      {"negative thickness",
       {.thickness_mm = -20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1},
       "the thickness must be above zero"},
      // HD^0.35 has no real value below zero.
      {"negative hydrogen",
       {.thickness_mm = 20, .hydrogen_ml_100g = -1, .heat_input_kj_mm = 1},
       "the diffusible hydrogen content cannot be negative"},
      // A heat input of zero or below is no welding, and its sign would
      // turn the term's sign round.
      {"zero heat input",
       {.thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 0},
       "the heat input must be above zero"},
      {"negative zero heat input",
       {.thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = -0.0},
       "the heat input must be above zero"},
      {"negative heat input",
       {.thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = -1},
       "the heat input must be above zero"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    EXPECT_THAT([&] { (void)CalcPreheat(0.3, tc.conditions); },
                test::ThrowsWithMessage<Exception>(tc.message));
  }
  // Negative zero hydrogen is zero.
  EXPECT_NO_THROW(
      CalcPreheat(0.3, {.thickness_mm = 20, .hydrogen_ml_100g = -0.0, .heat_input_kj_mm = 1}));
}

TEST(Extras, PreheatIsRoundedUp) {
  // Raising CET by a tiny step moves the exact value a tiny bit above the
  // same whole degree; it must never come out one degree lower.
  const WeldingConditions conditions{
      .thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1};
  double previous = CalcPreheat(0.25, conditions);
  for (double cet = 0.25; cet < 0.26; cet += 0.0001) {
    const double preheat = CalcPreheat(cet, conditions);
    EXPECT_EQ(preheat, std::ceil(preheat)) << cet;
    EXPECT_GE(preheat, previous) << cet;
    previous = preheat;
  }
}

// The rounding up on its own: with CET = 0 and a heat input of 0 the terms
// are T - 328, for a thickness term T that gives the value wanted.
TEST(Extras, PreheatIsTheCeilingOfTheExactSum) {
  struct Case {
    Extended above_328;  // T - 328
    double preheat;
  };
  // Above the unit of 331 and of 325 (2^-55).
  const Extended tiny = Extended(1) / Extended(std::uint64_t{1} << 50);
  const Case cases[] = {
      {Extended(3) / 10, 1},
      {Extended(1) / 2, 1},
      {Extended(5) / 2, 3},
      {Extended(3), 3},
      {3 + tiny, 4},
      {Extended(-1), -1},
      {Extended(-3) / 2, -1},
      {Extended(-5) / 2, -2},
      {-3 - tiny, -3},
      {Extended(123456789), 123456789},
      {Extended(1e30), 1e30},
      {Extended(-1e30), -1e30},
      {Extended(4503599627370497) + Extended(1) / 2, 4503599627370498},
  };
  for (const Case& c : cases) {
    const PreheatTerms terms{
        .thickness_term = c.above_328 + 328, .hydrogen_term = 0, .heat_input = 0};
    EXPECT_EQ(CalcPreheat(0, terms), c.preheat) << static_cast<double>(c.above_328);
  }
  // Between -1 and 0 the ceiling is -0; 0 stays +0.
  for (const Extended above_328 : {Extended(-3) / 10, Extended(-1) / 2, Extended(-7) / 10}) {
    const double preheat = CalcPreheat(0, PreheatTerms{above_328 + 328, 0, 0});
    EXPECT_EQ(preheat, 0);
    EXPECT_TRUE(std::signbit(preheat)) << static_cast<double>(above_328);
  }
  const double zero = CalcPreheat(0, PreheatTerms{Extended(328), 0, 0});
  EXPECT_EQ(zero, 0);
  EXPECT_FALSE(std::signbit(zero));
}

// The direct digits of a whole preheat are FormatNumberText's text for every
// whole number they serve, and the values around them keep its own.
TEST(Extras, PreheatTextIsTheNumberText) {
  const auto same_text = [](double preheat, char decimal_separator) {
    char expected[kFormatBufferSize];
    char got[kFormatBufferSize];
    const std::string_view want(expected, FormatNumberText(preheat, decimal_separator, expected));
    const std::string_view have(got, FormatPreheatText(preheat, decimal_separator, got));
    EXPECT_EQ(have, want) << preheat;
    return have == want;
  };
  for (int whole = -100000; whole <= 100000; ++whole) {
    ASSERT_TRUE(same_text(whole, '.'));
  }
  const double others[] = {0.0,  -0.0,  0.5,    -0.5,      99999.5,  -99999.5,  1e15, -1e15,
                           1e16, 2.5e9, -2.5e9, 0x1p-1074, INFINITY, -INFINITY, NAN};
  for (const double preheat : others) {
    same_text(preheat, '.');
    same_text(preheat, ',');
  }
}

TEST(HeatInput, ProcessTable) {
  struct Case {
    const char* process;
    const char* efficiency;  // decimal; k is the extended value nearest to it
  };
  const Case kCases[] = {
      {"121", "1.0"}, {"111", "0.8"}, {"114", "0.8"}, {"131", "0.8"}, {"135", "0.8"},
      {"136", "0.8"}, {"138", "0.8"}, {"141", "0.6"}, {"15", "0.6"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.process);
    const std::optional<Extended> k = ProcessEfficiency(tc.process);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(*k, NearestExtended(tc.efficiency));
  }
  for (const char* unknown : {"", "12", "1350", "13", "0135", "135a", " 135"}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(ProcessEfficiency(unknown).has_value());
  }
}

TEST(HeatInput, ArcTexts) {
  // 0.8 · 24 · 200 / 5 / 1000 = 0.768 kJ/mm.
  const double mag = CalcHeatInput(24, 200, 5, NearestExtended("0.8"));
  EXPECT_EQ(ReadArcHeatInput("24,200,5,135", '.'), mag);
  EXPECT_EQ(ReadArcHeatInput(" 24 , 200 ,5, 135 ", '.'), mag);
  EXPECT_EQ(FormatNumberText(mag, '.'), "0.768");
  // With a decimal comma the values are separated by semicolons.
  EXPECT_EQ(ReadArcHeatInput("24,0;200;5;135", ','), mag);
  EXPECT_EQ(FormatNumberText(ReadArcHeatInput("24,5;200;5;135", ','), ','), "0,784");
  // Colons need no quoting from the shell, in every locale.
  EXPECT_EQ(ReadArcHeatInput("24:200:5:135", '.'), mag);
  EXPECT_EQ(ReadArcHeatInput("24,0:200:5:135", ','), mag);
  EXPECT_EQ(FormatNumberText(ReadArcHeatInput("24,5:200:5:135", ','), ','), "0,784");
  EXPECT_EQ(FormatNumberText(ReadArcHeatInput("24.5:200:5:135", '.'), '.'), "0.784");

  struct Case {
    const char* text;
    char separator;
    const char* message;
  };
  const Case kCases[] = {
      {"24,200,5", '.',
       "the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 3 in "
       "'24,200,5'"},
      {"24,200,5,135,1", '.',
       "the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 5 in '24,200,5,135,1'"},
      {"", '.', "the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 1 in ''"},
      {"24,5,200,5,135", ',',
       "the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 1 in '24,5,200,5,135'"},
      {"24:200,5,135", '.',
       "the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 2 in '24:200,5,135'"},
      {"24,200,5,999", '.',
       "unknown welding process '999'; the ISO 4063 numbers known are 111, 114, 121, 131, 135, "
       "136, 138, 141 and 15"},
      {"24,200,5,", '.',
       "unknown welding process ''; the ISO 4063 numbers known are 111, 114, 121, 131, 135, "
       "136, 138, 141 and 15"},
      {"24V,200,5,135", '.', "the voltage (value 1): '24V' is not a valid floating point value"},
      {"24,,5,135", '.', "the current (value 2): '' is not a valid floating point value"},
      {"24:200::135", '.', "the travel speed (value 3): '' is not a valid floating point value"},
      {"24.5,200,5,135", ',',
       "the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 1 in "
       "'24.5,200,5,135'"},
      {"24.5;200;5;135", ',', "the voltage (value 1): '24.5' is not a valid floating point value"},
      {"24,200,0,135", '.', "the travel speed must be above zero"},
      {"24,200,-0,135", '.', "the travel speed must be above zero"},
      {"24,200,-5,135", '.', "the travel speed must be above zero"},
      // Two signs would cancel into a plausible heat input.
      {"-24,-200,5,135", '.', "the arc voltage must be above zero"},
      {"0,200,5,135", '.', "the arc voltage must be above zero"},
      {"24,-0,5,135", '.', "the welding current must be above zero"},
      {"24,-200,5,135", '.', "the welding current must be above zero"},
      {"24,200,5e-324,135", '.',
       "the heat input from these values is beyond the double range (Floating point overflow): "
       "the travel speed 5e-324 is too small"},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.text);
    EXPECT_THAT([&] { (void)ReadArcHeatInput(tc.text, tc.separator); },
                test::ThrowsWithMessage<Exception>(tc.message));
  }
  EXPECT_THAT([&] { (void)ReadArcHeatInput("1E400,200,5,135", '.'); },
              test::ThrowsWithMessage<Exception>("the voltage (value 1): Floating point overflow"));
}

TEST(PreheatValidityNote, WritesLimitsWithTheDecimalSeparator) {
  const TElementContents contents{.c = 0.17, .mn = 1.45};
  const WeldingConditions inside{.thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1};
  EXPECT_EQ(PreheatValidityNote(contents, 0, 0, 0.3, inside, ','), "");
  const WeldingConditions outside{
      .thickness_mm = 5, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 4.5};
  EXPECT_EQ(PreheatValidityNote(contents, 0.1, 0, 0.1, outside, ','),
            "CET < 0,20; d < 10 mm; Q > 4,0 kJ/mm; Nb > 0,06 %");
  // The bounds are the doubles nearest to the limits: the next double past
  // one is outside.
  EXPECT_EQ(PreheatValidityNote(contents, 0, 0, std::nextafter(0.5, 1.0), inside, '.'),
            "CET > 0.50");
  EXPECT_EQ(PreheatValidityNote(contents, 0, 0, 0.5, inside, '.'), "");
}

// Every limit on either side at once, every character of the note but its
// decimal separator among those MayStandInPreheatNote names, and the usual
// field separators not.
TEST(PreheatValidityNote, CharactersAreThoseNamed) {
  const WeldingConditions below{
      .thickness_mm = 1, .hydrogen_ml_100g = 0.5, .heat_input_kj_mm = 0.1};
  const WeldingConditions above{.thickness_mm = 100, .hydrogen_ml_100g = 30, .heat_input_kj_mm = 9};
  const TElementContents low{.c = -1,
                             .mn = -1,
                             .si = -1,
                             .ni = -1,
                             .cr = -1,
                             .mo = -1,
                             .v = -1,
                             .cu = -1,
                             .b = -1,
                             .p = -1};
  const TElementContents high{
      .c = 9, .mn = 9, .si = 9, .ni = 9, .cr = 9, .mo = 9, .v = 9, .cu = 9, .b = 9, .p = 9};
  for (const char decimal_separator : {'.', ','}) {
    const std::string notes[] = {PreheatValidityNote(low, -1, -1, 0.1, below, decimal_separator),
                                 PreheatValidityNote(high, 9, 9, 0.9, above, decimal_separator)};
    EXPECT_THAT(notes[0], testing::StartsWith("CET < 0"));
    EXPECT_THAT(notes[0], testing::EndsWith("; P < 0 %; Co < 0 %"));
    EXPECT_THAT(notes[1],
                testing::EndsWith("; Nb > 0" + std::string(1, decimal_separator) + "06 %"));
    for (const std::string& note : notes) {
      for (const char c : note) {
        EXPECT_TRUE(c == decimal_separator || MayStandInPreheatNote(c)) << c << " in " << note;
      }
    }
  }
  for (const char c : {',', '\t', '|', '"', '\r', '\n', '.'})
    EXPECT_FALSE(MayStandInPreheatNote(c));
  for (const char c : {';', ' ', '<', '>', '%', '/', 'm', '0'})
    EXPECT_TRUE(MayStandInPreheatNote(c));
}

TEST(PreheatValidityNote, NamesNegativeContentsOfElementsWithoutALowerBound) {
  const TElementContents base{.c = 0.17, .mn = 1.45};
  const WeldingConditions inside{.thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1};
  struct Case {
    double TElementContents::*member;  // nullptr: Nb, or Co where co
    const char* note;
    bool co = false;
  };
  // P and Co, which the method does not limit, are no more below zero than
  // the others.
  const Case kCases[] = {
      {&TElementContents::si, "Si < 0 %"}, {&TElementContents::ni, "Ni < 0 %"},
      {&TElementContents::cr, "Cr < 0 %"}, {&TElementContents::mo, "Mo < 0 %"},
      {&TElementContents::v, "V < 0 %"},   {&TElementContents::cu, "Cu < 0 %"},
      {&TElementContents::b, "B < 0 %"},   {nullptr, "Nb < 0 %"},
      {&TElementContents::p, "P < 0 %"},   {nullptr, "Co < 0 %", true},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.note);
    TElementContents contents = base;
    double nb = 0;
    double co = 0;
    double& content = tc.member != nullptr ? contents.*tc.member : tc.co ? co : nb;
    content = -2;
    EXPECT_EQ(PreheatValidityNote(contents, nb, co, 0.3, inside, ','), tc.note);
    // Zero, of either sign, is inside.
    content = -0.0;
    EXPECT_EQ(PreheatValidityNote(contents, nb, co, 0.3, inside, ','), "");
  }
  // Above zero P and Co have no bound.
  EXPECT_EQ(PreheatValidityNote({.c = 0.17, .mn = 1.45, .p = 50}, 0, 1e300, 0.3, inside, '.'), "");
  // In field order, after the limited elements.
  EXPECT_EQ(PreheatValidityNote({.c = 0.17, .mn = 1.45, .p = -1}, 0.1, -1, 0.3, inside, '.'),
            "Nb > 0.06 %; P < 0 %; Co < 0 %");
}

}  // namespace
}  // namespace cecalc
