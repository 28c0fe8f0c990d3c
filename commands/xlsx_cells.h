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

// A text cell; the empty text leaves the cell empty.
void AppendXlsxText(ByteBuffer& out, std::string_view text);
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

// One encoded cell, or the end of a row.
struct XlsxCell {
  enum class Kind : unsigned char { kText, kNumber, kEmpty, kRowEnd };
  Kind kind = Kind::kEmpty;
  std::string_view text;  // a text's, or a number's printed digits
  double number = 0;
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
