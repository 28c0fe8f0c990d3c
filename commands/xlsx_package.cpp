/*
 * Turns a stream of encoded cells into worksheet XML and wraps it in a ZIP archive with the fixed
 * parts a workbook needs. Write decodes cells and appends their XML to sheet_, while row_, column_
 * and row_open_ keep the position from one call to the next and formats_ collects the number
 * formats met. Nothing reaches the output before Close, which joins the sheet, builds the styles
 * from formats_ and hands six parts to WriteStoredZip. All cells must therefore be written before
 * Close. A limit that is passed raises BatchError from Write, before any output.
 */
#include "commands/xlsx_package.h"

#include <array>
#include <cstdio>
#include <limits>

#include "commands/xlsx_cells.h"

namespace cecalc {
namespace {

// What one worksheet holds.
constexpr std::uint32_t kMaxRows = 1048576;
// Columns A to XFD. Empty cells count towards this limit too, since Write advances column_ for
// them.
constexpr std::uint32_t kMaxColumns = 16384;
// The first number format of a workbook's own; those below are built in.
constexpr unsigned kFirstCustomFormat = 164;

// The part names here, the relationship targets below and the entry names in Close must agree: a
// part renamed in one place is no longer found. Names here start with a slash, while the ZIP
// entries have none.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

// The target is relative to the root of the package, so it repeats the entry name
// "xl/workbook.xml".
constexpr std::string_view kRootRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// The r:id of the sheet is looked up in kWorkbookRelationships, where rId1 leads to the worksheet
// part.
constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

// Targets are relative to the folder xl, so "styles.xml" means the entry "xl/styles.xml". The
// workbook names only rId1; the styles part is found by the type of its relationship.
constexpr std::string_view kWorkbookRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kSheetStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
constexpr std::string_view kSheetEnd = "</sheetData></worksheet>";

// Text as XML character data or an attribute's value.
void AppendXml(std::string& out, std::string_view text) {
  // One pass over the input, so the ampersands of the entities written here are not escaped again.
  // The quotation mark matters for formatCode in Styles, whose value stands in double quotes.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// The control characters XML cannot hold, but tab and line feed, as a
// reader's "_xHHHH_" escapes (AppendXlsxEscaped writes the rest).
void AppendControlEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for control
    // characters; as unsigned values they are 0x80 and above and are copied.
    const auto byte = static_cast<unsigned char>(c);
    // A carriage return is escaped as well, because an XML parser would turn a raw one into a line
    // feed. Byte 0x0D becomes "_x000D_": the fixed "_x00", then the high and the low hex digit.
    if (byte < 0x20 && byte != '\t' && byte != '\n') {
      out += "_x00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      out += '_';
    } else {
      out += c;
    }
  }
}

// Low byte first, as ZIP wants its numbers; bits above the lowest 16 are dropped.
void AppendLittle16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// For example, 0x04034B50 goes out as the bytes 50 4B 03 04.
void AppendLittle32(std::string& out, std::uint32_t value) {
  AppendLittle16(out, value & 0xFFFF);
  AppendLittle16(out, value >> 16);
}

// Builds the styles part so that a cell's s attribute, which is a position in cellXfs, finds its
// format. Position 0 is the default style and the index from FormatFor is the position after it:
// index 1 has numFmtId 164, index 2 has 165. The elements follow the order the SpreadsheetML
// schema prescribes.
std::string Styles(const std::map<std::string, unsigned, std::less<>>& formats) {
  std::string out(
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
  // In the order of their style indices.
  std::map<unsigned, std::string_view> by_index;
  // The map formats is sorted by code, not by index, so writing it directly would give cells the
  // wrong format. The views point at its keys, which outlive this function's use of them.
  for (const auto& [code, index] : formats) by_index.emplace(index, code);
  if (!by_index.empty()) {
    out += "<numFmts count=\"" + std::to_string(by_index.size()) + "\">";
    for (const auto& [index, code] : by_index) {
      out += "<numFmt numFmtId=\"" + std::to_string(kFirstCustomFormat + index - 1) +
             "\" formatCode=\"";
      AppendXml(out, code);
      out += "\"/>";
    }
    out += "</numFmts>";
  }
  out +=
      R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
      R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)";
  // One more than the formats, for the default style written first.
  out += "<cellXfs count=\"" + std::to_string(by_index.size() + 1) + "\">";
  out += R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)";
  for (const auto& entry : by_index) {
    out += "<xf numFmtId=\"" + std::to_string(kFirstCustomFormat + entry.first - 1) +
           R"(" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)";
  }
  out +=
      "</cellXfs>"
      R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
      "</styleSheet>";
  return out;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) noexcept {
  // Built once, on the first call. Each entry is the effect of shifting one byte through the
  // register: for 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The register starts with all bits set and is inverted at the end, so empty input gives 0.
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFU;
}

void WriteStoredZip(ByteSink& out, const std::pair<std::string_view, std::string_view>* parts,
                    std::size_t count) {
  // 1980-01-01 00:00, the format's first day: the same bytes on every run.
  constexpr std::uint32_t kDosTime = 0;
  // The day is in bits 0 to 4, the month in bits 5 to 8 and the years since 1980 above them, so
  // this is 33.
  constexpr std::uint32_t kDosDate = (1 << 5) | 1;
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  const auto too_large = [] {
    throw BatchError("the workbook is larger than 4 GiB, more than it holds uncompressed");
  };
  // Bytes sent out so far, which is also the offset of the next local header.
  std::uint64_t written = 0;
  std::string header;
  std::string directory;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = parts[i].first;
    const std::string_view data = parts[i].second;
    // The largest 32-bit value itself is refused too, since ZIP readers take it as a sign that the
    // real number is in a ZIP64 field. The check comes before the casts below, which would cut a
    // larger number short.
    if (data.size() >= kMax32 || written >= kMax32) too_large();
    const std::uint32_t crc = Crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    const auto offset = static_cast<std::uint32_t>(written);
    // Writes the fields that the local header and the directory entry share, so the two cannot
    // disagree. Without the name, a local header is 30 bytes long and a directory entry 46. Size
    // and CRC-32 are known beforehand because the part is already in memory, and the size appears
    // twice because stored data is as long as the original.
    const auto append_header = [&](std::string& to, bool central) {
      AppendLittle32(to, central ? 0x02014B50U : 0x04034B50U);
      if (central) AppendLittle16(to, 20);  // made by: version 2.0
      AppendLittle16(to, 20);               // needed: version 2.0
      AppendLittle16(to, 1 << 11);          // the name is UTF-8
      AppendLittle16(to, 0);                // stored
      AppendLittle16(to, kDosTime);
      AppendLittle16(to, kDosDate);
      AppendLittle32(to, crc);
      AppendLittle32(to, size);
      AppendLittle32(to, size);
      AppendLittle16(to, static_cast<std::uint32_t>(name.size()));
      AppendLittle16(to, 0);  // no extra field
      if (central) {
        AppendLittle16(to, 0);  // no comment
        AppendLittle16(to, 0);  // disk
        AppendLittle16(to, 0);  // internal attributes
        AppendLittle32(to, 0);  // external attributes
        AppendLittle32(to, offset);
      }
      to += name;
    };
    header.clear();
    append_header(header, false);
    append_header(directory, true);
    // The part goes out as it is, not copied into the archive first.
    out.Write(header);
    out.Write(data);
    written += header.size() + data.size();
  }
  // The directory follows the last part, so this one check covers both its offset and its size.
  if (written + directory.size() >= kMax32) too_large();
  const auto directory_offset = static_cast<std::uint32_t>(written);
  // Taken before the end record is appended to the same string, as the size must not include that
  // record.
  const auto directory_size = static_cast<std::uint32_t>(directory.size());
  AppendLittle32(directory, 0x06054B50U);
  AppendLittle16(directory, 0);
  AppendLittle16(directory, 0);
  AppendLittle16(directory, static_cast<std::uint32_t>(count));
  AppendLittle16(directory, static_cast<std::uint32_t>(count));
  AppendLittle32(directory, directory_size);
  AppendLittle32(directory, directory_offset);
  AppendLittle16(directory, 0);
  out.Write(directory);
}

void XlsxPackage::Fail(const std::string& what) const { throw BatchError("workbook: " + what); }

// Column letters count in base 26 without a zero, hence the n - 1 in both places. For column_ 26,
// n is 27: the first step gives A and leaves n = 1, the second puts another A in front, so the
// letters are AA.
std::string XlsxPackage::CellReference() const {
  std::string letters;
  for (std::uint32_t n = column_ + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters + std::to_string(row_ + 1);
}

// Called just before a cell's XML is appended, so a row of nothing but empty cells leaves no row
// element. The r attribute keeps later rows in their places.
void XlsxPackage::OpenRow() {
  if (row_open_) return;
  sheet_ += "<row r=\"" + std::to_string(row_ + 1) + "\">";
  row_open_ = true;
}

// Numbers with the same format code share one index. Indices start at 1, as 0 is the default
// style, and follow first use: 0.4507, 1.25E-5 and 0.1234 get 1, 2 and 1.
unsigned XlsxPackage::FormatFor(std::string_view text) {
  const std::string code = XlsxNumberFormat(text);
  const auto found = formats_.find(code);
  if (found != formats_.end()) return found->second;
  const auto index = static_cast<unsigned>(formats_.size() + 1);
  formats_.emplace(code, index);
  return index;
}

void XlsxPackage::Write(std::string_view bytes) {
  // A new reader for each call, so a cell's encoding has to be complete within the bytes of one
  // call; a row may span several.
  XlsxCellReader reader(bytes);
  while (!reader.AtEnd()) {
    const XlsxCell cell = reader.Next();
    if (cell.kind == XlsxCell::Kind::kRowEnd) {
      if (row_open_) sheet_ += "</row>";
      row_open_ = false;
      ++row_;
      column_ = 0;
      continue;
    }
    // Checked when a cell arrives and not at the row end, so a sheet of exactly kMaxRows rows
    // passes with its last row end. The next cell fails, even an empty one.
    if (row_ >= kMaxRows) {
      Fail("a worksheet holds " + std::to_string(kMaxRows) +
           " rows, header included; split the input");
    }
    if (column_ >= kMaxColumns) {
      Fail("a worksheet holds " + std::to_string(kMaxColumns) + " columns");
    }
    if (cell.kind == XlsxCell::Kind::kText) {
      if (const std::size_t length = XlsxTextLength(cell.text); length > kXlsxMaxCellCharacters) {
        Fail("row " + std::to_string(row_ + 1) + ", column " + std::to_string(column_ + 1) +
             ": a cell holds at most " + std::to_string(kXlsxMaxCellCharacters) +
             " characters, not " + std::to_string(length));
      }
      // Rows count from 1 here, so a zero means that no such cell has been seen and later ones do
      // not replace the first.
      if (cell.windows_1252 && first_windows_1252_.first == 0) {
        first_windows_1252_ = {row_ + 1, column_ + 1};
      }
      text_.clear();
      // This step has to come first: it also escapes text that merely looks like an escape, so
      // "_x0041_" becomes "_x005F_x0041_". Run after AppendControlEscaped, it would do the same to
      // the escapes made there.
      AppendXlsxEscaped(text_, cell.text);
      std::string escaped;
      AppendControlEscaped(escaped, text_);
      OpenRow();
      sheet_ += "<c r=\"" + CellReference() + "\" t=\"inlineStr\"><is><t";
      // A reader may drop white space at the ends of the text without this attribute. The test for
      // empty text comes first, as front and back need at least one character.
      if (!escaped.empty() &&
          (escaped.front() == ' ' || escaped.front() == '\t' || escaped.front() == '\n' ||
           escaped.back() == ' ' || escaped.back() == '\t' || escaped.back() == '\n')) {
        sheet_ += " xml:space=\"preserve\"";
      }
      sheet_ += '>';
      AppendXml(sheet_, escaped);
      sheet_ += "</t></is></c>";
    } else if (cell.kind == XlsxCell::Kind::kNumber) {
      const unsigned style = FormatFor(cell.text);
      // The double as 16 significant digits, as a spreadsheet keeps it;
      // written without the locale, whose separator might be a comma.
      std::array<char, 40> digits{};
      // The longest result, with sign, point, 16 digits and a three-digit exponent, is well below
      // 40 characters.
      std::snprintf(digits.data(), digits.size(), "%.16G", cell.number);
      for (char& c : digits) {
        if (c == ',') c = '.';
      }
      OpenRow();
      sheet_ += "<c r=\"" + CellReference() + "\" s=\"" + std::to_string(style) + "\"><v>" +
                digits.data() + "</v></c>";
    }
    // Empty cells come here without writing anything; the next cell's reference then skips their
    // column.
    ++column_;
  }
}

void XlsxPackage::Close() {
  // The last row may have come without its row end.
  if (row_open_) sheet_ += "</row>";
  row_open_ = false;
  std::string sheet;
  sheet.reserve(kSheetStart.size() + sheet_.size() + kSheetEnd.size());
  sheet += kSheetStart;
  sheet += sheet_;
  sheet += kSheetEnd;
  // From here on the rows exist only in the joined copy.
  sheet_ = std::string();
  const std::string styles = Styles(formats_);
  // The views point at the local strings styles and sheet, which must live until WriteStoredZip
  // returns.
  const std::pair<std::string_view, std::string_view> parts[] = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kRootRelationships},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", kWorkbookRelationships},
      {"xl/styles.xml", styles},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  WriteStoredZip(output_, parts, std::size(parts));
}

}  // namespace cecalc
