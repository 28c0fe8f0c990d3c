// The batch mode's extra columns. Expected values come from the reference
// file of the core (calc/testdata/extras.jsonl, written by
// tools/extras_reference.py), never from the code under test.
#include "commands/batch_extras.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calc/number_text.h"
#include "commands/batch.h"
#include "test_support/batch_test_support.h"
#include "test_support/composition_generator.h"
#include "test_support/json_lines.h"

namespace cecalc {
namespace {

using nlohmann::json;

// The tests bind the result as a const reference without copying it, so the case has to outlive
// this call. The expected values in it are texts, which makes each comparison one of printed
// characters and not of rounded numbers.
const json& Case(const std::string& name) { return test::ReferenceCase(CECALC_EXTRAS_CASES, name); }

// Joins the case's field texts in their stored order, which has to be that of kElements. Nothing
// is quoted, so a field with a comma in it would shift every later column, and the first field
// must not be empty, as the separator is added only once the row holds something.
std::string Fields(const json& c) {
  std::string row;
  for (const json& field : c.at("fields")) {
    if (!row.empty()) row += ',';
    row += field.get<std::string>();
  }
  return row;
}

// Both at() and get throw on a missing key or a value of another type, so a misspelt key fails the
// test instead of comparing against an empty text.
std::string Text(const json& c, const char* key) { return c.at(key).get<std::string>(); }

using test::BatchRun;
using test::Lines;

// The defaults give one job and the default block size, the plain setting against which the
// threaded runs are compared. Any failure that ends the run comes back in the result's error,
// while rows that fail are counted in its tally.
BatchRun RunExtras(std::string_view input, const test::ExtrasTexts& extras,
                   OutputFormat format = OutputFormat::kCsv, unsigned jobs = 1,
                   std::size_t block_bytes = CsvChunker::kDefaultBlockBytes,
                   char decimal_separator = '.') {
  BatchOptions options = test::RunOptions(format, jobs, block_bytes, decimal_separator);
  // The condition texts are read with the same decimal separator as the cells, so "0,99" is a
  // number only in a run with a decimal comma. A text that cannot be read does not stop the run
  // here; it fails the rows that need it.
  options.extras = extras.Read(decimal_separator);
  return test::RunBatchOn(input, options);
}

// The last n comma-separated cells of a CSV line without quoted commas.
std::vector<std::string> LastCells(const std::string& line, std::size_t n) {
  // Walks from the end of the line to the front. For "x,1,2," and n = 3 the commas found are at 5,
  // 3 and 1, giving "", "2" and "1", returned as {"1", "2", ""}. An empty last cell therefore
  // counts, which is how a row without an error shows its error column. The line must hold at
  // least n commas.
  std::vector<std::string> cells;
  std::size_t end = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The search starts one before end, since end is the position of the comma that closed the
    // previous cell and would otherwise be found again.
    const std::size_t comma = line.rfind(',', end - 1);
    // Cells are met from right to left, so each goes in at the front to restore the order of the
    // line.
    cells.insert(cells.begin(), line.substr(comma + 1, end - comma - 1));
    end = comma;
  }
  return cells;
}

// Twelve columns, so a column that a test appends is number 13, as the expected error texts say. P
// and Co are the last two, which lets a test replace them by cutting the row after Nb.
const std::string kElements = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co";
const char* const kS355 = "S355 plate 20 mm, HD 5, 1.0 kJ/mm";

// The same conditions as those of the kS355 case, so that the case's preheat_text is the expected
// result for its composition. Changing one of them here without the case breaks the tests that
// rely on the pair. Tests also take this as a complete set and remove or replace one condition.
test::ExtrasTexts S355Options() {
  test::ExtrasTexts options;
  options.enabled = true;
  options.thickness = "20";
  options.hydrogen = "5";
  options.heat_input = "1.0";
  return options;
}

TEST(BatchExtras, ColumnsFollowTheReportAndOnlyWithExtras) {
  const json& s355 = Case(kS355);
  const std::string input = kElements + "\n" + Fields(s355) + "\n";

  const BatchRun plain = RunExtras(input, {});
  ASSERT_EQ(Lines(plain.out).size(), 2u);
  EXPECT_TRUE(Lines(plain.out)[0].ends_with(",CE_BRITISH,error"));

  test::ExtrasTexts extras;
  extras.enabled = true;
  const BatchRun equivalents = RunExtras(input, extras);
  std::vector<std::string> lines = Lines(equivalents.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(",CE_BRITISH,CET,CEN,error")) << lines[0];
  // The third cell is the error column, empty for a row that computed.
  EXPECT_EQ(LastCells(lines[1], 3),
            (std::vector<std::string>{Text(s355, "cet_text"), Text(s355, "cen_text"), ""}));
  // Everything before the extras is the plain row.
  const std::string plain_row = Lines(plain.out)[1];
  // The plain row ends with the comma before its empty error cell. That byte is left out, and
  // everything before it must be the start of the row with extras.
  EXPECT_EQ(lines[1].substr(0, plain_row.size() - 1), plain_row.substr(0, plain_row.size() - 1));

  const BatchRun preheat = RunExtras(input, S355Options());
  lines = Lines(preheat.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(",CE_BRITISH,CET,CEN,PREHEAT_C,PREHEAT_NOTE,error"));
  EXPECT_EQ(LastCells(lines[1], 5),
            (std::vector<std::string>{Text(s355, "cet_text"), Text(s355, "cen_text"),
                                      Text(s355, "preheat_text"), "", ""}));
}

// A negative P or Co, which the method does not limit, is named in the note
// as a negative content of any other element is; the preheat stands.
TEST(BatchExtras, NegativePAndCoAreNamedInTheNote) {
  const json& s355 = Case(kS355);
  // The fields are kept apart here, since two of them are replaced before the row is joined again.
  std::vector<std::string> fields;
  for (const json& field : s355.at("fields")) fields.push_back(field.get<std::string>());
  struct Case {
    const char* p;
    const char* co;
    const char* note;
  };
  // Each case gives the texts of P and Co and the note they must produce. Negative zero is not
  // below zero, so "-0" leaves the note empty, and with both negative the parts are joined by "; "
  // with P first.
  const Case kCases[] = {
      {"-0.015", "0", "P < 0 %"},
      {"0.015", "-0.1", "Co < 0 %"},
      {"-0.015", "-1E-5", "P < 0 %; Co < 0 %"},
      {"-0", "-0", ""},
      // Co enters no formula, so only its sign counts, however large it is.
      {"0.015", "-1E400", "Co < 0 %"},
      // A minus sign of the exponent's, or of a magnitude below the
      // doubles', leaves it at zero or above.
      {"0.015", "1E-5", ""},
      {"0.015", "-1E-400", ""},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.note);
    std::string row = fields[0];
    // Indices 1 to 9 are Mn to Nb; the case's own P and Co, at 10 and 11, are left out for the
    // replacements.
    for (std::size_t i = 1; i < 10; ++i) row += "," + fields[i];
    row += std::string(",") + tc.p + "," + tc.co;
    const BatchRun run = RunExtras(kElements + "\n" + row + "\n", S355Options());
    ASSERT_EQ(Lines(run.out).size(), 2u) << run.error;
    // The preheat expected is the same for every case, so a change in P or Co may move only the
    // note.
    EXPECT_EQ(LastCells(Lines(run.out)[1], 3),
              (std::vector<std::string>{Text(s355, "preheat_text"), tc.note, ""}));
  }
}

TEST(BatchExtras, ARowsColumnWinsOverTheOption) {
  // The options are the S355 conditions; each row below brings its own,
  // in columns named in another case, and an empty cell falls back.
  const std::vector<std::string> names = {
      "thickness 10, hydrogen 1, heat input 0.5: the lower bounds",
      "just above every upper bound",
      "negative preheat: lean steel, thin plate, little hydrogen",
      "very high preheat: a high CET with a huge heat input",
      "a huge hydrogen content",
  };
  // Spaces around a name are not part of it.
  std::string input = kElements + ", Thickness_MM,HYDROGEN_ml_100g  ,heat_input_kj_mm\n";
  // Each case carries its own three conditions in the order of the appended header names. If the
  // options won instead, the rows would all be computed for 20 mm, 5 ml/100 g and 1.0 kJ/mm and
  // miss their reference texts.
  for (const std::string& name : names) {
    const json& c = Case(name);
    input += Fields(c) + "," + Text(c, "thickness") + "," + Text(c, "hydrogen") + "," +
             Text(c, "heat_input") + "\n";
  }
  // Three commas after the twelve fields make three empty cells, so this row takes all its
  // conditions from the options.
  input += Fields(Case(kS355)) + ",,,\n";
  const BatchRun run = RunExtras(input, S355Options());
  EXPECT_EQ(run.tally.failed, 0u) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  // The two lines beyond the named cases are the header and the S355 row that falls back.
  ASSERT_EQ(lines.size(), names.size() + 2);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const json& c = Case(names[i]);
    // The note may hold "; " but no comma, so the cells split cleanly.
    EXPECT_EQ(LastCells(lines[i + 1], 5),
              (std::vector<std::string>{Text(c, "cet_text"), Text(c, "cen_text"),
                                        Text(c, "preheat_text"), Text(c, "note"), ""}));
  }
  EXPECT_EQ(LastCells(lines.back(), 3)[0], Text(Case(kS355), "preheat_text"));
}

TEST(BatchExtras, AHeatInputColumnAloneAsksForThePreheat) {
  // No preheat option at all: the column turns the preheat on, and rows
  // without the other inputs fail.
  const json& arc = Case("MAG 135: 24 V, 200 A, 5 mm/s");
  // The arc and the thickness come from the request and the hydrogen only from its column. The
  // first row has all it needs; the second has an empty hydrogen cell and nothing to fall back to.
  test::ExtrasTexts extras;
  extras.enabled = true;
  extras.arc = Text(arc, "arc");
  extras.thickness = Text(arc, "thickness");
  const std::string input = kElements + ",hydrogen_ml_100g\n" + Fields(arc) + "," +
                            Text(arc, "hydrogen") + "\n" + Fields(arc) + ",\n";
  const BatchRun run = RunExtras(input, extras);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(LastCells(lines[1], 3)[0], Text(arc, "preheat_text"));
  // Five commas before the message mean that the four extra cells are empty: a row that lacks a
  // preheat input shows no CET or CEN either, although these do not depend on it.
  EXPECT_TRUE(
      lines[2].ends_with(",,,,,hydrogen_ml_100g: missing; give it in the row or with --hydrogen"))
      << lines[2];
  EXPECT_EQ(run.tally.failed, 1u);
}

TEST(BatchExtras, BadPreheatInputsFailTheirRowWithTheReason) {
  const std::string steel = Fields(Case(kS355));
  struct Row {
    const char* comment;
    test::ExtrasTexts extras;
    // Written as CSV text, so "," means that both cells are empty and the request's conditions
    // apply, and a cell that holds a comma brings its own quotes.
    std::string cells;  // thickness_mm, hydrogen_ml_100g
    const char* error;
  };
  // Each variant spoils a single condition of a set that otherwise computes, so the error can come
  // only from that one.
  test::ExtrasTexts no_thickness = S355Options();
  no_thickness.thickness.reset();
  test::ExtrasTexts bad_arc = S355Options();
  // The heat input is removed so that the arc is what the row's heat input has to come from.
  bad_arc.heat_input.reset();
  bad_arc.arc = "24,200,5";
  test::ExtrasTexts unknown_process = bad_arc;
  unknown_process.arc = "24,200,5,999";
  test::ExtrasTexts standing_still = bad_arc;
  standing_still.arc = "24,200,0,135";
  test::ExtrasTexts bad_option = S355Options();
  bad_option.hydrogen = "5 ml";
  test::ExtrasTexts no_heat = S355Options();
  no_heat.heat_input.reset();
  const Row rows[] = {
      {"missing everywhere", no_thickness, ",",
       "thickness_mm: missing; give it in the row or "
       "with --thickness"},
      {"missing heat input", no_heat, ",",
       "heat_input_kj_mm: missing; give it in the row or with --heat-input or --arc"},
      {"a cell follows the field text rules", S355Options(), ",\"1,000\"",
       "hydrogen_ml_100g: '1,000' is not a valid floating point value"},
      {"a tab is not a blank", S355Options(), "\t20,",
       "thickness_mm: '\t20' is not a valid "
       "floating point value"},
      {"a bad option fails the rows that use it", bad_option, "20,",
       "--hydrogen: '5 ml' is not a valid floating point value"},
      {"not four values", bad_arc, ",",
       "--arc: the arc needs four values VOLTS:AMPS:MM_PER_S:PROCESS, got 3 in '24,200,5'"},
      {"unknown process", unknown_process, ",",
       "--arc: unknown welding process '999'; the ISO 4063 numbers known are 111, 114, 121, "
       "131, 135, 136, 138, 141 and 15"},
      {"no travel speed", standing_still, ",", "--arc: the travel speed must be above zero"},
      // The cell that is out of range is named, as any other bad cell.
      {"no thickness", S355Options(), "0,", "thickness_mm: the thickness must be above zero"},
      {"negative thickness", S355Options(), "-20,",
       "thickness_mm: the thickness must be above zero"},
      {"negative hydrogen", S355Options(), ",-1",
       "hydrogen_ml_100g: the diffusible hydrogen content cannot be negative"},
      {"beyond the double range", S355Options(), "1E400,", "thickness_mm: Floating point overflow"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.comment);
    // JSON Lines lets the message be read back whole, although several of them contain commas and
    // quotes.
    const BatchRun run =
        RunExtras(kElements + ",thickness_mm,hydrogen_ml_100g\n" + steel + "," + row.cells + "\n",
                  row.extras, OutputFormat::kJsonLines);
    // A bad condition fails its row and not the run, so the run's own error stays empty and the
    // output is still one JSON object.
    ASSERT_EQ(run.error, "");
    const json object = json::parse(run.out);
    EXPECT_EQ(object.value("error", ""), row.error);
    // A failed row leaves the extra keys out altogether rather than giving them empty texts.
    EXPECT_FALSE(object.contains("CET"));
    EXPECT_FALSE(object.contains("PREHEAT_C"));
    EXPECT_EQ(run.tally.failed, 1u);
  }
}

TEST(BatchExtras, AHeatInputCellNotAboveZeroFailsItsRow) {
  const std::string steel = Fields(Case(kS355));
  std::string input = kElements + ",heat_input_kj_mm\n";
  // The options hold a usable heat input of 1.0, yet the first three rows must fail: only an empty
  // cell falls back, and a zero is a value given. The last row shows that a failure does not carry
  // over to the rows after it.
  for (const char* cell : {"0", "-0", "-1", "1"}) input += steel + "," + cell + "\n";
  const BatchRun run = RunExtras(input, S355Options(), OutputFormat::kJsonLines);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i]);
    const json object = json::parse(lines[i]);
    EXPECT_EQ(object.value("error", ""), "heat_input_kj_mm: the heat input must be above zero");
    EXPECT_FALSE(object.contains("PREHEAT_C"));
  }
  // The cell's 1 equals the 1.0 of the S355 conditions, so the reference preheat applies.
  EXPECT_EQ(json::parse(lines[3]).value("PREHEAT_C", ""), Text(Case(kS355), "preheat_text"));
  EXPECT_EQ(run.tally.failed, 3u);
}

TEST(BatchExtras, ResultsBeyondTheDoubleRangeFailTheRow) {
  test::ExtrasTexts extras;
  extras.enabled = true;
  // The report only validates Nb, so without --extras the first row
  // computes; 5·B of the second overflows Pcm as it does CEN.
  const std::string input = kElements +
                            "\n"
                            "0.1,0,0,0,0,0,0,0,0,1E400,0,0\n"
                            "0.1,0,0,0,0,0,0,0,1E308,0,0,0\n";
  const BatchRun plain = RunExtras(input, {});
  // Only the second row fails here: 5 times 1E308 is 5E308, above the largest double of about
  // 1.8E308.
  EXPECT_EQ(plain.tally.failed, 1u);
  const BatchRun run = RunExtras(input, extras, OutputFormat::kJsonLines);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  // The first message names Nb because its cell cannot be read as a double. In the second row
  // every cell is readable and the result overflows, so there is no column to name.
  EXPECT_EQ(json::parse(lines[0]).value("error", ""), "Nb: Floating point overflow");
  EXPECT_EQ(json::parse(lines[1]).value("error", ""), "Floating point overflow");
}

TEST(BatchExtras, JsonCarriesTheSameKeys) {
  const json& c = Case("just below every lower bound");
  test::ExtrasTexts extras;
  extras.enabled = true;
  extras.thickness = Text(c, "thickness");
  extras.hydrogen = Text(c, "hydrogen");
  extras.heat_input = Text(c, "heat_input");
  const BatchRun run =
      RunExtras(kElements + "\n" + Fields(c) + "\n", extras, OutputFormat::kJsonLines);
  // The run has one row, so the whole output parses as one object. The lookups with at() below
  // throw if a key is missing.
  const json object = json::parse(run.out);
  EXPECT_EQ(object.at("CET"), Text(c, "cet_text"));
  EXPECT_EQ(object.at("CEN"), Text(c, "cen_text"));
  EXPECT_EQ(object.at("PREHEAT_C"), Text(c, "preheat_text"));
  EXPECT_EQ(object.at("PREHEAT_NOTE"), Text(c, "note"));
  EXPECT_FALSE(object.contains("error"));

  // An input column called like an extra column would lose a value.
  const BatchRun clash =
      RunExtras(kElements + ",CEN\n" + Fields(c) + ",x\n", extras, OutputFormat::kJsonLines);
  EXPECT_EQ(clash.error,
            "data.csv: the column name 'CEN' is also an output column; JSON Lines output needs "
            "every name once");
  // CSV output would have two columns of that name: the same header error.
  const BatchRun csv_clash = RunExtras(kElements + ",CEN\n" + Fields(c) + ",x\n", extras);
  EXPECT_EQ(csv_clash.error,
            "data.csv: the column name 'CEN' (column 13) is also an output column; CSV output "
            "needs the result and error names once, so rename or drop that column");
  // Without --extras the name is an ordinary pass-through column.
  EXPECT_EQ(RunExtras(kElements + ",CEN\n" + Fields(c) + ",x\n", {}).error, "");
}

TEST(BatchExtras, RepeatedPreheatColumnEndsTheRun) {
  test::ExtrasTexts extras;
  extras.enabled = true;
  // The header alone is enough: the repeat is found before any row is read, and with no condition
  // given by the options. The two names differ only in case, which does not tell columns apart.
  const BatchRun run = RunExtras(kElements + ",thickness_mm,THICKNESS_MM\n", extras);
  EXPECT_EQ(run.error, "data.csv: the column thickness_mm is repeated: columns 13 and 14");
}

TEST(BatchExtras, DecimalCommaInCellsOptionsAndNote) {
  test::ExtrasTexts extras;
  extras.enabled = true;
  extras.hydrogen = "0,99";
  // With a decimal comma the four arc values are separated by semicolons, as a comma would be part
  // of a number.
  extras.arc = "24;200;5;135";
  const BatchRun run =
      RunExtras(kElements +
                    ",thickness_mm\n"
                    "\"0,17\",\"1,45\",\"0,30\",\"0,10\",\"0,08\",\"0,02\",\"0,01\","
                    "\"0,12\",\"0,0003\",\"0,02\",\"0,015\",0,\"9,99\"\n",
                extras, OutputFormat::kJsonLines, 1, CsvChunker::kDefaultBlockBytes, ',');
  const json object = json::parse(run.out);
  EXPECT_EQ(object.value("error", ""), "");
  // CET is C + (Mn + Mo)/10 + (Cr + Cu)/20 + Ni/40, here 0.17 + 0.147 + 0.01 + 0.0025 = 0.3295,
  // printed with the run's decimal comma.
  EXPECT_EQ(object.value("CET", ""), "0,3295");
  EXPECT_EQ(object.value("PREHEAT_NOTE", ""), "d < 10 mm; HD < 1 ml/100 g");
}

// The note is quoted where the fields are separated by one of its
// characters, and only there.
TEST(BatchExtras, NoteIsQuotedWhereItHoldsTheSeparator) {
  test::ExtrasTexts extras;
  extras.enabled = true;
  extras.thickness = "5";
  extras.heat_input = "1";
  const std::string steel = "0.17,1.45,0.30,0.10,0.08,0.02,0.01,0.12,0.0003,0.02,0.015,0";
  struct Case {
    char field_separator;
    char decimal_separator;
    const char* hydrogen;
    const char* note_cell;
  };
  // With 5 mm the thickness is always in the note, and a hydrogen of 0.99 adds the second part and
  // with it a semicolon. So a semicolon separator needs quotes only for the longer note, while a
  // space needs them even for the shorter one.
  const Case kCases[] = {
      {';', ',', "0,99", "\"d < 10 mm; HD < 1 ml/100 g\""},
      {';', ',', "5", "d < 10 mm"},
      {'\t', '.', "0.99", "d < 10 mm; HD < 1 ml/100 g"},
      {',', '.', "0.99", "d < 10 mm; HD < 1 ml/100 g"},
      {' ', '.', "5", "\"d < 10 mm\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.note_cell);
    std::string input = kElements + "\n" + steel + "\n";
    // The commas have to be replaced before the points. "0.17,1.45" becomes "0.17;1.45" and then
    // "0,17;1,45"; in the other order the new decimal commas would be turned into separators as
    // well.
    std::replace(input.begin(), input.end(), ',', c.field_separator);
    std::replace(input.begin(), input.end(), '.', c.decimal_separator);
    extras.hydrogen = c.hydrogen;
    // The options are built here because RunExtras has no parameter for the field separator.
    BatchOptions options = test::RunOptions(OutputFormat::kCsv, 1, CsvChunker::kDefaultBlockBytes,
                                            c.decimal_separator);
    options.field_separator = c.field_separator;
    options.extras = extras.Read(c.decimal_separator);
    const BatchRun run = test::RunBatchOn(input, options);
    ASSERT_EQ(Lines(run.out).size(), 2u) << run.error;
    const std::string sep(1, c.field_separator);
    // The separator after the note is followed by the empty error cell, so matching it on both
    // sides pins the whole cell, quotes included.
    EXPECT_THAT(Lines(run.out)[1], testing::EndsWith(sep + c.note_cell + sep));
  }
}

TEST(BatchExtras, ThreadsGiveTheSameBytes) {
  // Each thread computes tanh with its own MPFR state and remembers its own
  // results; none of that may show in the output.
  StringSink generated;
  GenerateCompositions(3000, 7, generated);
  test::ExtrasTexts extras = S355Options();
  const BatchRun one = RunExtras(generated.data(), extras);
  EXPECT_EQ(one.error, "");
  EXPECT_EQ(one.tally.failed, 0u);
  for (const unsigned jobs : {2u, 3u}) {
    SCOPED_TRACE(jobs);
    // Blocks of 4096 bytes cut the input into many pieces for the threads to share. The single run
    // uses the default size, so the comparison also covers rows at block boundaries.
    const BatchRun many = RunExtras(generated.data(), extras, OutputFormat::kCsv, jobs, 4096);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both outputs of 3000 rows.
    EXPECT_TRUE(many.out == one.out);
  }
}

}  // namespace
}  // namespace cecalc
