/*
 * Runs AppendJsonString over a table of texts and checks each result twice, against the exact
 * bytes expected and through an independent JSON parser.
 */
#include "commands/json_writer.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cecalc {
namespace {

TEST(JsonWriter, EscapesAndReplacesWhatJsonCannotHold) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;  // without the quotes around it
    std::string parsed;   // what a JSON parser reads back (UTF-8)
  };
  // The three UTF-8 bytes of U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  // The number of replacements follows what Utf8SequenceLength skips. E7 AC at the end is a valid
  // start cut short, so both bytes become one. E0 80 AF gives three: E0 does not take 80 as its
  // second byte and is skipped alone, then 80 and AF each stand alone.
  const Case cases[] = {
      {"plain", "0.16", "0.16", "0.16"},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c", "a\"b\\c"},
      {"named control characters", "\b\f\n\r\t", "\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
      {"other control characters", std::string("\x01\x1F\0", 3), "\\u0001\\u001f\\u0000",
       std::string("\x01\x1F\0", 3)},
      {"DEL needs no escape", "\x7F", "\x7F", "\x7F"},
      {"two, three and four byte UTF-8", "\xC3\xA9 第 \xF0\x9F\x94\xA5",
       "\xC3\xA9 第 \xF0\x9F\x94\xA5", "\xC3\xA9 第 \xF0\x9F\x94\xA5"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      // Each maximal ill-formed subpart becomes one U+FFFD.
      {"lone continuation byte", "a\x80z", "a" + fffd + "z", "a" + fffd + "z"},
      {"Latin-1 text",
       "Stra\xDF"
       "e",
       "Stra" + fffd + "e", "Stra" + fffd + "e"},
      {"sequence cut at the end", "x\xE7\xAC", "x" + fffd, "x" + fffd},
      {"sequence cut by ASCII", "\xF0\x9F\x94z", fffd + "z", fffd + "z"},
      {"overlong form", "\xC0\xAF", fffd + fffd, fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd, fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd, fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd},
      {"bytes never in UTF-8", "\xF5\xFF", fffd + fffd, fffd + fffd},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // AppendJsonString adds to what the buffer holds, so each case needs a new one.
    ByteBuffer out;
    AppendJsonString(out, tc.text);
    EXPECT_EQ(out.view(), "\"" + tc.written + "\"");
    // parse throws on text that is not JSON, which fails the test as well.
    EXPECT_EQ(nlohmann::json::parse(out.view()).get<std::string>(), tc.parsed);
  }
}

}  // namespace
}  // namespace cecalc
