// The batch output's cells for a workbook, encoded into the block's bytes
// (text as read, a result as the digits the CSV prints together with the
// double nearest to them), so that the blocks keep their place in the
// ordered pipeline. The sink that writes the workbook decodes them with
// XlsxCellReader, one row after the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/byte_buffer.h"

namespace cecalc {

// The most characters a cell holds.
inline constexpr std::size_t kXlsxMaxCellCharacters = 32767;

// A text cell; the empty text leaves the cell empty. A workbook holds
// UTF-8 only: a text that is not UTF-8 is read as Windows-1252, what a
// spreadsheet in a Western locale saves as CSV, and its cell says so.
void AppendXlsxText(ByteBuffer& out, std::string_view text);
// The same for a text that says why a row failed: one longer than a cell
// holds is cut to fit, ending in "…", so that the row fails alone.
void AppendXlsxMessage(ByteBuffer& out, std::string_view text);
// A number cell shown with the digits of text, a printed number with '.'
// as its decimal separator, and holding the double nearest to those digits.
// Not the double they were printed from: a spreadsheet reads back the
// 16 digits the workbook stores of it, whose nearest 15 may then differ
// from the printed ones in the last, and its sums would add what it does
// not show.
void AppendXlsxNumber(ByteBuffer& out, std::string_view text);
void AppendXlsxEmpty(ByteBuffer& out);
void AppendXlsxRowEnd(ByteBuffer& out);

// The double nearest to a printed number's text ('.' as the separator).
double NearestDouble(std::string_view text) noexcept;

// The number format that shows a printed number's digits: "0.000" for
// "1.234", "0.00E-0" for "1.25E-5".
std::string XlsxNumberFormat(std::string_view text);

// Whether text is UTF-8: no byte sequence that is no character, none for a
// surrogate, none longer than needed, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) noexcept;
// Appends text read as Windows-1252, in UTF-8; its five unassigned bytes
// stand for the control characters of their numbers, as in Windows.
void AppendWindows1252AsUtf8(std::string& out, std::string_view text);

// The characters a cell's UTF-8 text takes, to be held to
// kXlsxMaxCellCharacters: as a spreadsheet counts them, in UTF-16 units (a
// character beyond U+FFFF counts two), and one that AppendXlsxEscaped
// writes as an escape as the 7 of the escape, which the library counts.
std::size_t XlsxTextLength(std::string_view text) noexcept;

// Appends a cell's UTF-8 text as the workbook's XML holds it, where a
// reader turns "_xHHHH_" into the character U+HHHH: a "_" that begins such
// a sequence is written as "_x005F_", and U+0000, U+FFFE and U+FFFF, which
// XML cannot hold, as "_x0000_", "_xFFFE_" and "_xFFFF_". The other control
// characters are left to the library, which writes those below U+0020 in
// the same way.
void AppendXlsxEscaped(std::string& out, std::string_view text);

// One encoded cell, or the end of a row.
struct XlsxCell {
  enum class Kind : unsigned char { kText, kNumber, kEmpty, kRowEnd };
  Kind kind = Kind::kEmpty;
  std::string_view text;  // a text's (UTF-8), or a number's printed digits
  double number = 0;
  bool windows_1252 = false;  // a text that was read as Windows-1252
};

// Reads back what the Append functions wrote; the bytes come from this
// process, so they are not checked.
class XlsxCellReader {
 public:
  explicit XlsxCellReader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const noexcept { return position_ == bytes_.size(); }
  XlsxCell Next();

 private:
  std::string_view Text();

  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace cecalc
