#include "calc/test_support.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "calc/extended_mpfr.h"

namespace cecalc::testing {
namespace {

class JsonReader {
 public:
  explicit JsonReader(const std::string& line) : s_(line) {}

  JsonObject Object() {
    JsonObject object;
    Expect('{');
    if (Peek() == '}') {
      ++i_;
      return object;
    }
    for (;;) {
      std::string key = String();
      Expect(':');
      JsonValue value;
      if (Peek() == '[') {
        value.is_array = true;
        ++i_;
        if (Peek() != ']') {
          for (;;) {
            value.items.push_back(String());
            if (Peek() == ',') {
              ++i_;
              continue;
            }
            break;
          }
        }
        Expect(']');
      } else {
        value.text = String();
      }
      object.emplace(std::move(key), std::move(value));
      if (Peek() == ',') {
        ++i_;
        continue;
      }
      Expect('}');
      return object;
    }
  }

 private:
  char Peek() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    if (i_ >= s_.size()) throw std::runtime_error("unexpected end of line");
    return s_[i_];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("expected ") + c);
    ++i_;
  }
  unsigned Hex4() {
    if (i_ + 4 > s_.size()) throw std::runtime_error("short \\u escape");
    unsigned v = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
    i_ += 4;
    return v;
  }
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) throw std::runtime_error("unterminated string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) throw std::runtime_error("bad escape");
      c = s_[i_++];
      switch (c) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && i_ + 6 <= s_.size() && s_[i_] == '\\' &&
              s_[i_ + 1] == 'u') {
            i_ += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          throw std::runtime_error("bad escape");
      }
    }
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

std::vector<JsonObject> ReadJsonLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::vector<JsonObject> objects;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    try {
      objects.push_back(JsonReader(line).Object());
    } catch (const std::exception& error) {
      ADD_FAILURE() << path << ':' << number << ": " << error.what();
    }
  }
  return objects;
}

std::string ExtendedHex(Extended value) {
  const ExtendedBits bits = ExtendedToBits(value);
  char out[23];
  std::snprintf(out, sizeof out, "0x%04X%016llX", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return out;
}

Extended NearestExtended(const char* decimal) {
  // Read straight at 64 bits in MPFR's wide exponent range: one correct
  // rounding for every value in the normal extended range.
  mpfr_t value;
  mpfr_init2(value, 64);
  mpfr_set_str(value, decimal, 10, MPFR_RNDN);
  const Extended nearest = ExtendedFromMpfr(value);
  mpfr_clear(value);
  return nearest;
}

}  // namespace cecalc::testing

namespace cecalc {
void PrintTo(PortableExtended value, std::ostream* out) {
  *out << testing::ExtendedHex(ExtendedFromBits(value.Bits()));
}
}  // namespace cecalc
