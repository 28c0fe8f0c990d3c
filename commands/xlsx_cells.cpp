#include "commands/xlsx_cells.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "calc/number_text.h"

namespace cecalc {
namespace {

// The cell tags of the encoding.
constexpr char kText = 'T';
constexpr char kNumber = 'N';
constexpr char kEmpty = 'E';
constexpr char kRowEnd = 'R';

void AppendLength(ByteBuffer& out, std::size_t length) {
  const auto value = static_cast<std::uint32_t>(length);
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.Append(std::string_view(bytes, sizeof bytes));
}

}  // namespace

void AppendXlsxText(ByteBuffer& out, std::string_view text) {
  if (text.empty()) {
    AppendXlsxEmpty(out);
    return;
  }
  out.Append(kText);
  AppendLength(out, text.size());
  out.Append(text);
}

double NearestDouble(std::string_view text) noexcept {
  double value = 0;
#if defined(__cpp_lib_to_chars)
  std::from_chars(text.data(), text.data() + text.size(), value);
#else
  // The page's C library, which has no other locale, reads '.'; its C++
  // library has no from_chars for doubles.
  char digits[kFormatBufferSize + 1];
  const std::size_t length = std::min(text.size(), kFormatBufferSize);
  std::memcpy(digits, text.data(), length);
  digits[length] = '\0';
  value = std::strtod(digits, nullptr);
#endif
  return value;
}

void AppendXlsxNumber(ByteBuffer& out, std::string_view text) {
  const double value = NearestDouble(text);
  out.Append(kNumber);
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.Append(std::string_view(bytes, sizeof bytes));
  AppendLength(out, text.size());
  out.Append(text);
}

void AppendXlsxEmpty(ByteBuffer& out) { out.Append(kEmpty); }

void AppendXlsxRowEnd(ByteBuffer& out) { out.Append(kRowEnd); }

std::string XlsxNumberFormat(std::string_view text) {
  const std::size_t exponent = text.find_first_of("Ee");
  const std::string_view mantissa = text.substr(0, exponent);
  const std::size_t point = mantissa.find('.');
  std::string format = "0";
  if (point != std::string_view::npos) {
    format += '.';
    format.append(mantissa.size() - point - 1, '0');
  }
  // "E-" shows the sign of negative exponents only, and "0" no more digits
  // than the exponent has, as the printed form does.
  if (exponent != std::string_view::npos) format += "E-0";
  return format;
}

std::string_view XlsxCellReader::Text() {
  std::uint32_t length = 0;
  std::memcpy(&length, bytes_.data() + position_, sizeof length);
  position_ += sizeof length;
  const std::string_view text = bytes_.substr(position_, length);
  position_ += length;
  return text;
}

XlsxCell XlsxCellReader::Next() {
  XlsxCell cell;
  switch (bytes_[position_++]) {
    case kText:
      cell.kind = XlsxCell::Kind::kText;
      cell.text = Text();
      break;
    case kNumber:
      cell.kind = XlsxCell::Kind::kNumber;
      std::memcpy(&cell.number, bytes_.data() + position_, sizeof cell.number);
      position_ += sizeof cell.number;
      cell.text = Text();
      break;
    case kRowEnd:
      cell.kind = XlsxCell::Kind::kRowEnd;
      break;
    default:
      break;
  }
  return cell;
}

}  // namespace cecalc
