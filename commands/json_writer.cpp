#include "commands/json_writer.h"

#include <cstddef>

namespace cecalc {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the
// bytes there are not one; then skip says how many bytes the one U+FFFD
// stands for.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i, std::size_t& skip) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;  // no overlong forms
    if (lead == 0xED) second_max = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;  // no overlong forms
    if (lead == 0xF4) second_max = 0x8F;  // nothing above U+10FFFF
  } else {
    skip = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k < length && i + k < text.size(); ++k) {
    const unsigned char min = k == 1 ? second_min : 0x80;
    const unsigned char max = k == 1 ? second_max : 0xBF;
    if (byte(k) < min || byte(k) > max) break;
  }
  if (k == length) return length;
  skip = k;
  return 0;
}

}  // namespace

void AppendJsonString(ByteBuffer& out, std::string_view text) {
  // Most texts need no escape: copied as they are checked, into room taken
  // once, and committed only if every byte was plain ASCII.
  {
    char* const start = out.Reserve(text.size() + 2);
    char* p = start;
    *p++ = '"';
    bool plain = true;
    for (const char byte : text) {
      const auto c = static_cast<unsigned char>(byte);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
        plain = false;
        break;
      }
      *p++ = byte;
    }
    if (plain) {
      *p++ = '"';
      out.Commit(static_cast<std::size_t>(p - start));
      return;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.Append('"');
  std::size_t run_start = 0;
  std::size_t i = 0;
  const auto flush = [&] { out.Append(text.substr(run_start, i - run_start)); };
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t skip = 0;
      if (const std::size_t length = Utf8SequenceLength(text, i, skip)) {
        i += length;
        continue;
      }
      flush();
      out.Append(kReplacementCharacter);
      i += skip;
      run_start = i;
      continue;
    }
    flush();
    switch (c) {
      case '"':
        out.Append("\\\"");
        break;
      case '\\':
        out.Append("\\\\");
        break;
      case '\b':
        out.Append("\\b");
        break;
      case '\f':
        out.Append("\\f");
        break;
      case '\n':
        out.Append("\\n");
        break;
      case '\r':
        out.Append("\\r");
        break;
      case '\t':
        out.Append("\\t");
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.Append(std::string_view(escape, sizeof escape));
      }
    }
    ++i;
    run_start = i;
  }
  flush();
  out.Append('"');
}

}  // namespace cecalc
