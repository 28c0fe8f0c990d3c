// The batch output's cells for a workbook, encoded into the block's bytes
// (text as read, a result as its double together with the digits the CSV
// prints), so that the blocks keep their place in the ordered pipeline. The
// sink that writes the workbook decodes them with XlsxCellReader, one row
// after the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/byte_buffer.h"

namespace cecalc {

// A text cell; the empty text leaves the cell empty.
void AppendXlsxText(ByteBuffer& out, std::string_view text);
// A number cell holding value and shown with the digits of text, the
// value's printed form with '.' as its decimal separator.
void AppendXlsxNumber(ByteBuffer& out, double value, std::string_view text);
void AppendXlsxEmpty(ByteBuffer& out);
void AppendXlsxRowEnd(ByteBuffer& out);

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
