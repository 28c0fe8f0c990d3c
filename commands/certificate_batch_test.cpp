/*
 * Runs the certificate batch from files on disk to output text. A test builds certificates with
 * Certificate, stores them in a TempFolder that is deleted when the test ends, and passes the
 * paths to RunOn, which sends them through CertificatePaths and RunCertificates into a string. The
 * output is then split with Lines, and with Cells or a JSON parser, and compared with reference
 * digits, fixed rows or the output of another run. The last two tests drive the classes directly,
 * one to stop a run and one to feed it file by file.
 */
#include "commands/certificate_batch.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/data_tree.h"
#include "test_support/batch_test_support.h"
#include "test_support/json_lines.h"

namespace cecalc {
namespace {

namespace fs = std::filesystem;
using test::Lines;

// A certificate of schema 0.5 with one analysis of the twelve field texts,
// a thickness, and more of the elements' entries where given.
std::string Certificate(const std::string& number, const std::vector<std::string>& texts,
                        const std::string& thickness = "20", const std::string& more = "") {
  // The keys run from C71, in the order of kFieldSymbols: texts[0] becomes C71 with the symbol C,
  // and the twelfth text becomes C82.
  nlohmann::json composition = nlohmann::json::object();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    composition["C" + std::to_string(71 + i)] = {
        {"Symbol", kFieldSymbols[i]}, {"Actual", {{"Value", texts[i]}}}, {"Unit", "%"}};
  }
  nlohmann::json certificate = {
      {"Certificate",
       {{"CommercialTransaction", {{"A03", number}, {"A04", std::string(4000, 'Q')}}},
        {"ProductDescription",
         {{"B01", "Plate"},
          {"B07", {"H-" + number}},
          {"B09", {{"Form", "Plate"}, {"Thickness", thickness}, {"Unit", "mm"}}}}},
        {"Inspection", {{{"C00", "Heat"}, {"ChemicalComposition", composition}}}}}}};
  // The entry in more goes in as raw text just before the first key, so it must be a complete
  // "key": value pair without a trailing comma; the comma is added here. It needs at least one
  // text, since without a C71 there is no place to insert at.
  std::string text = certificate.dump(2);
  if (!more.empty()) {
    const std::size_t end = text.find("\"C71\"");
    text.insert(end, more + ",\n");
  }
  return text;
}

// A folder of one test, emptied when it is made and removed when it goes out of scope, also after
// a failed ASSERT. It must be made inside a running test, because current_test_info() is null
// outside one.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("cecalc-certificates-" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an earlier run under the same name would be listed with the new ones and add
    // rows.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  // Returns the full path, ready to be given to a run. The stream is a temporary, so the file is
  // flushed and closed before the path is returned, and binary mode keeps the bytes as given.
  std::string Write(const std::string& name, const std::string& text) const {
    const fs::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

struct Outcome {
  std::string output;
  RowTally tally;
};

// One whole run over the paths; a path may be a file or a folder. The defaults of BatchOptions are
// what the CSV tests rely on.
Outcome RunOn(std::vector<std::string> paths, BatchOptions options = {},
              const CertificateOptions& certificate = {}) {
  CertificatePaths files(std::move(paths));
  StringSink sink;
  Outcome run;
  run.tally = RunCertificates(files, sink, options, certificate);
  run.output = sink.data();
  return run;
}

// The cells of a CSV line that holds no quoted commas before the note.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    // At the last cell comma is npos, and the oversized count is cut at the end of the line. For
    // "a,b" the second round has start 2 and takes "b"; a line ending in a comma gives an empty
    // last cell.
    cells.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return cells;
    start = comma + 1;
  }
}

// The index of the first computed column: 7 certificate columns and 12 contents come before it, so
// CE_IIW is cell 19, counted from 0.
constexpr std::size_t kFirstResult = kCertificateColumns.size() + kFieldCount;

TEST(CertificateBatch, AgreesWithTheReferenceReports) {
  // Every reference composition whose texts a certificate could hold
  // (plain decimals), each in a certificate of its own; the ten results
  // are the reference's digits.
  TempFolder folder;
  std::vector<std::vector<std::string>> expected;
  std::size_t n = 0;
  for (const nlohmann::json& test_case : test::ReadJsonLines(CECALC_REPORT_CASES)) {
    if (!test_case.contains("lines")) continue;
    std::vector<std::string> texts;
    bool plain = true;
    for (const auto& text : test_case["texts"]) {
      std::string t = text.get<std::string>();
      // A text of blanks is erased whole here: the search gives npos, which as a count means
      // everything. It then holds no digit and makes the case not plain.
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      // At least one digit, nothing but digits and points, and at most one point: the first and
      // last point found are the same, or both are npos.
      plain = plain && t.find_first_of("0123456789") != std::string::npos &&
              t.find_first_not_of("0123456789.") == std::string::npos &&
              t.find('.') == t.rfind('.');
      texts.push_back(t);
    }
    // A certificate holds at most 100 %.
    double total = 0;
    // std::stod throws on a text that is no number, so it is called only when the whole case is
    // plain.
    for (const std::string& t : texts) total += plain ? std::stod(t) : 0;
    if (!plain || total > 100) continue;
    std::vector<std::string> values;
    for (const auto& line : test_case["lines"]) {
      const std::string l = line.get<std::string>();
      // The digits are what follows the last 为 of the report line; the character takes several
      // bytes, hence the size of its string rather than 1.
      values.push_back(l.substr(l.rfind("为") + std::string("为").size()));
    }
    char name[32];
    // The zero padding makes name order equal case order, which is what lets expected[i] be
    // compared with line i + 1 below. Without it c10 would sort before c2.
    std::snprintf(name, sizeof name, "c%04zu.json", n++);
    folder.Write(name, Certificate(std::to_string(n), texts));
    expected.push_back(values);
  }
  // Guards against passing with nothing compared, should the filters above drop nearly all cases.
  ASSERT_GT(expected.size(), 50u);
  const Outcome run = RunOn({folder.path()});
  EXPECT_EQ(run.tally.rows, expected.size());
  EXPECT_EQ(run.tally.failed, 0u);
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Splitting at bare commas is sound up to the results, which stand before the quoted
    // CERT_NOTE; cells after that may be cut in pieces and are not looked at.
    const std::vector<std::string> cells = Cells(lines[i + 1]);
    ASSERT_GE(cells.size(), kFirstResult + kReportLineCount);
    for (std::size_t line = 0; line < kReportLineCount; ++line) {
      EXPECT_EQ(cells[kFirstResult + line], expected[i][line]) << lines[i + 1];
    }
  }
}

TEST(CertificateBatch, TheCertificatesThicknessServesThePreheatWithoutTheOption) {
  // The preheat and CET of the reference cases, with each case's thickness
  // in its certificate and its hydrogen and heat input as options; the
  // mill's CET, declared at the reference's digits, agrees.
  TempFolder folder;
  std::size_t checked = 0;
  std::string first_path;
  nlohmann::json first;
  for (const nlohmann::json& test_case : test::ReadJsonLines(CECALC_EXTRAS_CASES)) {
    if (!test_case.contains("preheat_text") || !test_case.contains("heat_input") ||
        !test_case["note"].get<std::string>().empty()) {
      continue;
    }
    const std::vector<std::string> texts = test_case["fields"];
    // A raw string, put together around the reference digits, giving one more composition entry
    // whose symbol is CET. It is read as a value declared by the mill and not as an element.
    const std::string declared = R"("C90": {"Symbol": "CET", "Actual": {"Value": ")" +
                                 test_case["cet_text"].get<std::string>() + R"("}, "Unit": "%"})";
    const std::string path =
        folder.Write("c" + std::to_string(checked) + ".json",
                     Certificate("x", texts, test_case["thickness"], declared));
    test::ExtrasTexts extras{.enabled = true,
                             .hydrogen = test_case["hydrogen"].get<std::string>(),
                             .heat_input = test_case["heat_input"].get<std::string>()};
    BatchOptions options;
    options.format = OutputFormat::kJsonLines;
    options.extras = extras.Read();
    const Outcome run = RunOn({path}, options);
    const std::vector<std::string> lines = Lines(run.output);
    // JSON Lines has no header line, so one analysis gives one line.
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::json row = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(row["thickness_mm"], test_case["thickness"]);
    EXPECT_EQ(row["CET"], test_case["cet_text"]);
    EXPECT_EQ(row["PREHEAT_C"], test_case["preheat_text"]) << lines[0];
    // An empty note shows several things at once: all twelve contents were reported, none was
    // given as a limit, and the declared CET agrees with the computed one.
    EXPECT_EQ(row["CERT_NOTE"], "") << lines[0];
    // The first usable case is kept for the comparison after the loop.
    if (checked++ == 0) {
      first_path = path;
      first = test_case;
    }
  }
  ASSERT_GE(checked, 3u);

  // The option wins over the certificate, and a certificate without a
  // thickness asks for the option.
  test::ExtrasTexts extras{.enabled = true,
                           .thickness = "120",
                           .hydrogen = first["hydrogen"].get<std::string>(),
                           .heat_input = first["heat_input"].get<std::string>()};
  BatchOptions options;
  options.format = OutputFormat::kJsonLines;
  options.extras = extras.Read();
  // An empty Thickness text is no decimal, so this certificate's thickness column stays empty.
  const std::string thin = folder.Write("z.json", Certificate("z", first["fields"], ""));
  const Outcome given = RunOn({first_path, thin}, options);
  const std::vector<std::string> given_lines = Lines(given.output);
  ASSERT_EQ(given_lines.size(), 2u);
  EXPECT_NE(nlohmann::json::parse(given_lines[0])["PREHEAT_C"], first["preheat_text"]);
  // The two certificates differ in thickness, yet the option of 120 mm serves both, so their
  // preheats agree.
  EXPECT_EQ(nlohmann::json::parse(given_lines[0])["PREHEAT_C"],
            nlohmann::json::parse(given_lines[1])["PREHEAT_C"]);
  // Without the option, the certificate that has no thickness of its own can no longer be computed
  // and its row fails.
  extras.thickness.reset();
  options.extras = extras.Read();
  const Outcome missing = RunOn({thin}, options);
  EXPECT_EQ(missing.tally.failed, 1u);
  EXPECT_EQ(nlohmann::json::parse(Lines(missing.output)[0])["error"],
            "thickness_mm: missing; give it in the row or with --thickness");
}

TEST(CertificateBatch, ReadsFoldersInNameOrderAndGoesOnPastWhatFails) {
  TempFolder folder;
  const std::vector<std::string> typical = {"0.16", "1.40", "0.35",   "0.20", "0.10",  "0.05",
                                            "0.02", "0.15", "0.0005", "0.03", "0.015", "0"};
  folder.Write("b.JSON", Certificate("B", typical));
  // Reports carbon alone, so the other eleven contents are taken as 0 and named in the note. That
  // note holds commas and is therefore quoted in the CSV line.
  folder.Write("a.xml",
               "<Certificate><CommercialTransaction><A03>A</A03></CommercialTransaction>"
               "<Inspection><ChemicalComposition><C71><Symbol>C</Symbol><Actual>0.2</Actual>"
               "</C71></ChemicalComposition></Inspection></Certificate>");
  folder.Write("c.json", "{\"Certificate\": ");
  folder.Write("notes.txt", "not read");
  fs::create_directory(folder.path() + "/d.json");  // a folder below is not read
  const Outcome run = RunOn({folder.path(), folder.path() + "/missing.json"});
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "file,certificate,heat,designation,product,thickness_mm,analysis,C,Mn,Si,Ni,Cr,Mo,V,"
            "Cu,B,Nb,P,Co,CE_IIW,CEQ_JIS_WES,PCM,CE_ASM,CE_ASM_QUENCHED,CE_US_NAVY,CE_AWS,"
            "CE_SOVIET,CE_CZECH,CE_BRITISH,CERT_NOTE,error");
  // The rows come as a.xml, b.JSON, c.json and then the missing path: names are sorted within the
  // folder, while the paths given keep their own order. notes.txt and the folder d.json give no
  // row.
  EXPECT_EQ(lines[1].substr(0, lines[1].find(',')), folder.path() + "/a.xml");
  EXPECT_NE(lines[1].find(",\"Mn, Si, Ni, Cr, Mo, V, Cu, B, Nb, P, Co not reported\","),
            std::string::npos);
  EXPECT_EQ(lines[2].substr(0, lines[2].find(',')), folder.path() + "/b.JSON");
  // A row that failed as a file has 31 columns with just the first and last filled, hence 30
  // commas between the name and the error.
  EXPECT_EQ(lines[3], folder.path() + "/c.json,,,,,,,,,,,,,,,,,,,,,,,,,,,,,," + folder.path() +
                          "/c.json: is cut short: its JSON ends before the document does");
  EXPECT_EQ(lines[4], folder.path() + "/missing.json,,,,,,,,,,,,,,,,,,,,,,,,,,,,,," +
                          folder.path() +
                          "/missing.json: cannot be read: No such file or directory");
  // Failed rows are counted among the rows: a.xml and b.JSON are computed, c.json and missing.json
  // fail.
  EXPECT_EQ(run.tally.rows, 4u);
  EXPECT_EQ(run.tally.failed, 2u);
}

TEST(CertificateBatch, RefusesAFileTooLargeWithoutReadingIt) {
  TempFolder folder;
  const std::string big = folder.path() + "/big.json";
  // Creates a file of one byte, which the next line stretches to one byte beyond the limit, the
  // smallest size that is refused.
  std::ofstream(big).put('{');
  fs::resize_file(big, kMaxDataFileBytes + 1);  // sparse: nothing is written
  const Outcome run = RunOn({big});
  EXPECT_EQ(Lines(run.output)[1], big + ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,," + big +
                                      ": is 64.0 MiB; a certificate is read up to 64 MiB");
}

TEST(CertificateBatch, AnyNumberOfJobsWritesTheSameBytesInEveryFormat) {
  TempFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 150; ++i) {
    // Twenty different carbon contents, 0.10 to 0.29, so that neighbouring rows differ and a row
    // out of place would show.
    const std::string c = "0." + std::to_string(10 + i % 20);
    std::string text = Certificate(
        std::to_string(i), {c, "1.3", "0.2", "0", "0.1", "0", "0", "0", "0", "0", "0.01", "0"});
    if (i % 37 == 5) text = "{\"Certificate\": {}}";  // no analysis: an error row
    if (i % 41 == 7) text.resize(text.size() / 2);    // cut short
    // The numbers 1000 to 1149 have the same width; the order of the rows comes from this list and
    // not from the names.
    paths.push_back(folder.Write("c" + std::to_string(1000 + i) + ".json", text));
  }
  for (const OutputFormat format :
       {OutputFormat::kCsv, OutputFormat::kJsonLines, OutputFormat::kXlsx}) {
    BatchOptions options;
    options.format = format;
    const Outcome one = RunOn(paths, options);
    EXPECT_EQ(one.tally.rows, 150u);
    // Four files have no analysis (5, 42, 79 and 116) and four are cut short (7, 48, 89 and 130);
    // no number is in both lists.
    EXPECT_EQ(one.tally.failed, 8u);
    for (const unsigned jobs : {2u, 7u}) {
      options.jobs = jobs;
      const Outcome many = RunOn(paths, options);
      EXPECT_EQ(many.output, one.output) << jobs << " jobs";
      EXPECT_EQ(many.tally.failed, one.tally.failed);
    }
  }
}

TEST(CertificateBatch, StopsBetweenBlocksWhenAsked) {
  TempFolder folder;
  const std::string path = folder.Write(
      "a.json", Certificate("1", {"0.1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
  // The flag is set before the run starts, so even a run of one file must end with RunInterrupted.
  // The options hold a pointer to it, so it has to outlive the run.
  std::atomic<bool> stop = true;
  BatchOptions options;
  options.stop = &stop;
  CertificatePaths files({path});
  StringSink sink;
  EXPECT_THROW(RunCertificates(files, sink, options, {}), RunInterrupted);
}

TEST(CertificateBatch, ARunFedFileByFileWritesWhatAWholeRunWrites) {
  TempFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back(
        folder.Write("c" + std::to_string(i) + ".json",
                     Certificate(std::to_string(i), {"0.1" + std::to_string(i), "1", "0", "0", "0",
                                                     "0", "0", "0", "0", "0", "0", "0"})));
  }
  paths.push_back(folder.path() + "/gone.json");
  BatchOptions options;
  options.format = OutputFormat::kJsonLines;
  const Outcome whole = RunOn(paths, options);
  StringSink sink;
  CertificateRun run(sink, options, {});
  CertificatePaths files(paths);
  // One CertificateFile is reused for each file. The order matters: Next names the file without
  // its bytes, Load reads them or sets the error, and Add turns either into rows.
  CertificateFile file;
  while (files.Next(file)) {
    files.Load(file);
    run.Add(file);
  }
  // Compared while the run still exists, so the rows must have reached the sink by the time Add
  // returns.
  EXPECT_EQ(sink.data(), whole.output);
  // Five certificates and the missing file, which counts as a row that failed.
  EXPECT_EQ(run.tally().rows, 6u);
  EXPECT_EQ(run.tally().failed, 1u);
}

}  // namespace
}  // namespace cecalc
