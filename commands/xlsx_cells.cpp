/*
 * Encodes a workbook's cells into a byte buffer and reads them back. Each cell starts with a
 * one-byte tag; a text follows as length and UTF-8 bytes, a number as a raw double and then its
 * printed digits with their length, while an empty cell and a row's end are the tag alone. Writer
 * and reader must agree on this order and on the widths, since nothing else marks where the next
 * cell begins. Text that is not UTF-8 is converted first, because the length count and the
 * escaping both step through UTF-8 characters.
 */
#include "commands/xlsx_cells.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/number_text.h"

namespace cecalc {
namespace {

// The cell tags of the encoding.
constexpr char kText = 'T';
constexpr char kWindows1252Text = 'W';  // the text read as Windows-1252, in UTF-8
constexpr char kNumber = 'N';
constexpr char kEmpty = 'E';
constexpr char kRowEnd = 'R';

// The length always takes four bytes, whatever the size of size_t, in the machine's own byte
// order; XlsxCellReader::Text copies it back into the same type.
void AppendLength(ByteBuffer& out, std::size_t length) {
  const auto value = static_cast<std::uint32_t>(length);
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.Append(std::string_view(bytes, sizeof bytes));
}

// The characters of the bytes 0x80 to 0x9F in Windows-1252; the rest of
// the bytes stand for the characters of their numbers.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, which is enough for characters up to U+FFFF; those from the
// Windows-1252 conversion stay below that. U+20AC becomes 0xE0|0x2, 0x80|0x02, 0x80|0x2C, that is
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHexDigit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether text begins with "_xHHHH_".
bool StartsEscape(std::string_view text) noexcept {
  // The size is tested first, so that the indexing below stays within the text. Only a lower-case
  // "x" counts, while the digits may be of either case.
  return text.size() >= 7 && text[0] == '_' && text[1] == 'x' && IsHexDigit(text[2]) &&
         IsHexDigit(text[3]) && IsHexDigit(text[4]) && IsHexDigit(text[5]) && text[6] == '_';
}

// The bytes of the UTF-8 character that begins with lead.
std::size_t CharacterBytes(unsigned char lead) noexcept {
  // Relies on valid UTF-8 and on standing at a character's start: a continuation byte would be
  // answered with 2.
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

// What the character at the start of text counts in XlsxTextLength.
std::size_t CharacterLength(std::string_view text) noexcept {
  constexpr std::size_t kEscape = 7;  // "_xHHHH_"
  switch (CharacterBytes(static_cast<unsigned char>(text[0]))) {
    // Only the "_" is charged with the escape. In "_x000D_" it counts 7 and the six characters
    // after it one each, 13 in all.
    case 1:
      // The "_" of "_xHHHH_" becomes "_x005F_": 6 more, and one to count.
      return text[0] == '\0' || (text[0] == '_' && StartsEscape(text)) ? kEscape : 1;
    case 3:
      return text.starts_with("\xEF\xBF\xBE") || text.starts_with("\xEF\xBF\xBF") ? kEscape : 1;
    case 4:
      return 2;
    default:
      return 1;
  }
}

void AppendCell(ByteBuffer& out, char tag, std::string_view text) {
  out.Append(tag);
  AppendLength(out, text.size());
  out.Append(text);
}

}  // namespace

// The conversion comes before the length check, since the count needs UTF-8 and one byte may
// become up to three. utf8 is declared out here because text may point into it until the cell is
// appended.
void AppendXlsxMessage(ByteBuffer& out, std::string_view text) {
  std::string utf8;
  const bool windows_1252 = !IsUtf8(text);
  if (windows_1252) {
    AppendWindows1252AsUtf8(utf8, text);
    text = utf8;
  }
  if (XlsxTextLength(text) > kXlsxMaxCellCharacters) {
    constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026, one character
    std::size_t end = 0;
    // Advances by whole characters, so the cut never splits a UTF-8 sequence or a surrogate pair.
    // One place is kept for the ellipsis, which lets the loop count up to 32766; a character of
    // two units that would reach 32767 is left out.
    for (std::size_t length = 0; end < text.size();) {
      const std::size_t next = CharacterLength(text.substr(end));
      if (length + next > kXlsxMaxCellCharacters - 1) break;
      length += next;
      end += CharacterBytes(static_cast<unsigned char>(text[end]));
    }
    // Copied into a string of its own before utf8 is replaced, because text may be a view of utf8.
    std::string shortened(text.substr(0, end));
    shortened += kEllipsis;
    utf8 = std::move(shortened);
    text = utf8;
  }
  if (text.empty()) {
    AppendXlsxEmpty(out);
  } else {
    // The tag still tells that the text was read as Windows-1252, even after it was cut.
    AppendCell(out, windows_1252 ? kWindows1252Text : kText, text);
  }
}

// Steps by a character's bytes but adds what it counts, so text must be valid UTF-8 for the steps
// to land on character starts.
std::size_t XlsxTextLength(std::string_view text) noexcept {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size();
       i += CharacterBytes(static_cast<unsigned char>(text[i]))) {
    length += CharacterLength(text.substr(i));
  }
  return length;
}

void AppendXlsxText(ByteBuffer& out, std::string_view text) {
  if (text.empty()) {
    AppendXlsxEmpty(out);
    return;
  }
  if (IsUtf8(text)) {
    AppendCell(out, kText, text);
    return;
  }
  std::string utf8;
  AppendWindows1252AsUtf8(utf8, text);
  AppendCell(out, kWindows1252Text, utf8);
}

bool IsUtf8(std::string_view text) noexcept {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The bounds test makes a sequence cut short at the end of the text fail like one with a wrong
  // byte.
  const auto continuation = [&](std::size_t i) {
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    // C0 and C1 are left out because they could only begin a two-byte form of a character below
    // 0x80. This is why the test for the shortest form below accepts every length of 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07u;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (!continuation(i + k)) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool shortest =
        (length == 3 && c >= 0x800) || (length == 4 && c >= 0x10000) || length == 2;
    // ED A0 80 gives U+D800, a surrogate, and F4 90 80 80 gives U+110000; both are well formed bit
    // by bit and are refused only here.
    if (!shortest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

void AppendWindows1252AsUtf8(std::string& out, std::string_view text) {
  for (const char byte : text) {
    // char may be signed, and a negative value would miss the range test and the table's index.
    const auto b = static_cast<unsigned char>(byte);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t{b});
  }
}

void AppendXlsxEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Appends the escape without its closing "_": the "_" of the text itself, added at the end of
    // the loop, completes it. "_x000D_" thus becomes "_x005F_x000D_".
    if (text[i] == '_' && StartsEscape(text.substr(i))) {
      out += "_x005F";
    } else if (text[i] == '\0') {
      // Which would end the library's C string.
      out += "_x0000_";
      continue;
    } else if (text.substr(i, 3) == "\xEF\xBF\xBE" || text.substr(i, 3) == "\xEF\xBF\xBF") {
      out += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
      // Together with the loop's own step this passes the character's three bytes.
      i += 2;
      continue;
    }
    out += text[i];
  }
}

double NearestDouble(std::string_view text) noexcept {
  double value = 0;
#if defined(__cpp_lib_to_chars)
  // Does not depend on the locale, and leaves value at 0 when no number can be read.
  std::from_chars(text.data(), text.data() + text.size(), value);
#else
  // The page's C library, which has no other locale, reads '.'; its C++
  // library has no from_chars for doubles.
  char digits[kFormatBufferSize + 1];
  // strtod needs a terminated string, which a view does not promise; the array has one byte more
  // than the longest copy for it.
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

// Decimals are counted from the point, so a sign does not matter: "-1.083" has 6 - 2 - 1 = 3 and
// gives "0.000". Without an exponent the search returns npos, and substr then takes the whole text
// as the mantissa.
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

// The length is copied out because it may lie at an unaligned position. The view returned points
// into bytes_, so the buffer must outlive the cells read from it.
std::string_view XlsxCellReader::Text() {
  std::uint32_t length = 0;
  std::memcpy(&length, bytes_.data() + position_, sizeof length);
  position_ += sizeof length;
  const std::string_view text = bytes_.substr(position_, length);
  position_ += length;
  return text;
}

// Call only while AtEnd() is false, since the tag is read without a bounds check.
XlsxCell XlsxCellReader::Next() {
  XlsxCell cell;
  switch (bytes_[position_++]) {
    case kText:
    case kWindows1252Text:
      cell.kind = XlsxCell::Kind::kText;
      // position_ is already past the tag, and Text() moves it on, so the tag must be looked at
      // before that call.
      cell.windows_1252 = bytes_[position_ - 1] == kWindows1252Text;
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
    // An empty cell needs no work, as a new XlsxCell already has the kind kEmpty.
    default:
      break;
  }
  return cell;
}

}  // namespace cecalc
