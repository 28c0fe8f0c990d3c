/*
 * Appends text to a byte buffer as CSV fields: one scan decides whether quotes are needed, and the
 * field is then copied bare or wrapped with its quotes doubled. Separators and line ends are left
 * to the caller.
 */
#include "commands/csv_writer.h"

#include <array>
#include <cstring>

namespace cecalc {
namespace {

constexpr std::array<bool, 256> kNeedsQuotes = [] {
  std::array<bool, 256> needs{};
  for (const char c : {'"', '\r', '\n'}) needs[static_cast<unsigned char>(c)] = true;
  return needs;
}();

// What a reader drops at the very start of a file (as this program's does).
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool CsvFieldNeedsQuotes(std::string_view text, char separator) noexcept {
  if (text.starts_with(kByteOrderMark)) return true;
  for (const char c : text) {
    if (kNeedsQuotes[static_cast<unsigned char>(c)] || c == separator) return true;
  }
  return false;
}

void AppendCsvField(ByteBuffer& out, std::string_view text, char separator) {
  if (!CsvFieldNeedsQuotes(text, separator)) {
    out.Append(text);
    return;
  }
  out.Append('"');
  for (;;) {
    const void* quote = std::memchr(text.data(), '"', text.size());
    if (quote == nullptr) break;
    const std::size_t run = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
    // Each run goes out with its quote and then a second one: a"b gives a" and " here, and b after
    // the loop.
    out.Append(text.substr(0, run + 1));
    out.Append('"');
    text.remove_prefix(run + 1);
  }
  out.Append(text);
  out.Append('"');
}

}  // namespace cecalc
