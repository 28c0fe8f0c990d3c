#include "commands/certificates.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/data_tree.h"

namespace cecalc {
namespace {

// A schema 0.5 certificate whose one Inspection holds the given elements
// ("C71": {...}, ...), written as JSON.
std::string Json05(const std::string& elements, const std::string& extra_inspection = "") {
  return R"({"RefSchemaUrl": "https://schemas.example/en10168-schemas/v0.5.0/schema.json",
  "Certificate": {
    "CertificateLanguages": ["EN"],
    "CommercialTransaction": {"A02": "EN 10204 3.1", "A03": "MC-2026-0042", "A04": "iVBORw0KGgo="},
    "ProductDescription": {
      "B01": "Heavy plate", "B02": {"SteelDesignation": ["S355J2+N", "S355NL"]},
      "B07": ["H1001", "H1002"],
      "B09": {"Form": "Plate", "Width": 2500, "Thickness": 30.5, "Unit": "mm"}},
    "Inspection": [
      {"C00": "Ladle analysis", "ChemicalComposition": {"C70": "BOF", )" +
         elements + R"(}})" + extra_inspection + R"(],
    "Validation": {"Z01": "Inspector"}}})";
}

std::string Element(const std::string& field, const std::string& symbol, const std::string& value,
                    const std::string& more = R"("Unit": "%")") {
  return "\"" + field + "\": {\"Symbol\": \"" + symbol + "\", \"Actual\": " + value + ", " + more +
         "}";
}

std::string Value(const std::string& value, const std::string& op = "") {
  if (op.empty()) return R"({"Value": ")" + value + "\"}";
  return R"({"Value": ")" + value + R"(", "Operator": ")" + op + "\"}";
}

// Every one of the twelve, one per field, with the typical low-alloy steel's
// contents.
std::string Twelve(const std::string& replace_symbol = "", const std::string& replacement = "") {
  const char* contents[] = {"0.16", "1.40", "0.35",   "0.20", "0.10",  "0.05",
                            "0.02", "0.15", "0.0005", "0.03", "0.015", "0"};
  std::string out;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const std::string symbol(kFieldSymbols[i]);
    if (!out.empty()) out += ", ";
    if (symbol == replace_symbol) {
      out += replacement;
    } else {
      out += Element("C" + std::to_string(71 + i), symbol, Value(contents[i]));
    }
  }
  return out;
}

std::vector<CertificateAnalysis> Read(std::string text, const CertificateOptions& options = {}) {
  const std::size_t size = text.size();
  text.resize(size + kDataPadding);
  return ReadCertificate("mill/c.json", text.data(), size, options);
}

CertificateAnalysis ReadOne(const std::string& text, const CertificateOptions& options = {}) {
  std::vector<CertificateAnalysis> rows = Read(text, options);
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? CertificateAnalysis{} : rows.front();
}

std::string Contents(const CertificateAnalysis& analysis) {
  std::string out;
  for (const std::string& content : analysis.contents) out += content + " ";
  return out;
}

TEST(CertificateReading, TakesTheColumnsAndTheTwelveContents) {
  const CertificateAnalysis row = ReadOne(Json05(Twelve()));
  EXPECT_EQ(row.error, "");
  EXPECT_EQ(row.columns[0], "mill/c.json");
  EXPECT_EQ(row.columns[1], "MC-2026-0042");
  EXPECT_EQ(row.columns[2], "H1001 H1002");
  EXPECT_EQ(row.columns[3], "S355J2+N, S355NL");
  EXPECT_EQ(row.columns[4], "Heavy plate");
  EXPECT_EQ(row.columns[5], "30.5");
  EXPECT_EQ(row.columns[6], "Ladle analysis");
  EXPECT_EQ(Contents(row), "0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0 ");
  EXPECT_EQ(row.note, "");
}

TEST(CertificateReading, AppliesEachRuleAndSaysSoInTheNote) {
  struct Case {
    const char* rule;
    std::string elements;
    std::string contents;  // of the twelve, in field order
    std::string note;
    BelowLimit below_limit = BelowLimit::kLimit;
  };
  const std::string c = Element("C71", "C", Value("0.150"));
  const Case cases[] = {
      {"an element not reported counts as 0", c, "0.150 0 0 0 0 0 0 0 0 0 0 0 ",
       "Mn, Si, Ni, Cr, Mo, V, Cu, B, Nb, P, Co not reported"},
      {"below a limit counts at the limit", Twelve("Mo", Element("C76", "Mo", Value("0.002", "<"))),
       "0.16 1.40 0.35 0.20 0.10 0.002 0.02 0.15 0.0005 0.03 0.015 0 ",
       "Mo < 0.002 taken as 0.002"},
      {"or as zero when asked", Twelve("Mo", Element("C76", "Mo", Value("0.002", "<="))),
       "0.16 1.40 0.35 0.20 0.10 0 0.02 0.15 0.0005 0.03 0.015 0 ", "Mo <= 0.002 taken as 0",
       BelowLimit::kZero},
      {"schema 0.4 writes the operator in the text", Twelve("V", Element("C77", "V", "\"<0.005\"")),
       "0.16 1.40 0.35 0.20 0.10 0.05 0.005 0.15 0.0005 0.03 0.015 0 ", "V < 0.005 taken as 0.005"},
      {"above a limit is a lower bound", Twelve("Cu", Element("C78", "Cu", Value("0.30", ">"))),
       "0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.30 0.0005 0.03 0.015 0 ",
       "Cu > 0.30 taken as 0.30, a lower bound"},
      {"above the certificate's maximum",
       Twelve("Mn",
              Element("C72", "Mn", Value("1.70"), R"("Unit": "%", "Maximum": {"Value": "1.60"})")),
       "0.16 1.70 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0 ", "Mn 1.70 > max 1.60"},
      {"below its minimum, and at a strict maximum",
       Twelve("Si", Element("C73", "Si", Value("0.10"),
                            R"("Unit": "%", "Minimum": {"Value": "0.15"},
                               "Maximum": {"Value": "0.10", "Operator": "<"})")),
       "0.16 1.40 0.10 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0 ",
       "Si 0.10 < min 0.15; Si 0.10 > max 0.10"},
      {"a limit of an element outside the twelve is named too",
       Twelve() + ", " +
           Element("C90", "S", Value("0.012"), R"("Unit": "%", "Maximum": {"Value": "0.010"})"),
       "0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0 ", "S 0.012 > max 0.010"},
      {"ppm by moving the point",
       Twelve("B", Element("C79", "B", Value("5"), R"("Unit": "ppm")")) + ", " +
           Element("C91", "N", Value("45"), R"("Unit": "ppm", "Maximum": {"Value": "40"})"),
       "0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0 ", "N 45 ppm > max 40 ppm"},
      {"ppm with a fraction and below a limit",
       Twelve("B", Element("C79", "B", Value("2.5", "<"), R"("Unit": "ppm")")),
       "0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.00025 0.03 0.015 0 ",
       "B < 2.5 ppm taken as 0.00025"},
      {"a decimal comma is a point", Twelve("C", Element("C71", "C", Value("0,17"))),
       "0,17 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0 ", ""},
      {"symbols in any case, and Cb for Nb",
       Twelve("Mn", Element("C72", "MN", Value("1.41"))) + ", " +
           Element("C95", "cb", Value("0.04")),
       "", "duplicate"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.rule);
    const CertificateAnalysis row = ReadOne(Json05(tc.elements), {.below_limit = tc.below_limit});
    if (tc.note == "duplicate") {
      // Nb is among the twelve already: Cb is the same element again.
      EXPECT_EQ(row.error, "mill/c.json: Inspection 1: Nb is given twice, in C80 and C95");
      continue;
    }
    EXPECT_EQ(row.error, "");
    std::string expected = tc.contents;
    // The comma was read as a point.
    if (std::string(tc.rule) == "a decimal comma is a point") expected[1] = '.';
    EXPECT_EQ(Contents(row), expected);
    EXPECT_EQ(row.note, tc.note);
  }
}

TEST(CertificateReading, ConvertsPpmByTheText) {
  struct Case {
    const char* ppm;
    const char* percent;
  };
  const Case cases[] = {{"5", "0.0005"},     {"120", "0.0120"},  {"12.5", "0.00125"},
                        {"12345", "1.2345"}, {"0.5", "0.00005"}, {"1000000", "100.0000"},
                        {"0,7", "0.00007"},  {"00030", "0.0030"}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.ppm);
    const CertificateAnalysis row =
        ReadOne(Json05(Twelve("P", Element("C81", "P", Value(tc.ppm), R"("Unit": "ppm")"))));
    EXPECT_EQ(row.contents[10], tc.percent);
  }
}

TEST(CertificateReading, RefusesAnAnalysisThatCannotBeComputed) {
  struct Case {
    const char* what;
    std::string elements;
    std::string error;
  };
  const Case cases[] = {
      {"no number", Twelve("Mn", Element("C72", "Mn", Value("1.4x"))),
       "mill/c.json: Inspection 1, C72 (Mn): '1.4x' is not a number"},
      {"two points", Twelve("Mn", Element("C72", "Mn", Value("1.4.1"))),
       "mill/c.json: Inspection 1, C72 (Mn): '1.4.1' is not a number"},
      {"no value", Twelve("Cr", Element("C75", "Cr", "null")),
       "mill/c.json: Inspection 1, C75 (Cr): it has no Actual value"},
      {"an operator that is none", Twelve("Cr", Element("C75", "Cr", Value("0.1", "~"))),
       "mill/c.json: Inspection 1, C75 (Cr): '~' is no operator"},
      {"another unit", Twelve("Cr", Element("C75", "Cr", Value("0.1"), R"("Unit": "g/t")")),
       "mill/c.json: Inspection 1, C75 (Cr): the unit 'g/t' is not % or ppm"},
      {"the same element twice", Twelve() + ", " + Element("C90", "Mn", Value("1.2")),
       "mill/c.json: Inspection 1: Mn is given twice, in C72 and C90"},
      {"more than 100 %", Twelve() + ", " + Element("C90", "Fe", Value("98.5")),
       "mill/c.json: Inspection 1: the contents add up to 100.9755 %, more than 100 %"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    EXPECT_EQ(ReadOne(Json05(tc.elements)).error, tc.error);
  }
}

TEST(CertificateReading, LeavesWhatIsNoContentOfTheTwelveAlone) {
  // The mill's computed values and an element it could only call "balance"
  // add nothing and fail nothing; neither does a process (C70).
  const CertificateAnalysis row = ReadOne(
      Json05(Twelve() + ", " + Element("C90", "Fe", "\"balance\"") + ", " +
             Element("C91", "F1", Value("12.5")) + ", " + Element("C92", "Ce", Value("0.010"))));
  EXPECT_EQ(row.error, "");
  EXPECT_EQ(row.note, "");
  EXPECT_TRUE(row.declared.empty()) << "Ce is cerium, not CE";
}

TEST(CertificateReading, KeepsTheDeclaredEquivalentsAndComparesThemAtTheirDigits) {
  const CertificateAnalysis row = ReadOne(Json05(
      Twelve() + ", " + Element("C90", "CEV", Value("0.45")) + ", " +
      Element("C91", "CE", Value("0.46")) + ", " + Element("C92", "pcm", Value("0,265")) + ", " +
      Element("C93", "CET", Value("0.31")) + ", " + Element("C94", "CEN", Value("0.40"))));
  ASSERT_EQ(row.declared.size(), 5u);
  EXPECT_EQ(row.declared[2].symbol, "pcm");
  EXPECT_EQ(row.declared[2].value, "0.265");
  // The typical steel: CE(IIW) 0.450666666666667, Pcm 0.265333333333333.
  TCarbonEquivalents results;
  results.iiw = 0.450666666666667;
  results.pcm = 0.265333333333333;
  const ExtraEquivalents extra{.cet = 0.3252, .cen = 0.3981};
  EXPECT_EQ(CertificateNote(row, results, extra, '.'),
            "CE declared 0.46, computed 0.450666666666667; CET declared 0.31, computed 0.3252");
  EXPECT_EQ(CertificateNote(row, results, extra, ','),
            "CE declared 0.46, computed 0,450666666666667; CET declared 0.31, computed 0,3252");
}

TEST(CertificateReading, GivesOneRowPerChemicalAnalysis) {
  const std::string tensile = R"(, {"C00": "Tensile", "TensileTest": {"C10": "flat"}})";
  const std::string product =
      R"(, {"ChemicalComposition": {"C71": {"Symbol": "C", "Actual": {"Value": "0.17"}, "Unit": "%"}}})";
  const std::vector<CertificateAnalysis> rows = Read(Json05(Twelve(), tensile + product));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].columns[6], "Ladle analysis");
  // Without a C00, its place among the Inspections.
  EXPECT_EQ(rows[1].columns[6], "3");
  EXPECT_EQ(rows[1].contents[0], "0.17");
  EXPECT_EQ(rows[1].columns[1], "MC-2026-0042");
}

// The same certificate in schema 0.4's JSON and in XML, in both versions.
const char kJson04[] = R"({
  "Certificate": {
    "CommercialTransaction": {"A03": "4711"},
    "ProductDescription": {"B01": "Seamless tube", "B02": {"SteelDesignation": ["P355N"]},
      "B07": "K-88", "B09": {"Form": "Tube", "OuterDiameter": 168.3, "WallThickness": 12.5,
      "Unit": "MM"}},
    "Inspection": {"ChemicalComposition": {
      "C71": {"Symbol": "C", "Actual": "0.18"},
      "C72": {"Symbol": "MN", "Actual": "1.32", "Maximum": "1.30"},
      "C73": {"Symbol": "Si", "Actual": "0.31"},
      "C74": {"Symbol": "Mo", "Actual": "<0.01"},
      "C75": {"Symbol": "B", "Actual": "3", "Unit": "ppm"}}}}})";

const char kXml04[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by hand -->
<Certificate>
  <CommercialTransaction><A03>4711</A03></CommercialTransaction>
  <ProductDescription>
    <B01>Seamless tube</B01>
    <B02><SteelDesignation>P355N</SteelDesignation></B02>
    <B07>K-88</B07>
    <B09><Form>Tube</Form><OuterDiameter>168.3</OuterDiameter>
      <WallThickness> 12.5 </WallThickness><Unit>MM</Unit></B09>
  </ProductDescription>
  <Inspection>
    <ChemicalComposition>
      <C71><Symbol>C</Symbol><Actual>0.18</Actual></C71>
      <C72><Symbol>MN</Symbol><Actual>1.32</Actual><Maximum>1.30</Maximum></C72>
      <C73><Symbol>Si</Symbol><Actual><![CDATA[0.31]]></Actual></C73>
      <C74><Symbol>Mo</Symbol><Actual>&lt;0.01</Actual></C74>
      <C75><Symbol>B</Symbol><Actual>3</Actual><Unit>ppm</Unit></C75>
    </ChemicalComposition>
  </Inspection>
</Certificate>)";

const char kXml05[] = R"(<Root><Certificate>
  <CommercialTransaction><A03>4711</A03></CommercialTransaction>
  <ProductDescription>
    <B01>Seamless tube</B01>
    <B02><SteelDesignation>P355N</SteelDesignation></B02>
    <B07>K-88</B07>
    <B09><Form>Tube</Form><WallThickness>12.5</WallThickness><Unit>mm</Unit></B09>
  </ProductDescription>
  <Inspection><C00>Tensile only</C00></Inspection>
  <Inspection><C00>Heat</C00>
    <ChemicalComposition>
      <C71><Symbol>C</Symbol><Actual><Value>0.18</Value></Actual><Unit>%</Unit></C71>
      <C72><Symbol>Mn</Symbol><Actual><Value>1.32</Value><Operator>=</Operator></Actual>
        <Unit>%</Unit><Maximum><Value>1.30</Value></Maximum></C72>
      <C73><Symbol>Si</Symbol><Actual><Value>0.31</Value></Actual><Unit>%</Unit></C73>
      <C74><Symbol>Mo</Symbol><Actual><Value>0.01</Value><Operator>&lt;</Operator></Actual>
        <Unit>%</Unit></C74>
      <C75><Symbol>B</Symbol><Actual><Value>3</Value></Actual><Unit>ppm</Unit></C75>
    </ChemicalComposition>
  </Inspection>
</Certificate></Root>)";

TEST(CertificateReading, ReadsBothVersionsInBothForms) {
  for (const char* text : {kJson04, kXml04, kXml05}) {
    SCOPED_TRACE(text);
    const CertificateAnalysis row = ReadOne(text);
    EXPECT_EQ(row.error, "");
    EXPECT_EQ(row.columns[1], "4711");
    EXPECT_EQ(row.columns[2], "K-88");
    EXPECT_EQ(row.columns[3], "P355N");
    EXPECT_EQ(row.columns[4], "Seamless tube");
    EXPECT_EQ(row.columns[5], "12.5");
    EXPECT_EQ(Contents(row), "0.18 1.32 0.31 0 0 0.01 0 0 0.0003 0 0 0 ");
    EXPECT_EQ(row.note,
              "Ni, Cr, V, Cu, Nb, P, Co not reported; Mo < 0.01 taken as 0.01; Mn 1.32 > max 1.30");
  }
  EXPECT_EQ(ReadOne(kJson04).columns[6], "1");
  EXPECT_EQ(ReadOne(kXml05).columns[6], "Heat");
}

TEST(CertificateReading, NotesAThicknessItCannotUse) {
  std::string inches = Json05(Twelve());
  inches.replace(inches.find(R"("Unit": "mm")"), 12, R"("Unit": "in")");
  CertificateAnalysis row = ReadOne(inches);
  EXPECT_EQ(row.columns[5], "");
  EXPECT_EQ(row.note, "B09 Thickness 30.5 in is not in mm and was not read");
  EXPECT_EQ(row.error, "");
}

TEST(CertificateReading, GivesAFileThatIsNoCertificateOneRowWithWhy) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  std::string deep_xml;
  for (int i = 0; i < 70; ++i) deep_xml += "<a>";
  for (int i = 0; i < 70; ++i) deep_xml += "</a>";
  const Case cases[] = {
      {"no chemical analysis", R"({"Certificate": {"Inspection": [{"C00": "Tensile"}]}})",
       "mill/c.json: the certificate has no chemical analysis (no Inspection holds a "
       "ChemicalComposition)"},
      {"another JSON document", R"({"invoice": 12})",
       "mill/c.json: is not a certificate: it holds no Certificate object at the top"},
      {"another XML document", "<invoice/>",
       "mill/c.json: is not a certificate: it holds no Certificate element"},
      {"neither", "%PDF-1.7",
       "mill/c.json: is neither JSON nor XML: it does not begin with '{' or '<'"},
      {"empty", " \n", "mill/c.json: is empty"},
      {"cut short", Json05(Twelve()).substr(0, 300),
       "mill/c.json: is cut short: its JSON ends before the document does"},
      {"cut short XML", std::string(kXml05).substr(0, 200),
       "mill/c.json: is cut short: its XML ends before the document does"},
      {"bad JSON", "{\"Certificate\": {,}}",
       "mill/c.json: is not valid JSON: Missing a name for object member. (line 1, column 18)"},
      {"bad XML", "<Certificate><A03>1</B03></Certificate>",
       "mill/c.json: is not valid XML: invalid closing tag name (line 1, column 25)"},
      {"not UTF-8", "{\"Certificate\": \"caf\xE9\"}",
       "mill/c.json: is not UTF-8 text: byte 0xE9 at line 1, column 21 begins no UTF-8 "
       "character"},
      {"UTF-16", std::string("\xFF\xFE{\0", 4),
       "mill/c.json: is UTF-16 text; certificates are read as UTF-8"},
      {"a NUL", std::string("{\"a\": 1}\0", 9),
       "mill/c.json: holds a NUL byte (line 1, column 9), so it is not a text file"},
      {"nested too deep", deep,
       "mill/c.json: nests deeper than 64 levels, which no certificate does"},
      {"nested too deep XML", deep_xml,
       "mill/c.json: nests deeper than 64 levels, which no certificate does"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::vector<CertificateAnalysis> rows = Read(tc.text);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].error, tc.error);
    EXPECT_EQ(rows[0].columns[0], "mill/c.json");
  }
}

TEST(CertificateReading, SaysHowLargeAFileIsAndWhatIsRead) {
  EXPECT_EQ(DataFileSizeProblem(std::uint64_t{70} << 20),
            "is 70.0 MiB; a certificate is read up to 64 MiB");
}

TEST(CertificateReading, ReadsTheBelowLimitOption) {
  EXPECT_EQ(ReadBelowLimit("limit"), BelowLimit::kLimit);
  EXPECT_EQ(ReadBelowLimit("zero"), BelowLimit::kZero);
  EXPECT_EQ(ReadBelowLimit("Zero"), std::nullopt);
}

}  // namespace
}  // namespace cecalc
