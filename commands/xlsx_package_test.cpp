/*
 * Feeds encoded cells to XlsxPackage and reads the finished archive back with a small ZIP reader
 * of its own. StoredParts starts from the end record, follows the directory to each part and
 * returns the parts by name, so the tests can search their XML. The CRC-32 is checked separately
 * against a known value, since StoredParts uses the same function as the writer.
 */
#include "commands/xlsx_package.h"

#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "commands/io.h"
#include "commands/xlsx_cells.h"

namespace cecalc {
namespace {

// Works from the highest byte down, so the bytes 50 4B 05 06 give 0x06054B50.
std::uint32_t Little(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The parts of a stored ZIP archive by their local headers, each checked
// against its central directory entry and its CRC-32.
std::map<std::string, std::string> StoredParts(const std::string& zip) {
  std::map<std::string, std::string> parts;
  // The end record is 22 bytes long when the archive has no comment, so it can be found by
  // counting back from the end.
  const std::size_t end = zip.size() - 22;
  // Only EXPECT checks are possible in this function, because the ASSERT ones need a function that
  // returns void.
  EXPECT_EQ(Little(zip, end, 4), 0x06054B50U);
  std::size_t entry = Little(zip, end + 16, 4);
  const std::uint32_t count = Little(zip, end + 10, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(Little(zip, entry, 4), 0x02014B50U);
    const std::size_t local = Little(zip, entry + 42, 4);
    EXPECT_EQ(Little(zip, local, 4), 0x04034B50U);
    EXPECT_EQ(Little(zip, local + 8, 2), 0U) << "stored";
    const std::uint32_t size = Little(zip, local + 18, 4);
    const std::uint32_t name_size = Little(zip, local + 26, 2);
    const std::string name = zip.substr(local + 30, name_size);
    const std::string data = zip.substr(local + 30 + name_size, size);
    EXPECT_EQ(Little(zip, local + 14, 4), Crc32(data)) << name;
    EXPECT_EQ(Little(zip, entry + 16, 4), Crc32(data)) << name;
    parts[name] = data;
    // The step is the fixed 46 bytes and the name; it counts on entries without extra field or
    // comment.
    entry += 46 + Little(zip, entry + 28, 2);
  }
  return parts;
}

TEST(XlsxPackage, Crc32CheckValue) {
  // The check value of the CRC-32 of the ZIP format.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926U);
  EXPECT_EQ(Crc32(""), 0U);
}

TEST(XlsxPackage, CellsIntoTheWorksheetAndItsFormats) {
  ByteBuffer cells;
  AppendXlsxText(cells, "a<b>&c");
  AppendXlsxEmpty(cells);
  // Covers the white space kept at both ends, two control characters and a text that looks like an
  // escape.
  AppendXlsxText(cells, std::string(" tab\tcr\r\x01 _x0041_ "));
  AppendXlsxRowEnd(cells);
  AppendXlsxNumber(cells, "0.4507");
  AppendXlsxNumber(cells, "1.25E-5");
  AppendXlsxNumber(cells, "0.1234");
  AppendXlsxRowEnd(cells);
  StringSink sink;
  XlsxPackage package(sink);
  package.Write(cells.view());
  EXPECT_EQ(sink.data(), "") << "nothing before Close";
  package.Close();
  const std::map<std::string, std::string> parts = StoredParts(sink.data());
  // Stops the test here if parts are missing or share a name, since the map keeps one entry per
  // name.
  ASSERT_EQ(parts.size(), 6U);
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  // The empty cell B1 leaves no element, so C1 directly follows A1.
  EXPECT_NE(
      sheet.find("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&lt;b&gt;&amp;c</t></is></c>"
                 "<c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> tab\tcr_x000D__x0001_ "
                 "_x005F_x0041_ </t></is></c></row>"),
      std::string::npos)
      << sheet;
  // The first and third number share style 1, as both have four decimals. The value 1.25E-05 has
  // the two exponent digits that printf writes; how it is shown is left to the format.
  EXPECT_NE(sheet.find("<row r=\"2\"><c r=\"A2\" s=\"1\"><v>0.4507</v></c><c r=\"B2\" s=\"2\">"
                       "<v>1.25E-05</v></c><c r=\"C2\" s=\"1\"><v>0.1234</v></c></row>"),
            std::string::npos)
      << sheet;
  const std::string& styles = parts.at("xl/styles.xml");
  EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"0.0000\"/>"
                        "<numFmt numFmtId=\"165\" formatCode=\"0.00E-0\"/>"),
            std::string::npos)
      << styles;
  // The default style and the two formats.
  EXPECT_NE(styles.find("<cellXfs count=\"3\">"), std::string::npos);
  for (const char* name :
       {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"}) {
    EXPECT_EQ(parts.count(name), 1U) << name;
  }
}

TEST(XlsxPackage, AWorksheetsLimitsFailTheRun) {
  StringSink sink;
  XlsxPackage package(sink);
  ByteBuffer cells;
  AppendXlsxText(cells, std::string(kXlsxMaxCellCharacters + 1, 'x'));
  EXPECT_THROW(package.Write(cells.view()), BatchError);
  ByteBuffer row;
  // One cell more than the 16384 columns, all empty, which shows that empty cells count.
  for (int i = 0; i <= 16384; ++i) AppendXlsxEmpty(row);
  XlsxPackage wide(sink);
  EXPECT_THROW(wide.Write(row.view()), BatchError);
}

}  // namespace
}  // namespace cecalc
