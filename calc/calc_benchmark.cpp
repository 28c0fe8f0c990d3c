// Speed of the two conversions against their C library counterparts, and of
// the whole Calculate command.
//
//   bash tools/bench.sh
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "calc/carbon_equivalents.h"
#include "calc/cooling_time.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "calc/preheat.h"
#include "calc/report.h"

namespace {

// Contents as an engineer types them: the usual ranges of structural and
// low-alloy steels, two to five decimals.
struct Range {
  double low, high;
};
constexpr std::array<Range, cecalc::kFieldCount> kRanges = {{
    {0.05, 0.60},
    {0.30, 1.80},
    {0.10, 0.60},
    {0.0, 3.5},
    {0.0, 2.0},
    {0.0, 1.0},
    {0.0, 0.15},
    {0.0, 0.50},
    {0.0, 0.005},
    {0.0, 0.06},
    {0.005, 0.035},
    {0.0, 0.02},
}};

std::vector<std::array<std::string, cecalc::kFieldCount>> Compositions(std::size_t count) {
  std::mt19937_64 random(20261216);
  std::vector<std::array<std::string, cecalc::kFieldCount>> rows(count);
  for (auto& row : rows) {
    for (std::size_t f = 0; f < cecalc::kFieldCount; ++f) {
      const double value =
          std::uniform_real_distribution<double>(kRanges[f].low, kRanges[f].high)(random);
      const int decimals = std::uniform_int_distribution<int>(2, 5)(random);
      char text[32];
      std::snprintf(text, sizeof text, "%.*f", decimals, value);
      row[f] = text;
    }
  }
  return rows;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (const auto& row : Compositions(256)) all.insert(all.end(), row.begin(), row.end());
    return all;
  }();
  return texts;
}

// Results as the report prints them: quotients of the formulas.
const std::vector<cecalc::Extended>& Values() {
  static const std::vector<cecalc::Extended> values = [] {
    std::vector<cecalc::Extended> all;
    for (const auto& row : Compositions(300)) {
      cecalc::FieldTexts texts;
      for (std::size_t f = 0; f < cecalc::kFieldCount; ++f) texts[f] = row[f];
      for (double v : cecalc::ReportLineValues(
               cecalc::CalcCarbonEquivalents(cecalc::ReadElementContents(texts, '.')))) {
        all.push_back(v);
      }
    }
    return all;
  }();
  return values;
}

void BM_ParseNumberText(benchmark::State& state) {
  const auto& texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::ParseNumberText(texts[i], '.'));
    i = i + 1 == texts.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_ParseNumberText);

// The batch's reading of a field: a short text followed by the bytes it may
// read ahead, straight to the stored double.
void BM_ParseNumberTextAsDouble(benchmark::State& state) {
  const auto& texts = Texts();
  constexpr std::size_t kStride = 32;
  std::vector<char> padded(texts.size() * kStride + cecalc::kNumberTextReadAhead, '\0');
  std::vector<std::string_view> fields;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    char* const place = padded.data() + t * kStride;
    texts[t].copy(place, texts[t].size());
    fields.emplace_back(place, texts[t].size());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        cecalc::ParseNumberTextAsDouble(fields[i], '.', cecalc::TextPadding::kReadAhead));
    i = i + 1 == fields.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_ParseNumberTextAsDouble);

#if !CECALC_PORTABLE_EXTENDED
// The C library's conversions work on long double, which is the extended
// type only on the x87 unit.
void BM_strtold(benchmark::State& state) {
  const auto& texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtold(texts[i].c_str(), nullptr));
    i = i + 1 == texts.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_strtold);
#endif

void BM_FormatNumberText(benchmark::State& state) {
  const auto& values = Values();
  char buffer[cecalc::kFormatBufferSize];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::FormatNumberText(values[i], '.', buffer));
    benchmark::ClobberMemory();
    i = i + 1 == values.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_FormatNumberText);

#if !CECALC_PORTABLE_EXTENDED
void BM_snprintf_Lg15(benchmark::State& state) {
  const auto& values = Values();
  char buffer[cecalc::kFormatBufferSize];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15Lg", values[i]));
    benchmark::ClobberMemory();
    i = i + 1 == values.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_snprintf_Lg15);
#endif

// The single operations the formulas are made of, on both implementations
// of the extended format (long double only where it is the x87 format).
template <typename T>
void BM_Operation(benchmark::State& state) {
  std::vector<T> operands;
  for (const cecalc::Extended& v : Values()) {
    operands.push_back(T::FromBits(cecalc::ExtendedToBits(v)));
  }
  const auto op = state.range(0);
  std::size_t i = 0;
  for (auto _ : state) {
    const T a = operands[i];
    const T b = operands[i + 1 == operands.size() ? 0 : i + 1];
    benchmark::DoNotOptimize(op == 0 ? a + b : op == 1 ? a * b : a / b);
    i = i + 1 == operands.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_Operation<cecalc::PortableExtended>)->ArgName("add0_mul1_div2")->DenseRange(0, 2);
#if !CECALC_PORTABLE_EXTENDED
struct X87 {
  long double value;
  static X87 FromBits(cecalc::ExtendedBits bits) { return {cecalc::ExtendedFromBits(bits)}; }
  friend X87 operator+(X87 a, X87 b) { return {a.value + b.value}; }
  friend X87 operator*(X87 a, X87 b) { return {a.value * b.value}; }
  friend X87 operator/(X87 a, X87 b) { return {a.value / b.value}; }
};
BENCHMARK(BM_Operation<X87>)->ArgName("add0_mul1_div2")->DenseRange(0, 2);
#endif

void BM_CalculateCommand(benchmark::State& state) {
  const auto rows = Compositions(256);
  std::vector<cecalc::FieldTexts> inputs(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t f = 0; f < cecalc::kFieldCount; ++f) inputs[r][f] = rows[r][f];
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::CalculateCommand(inputs[i], '.'));
    i = i + 1 == inputs.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculateCommand);

// One correctly rounded tanh, as a composition with a new carbon content
// costs it.
void BM_TanhExtended(benchmark::State& state) {
  long double x = -0.5L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::TanhExtended(x));
    x = x < 0.5L ? x + 0.001L : -0.5L;
  }
}
BENCHMARK(BM_TanhExtended);

// The nine formulas of one composition, as the batch mode computes them
// for each row (about one content in four is "0.00" here); with the argument
// 1, every operation on Extended whatever the contents.
void BM_CalcCarbonEquivalents(benchmark::State& state) {
  const bool on_extended = state.range(0) != 0;
  const auto rows = Compositions(256);
  std::vector<cecalc::TElementContents> contents(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    cecalc::FieldTexts texts;
    for (std::size_t f = 0; f < cecalc::kFieldCount; ++f) texts[f] = rows[r][f];
    contents[r] = cecalc::ReadElementContents(texts, '.');
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(on_extended ? cecalc::CalcCarbonEquivalentsOnExtended(contents[i])
                                         : cecalc::CalcCarbonEquivalents(contents[i]));
    i = i + 1 == contents.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcCarbonEquivalents)->ArgName("on_extended")->DenseRange(0, 1);

// CET and CEN of one composition: the cost the batch mode's extra columns
// add to a row once A(C) of its carbon content is remembered.
void BM_CalcExtraEquivalents(benchmark::State& state) {
  const auto rows = Compositions(256);
  std::vector<cecalc::TElementContents> contents(rows.size());
  std::vector<double> nb(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    cecalc::FieldTexts texts;
    for (std::size_t f = 0; f < cecalc::kFieldCount; ++f) texts[f] = rows[r][f];
    contents[r] = cecalc::ReadElementContents(texts, '.');
    nb[r] = static_cast<double>(cecalc::ParseNumberText(rows[r][9], '.'));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::CalcExtraEquivalents(contents[i], nb[i]));
    i = i + 1 == contents.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcExtraEquivalents);

void BM_CalcPreheat(benchmark::State& state) {
  const cecalc::WeldingConditions conditions{
      .thickness_mm = 20, .hydrogen_ml_100g = 5, .heat_input_kj_mm = 1};
  double cet = 0.3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::CalcPreheat(cet, conditions));
    cet = cet < 0.5 ? cet + 0.001 : 0.3;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcPreheat);

// t8/5 of a butt weld on 20 mm plate, the heat input stepping through both
// heat flows: one correctly rounded square root and a dozen operations.
void BM_CalcCoolingTime(benchmark::State& state) {
  const cecalc::CoolingConditions conditions{
      .working_temperature_c = 100,
      .thickness_mm = 20,
      .factors = cecalc::JointShapeFactors(cecalc::WeldJoint::kButt, std::nullopt, '.')};
  double q = 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::CalcCoolingTime(conditions, q));
    q = q < 3.0 ? q + 0.001 : 0.5;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcCoolingTime);

// The heat-input window for 5 to 15 s: the change of heat flow and both ends
// searched from the formulas' solutions.
void BM_CalcHeatInputWindow(benchmark::State& state) {
  cecalc::CoolingConditions conditions{
      .working_temperature_c = 100,
      .thickness_mm = 20,
      .factors = cecalc::JointShapeFactors(cecalc::WeldJoint::kButt, std::nullopt, '.')};
  for (auto _ : state) {
    benchmark::DoNotOptimize(cecalc::CalcHeatInputWindow(conditions, 5, 15));
    conditions.thickness_mm = conditions.thickness_mm < 40 ? conditions.thickness_mm + 0.01 : 8;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalcHeatInputWindow);

}  // namespace

int main(int argc, char** argv) {
  cecalc::SetStartupFloatingPointMode();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
