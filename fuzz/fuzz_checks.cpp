/*
 * Turns the bytes of a fuzzer into inputs for the number texts, the CSV reader with the batch run,
 * and the certificate reader, and checks properties that must hold for any input. Each public
 * function passes its check to Run, which returns the text of the first failed property, or an
 * empty string if all held. The number and CSV checks take their settings from the leading bytes
 * and the rest as input; the certificate check uses all bytes as the file. Results are tested by
 * reading them back, by a second way of computing them, or by their form.
 */
#include "fuzz/fuzz_checks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/errors.h"
#include "calc/extended.h"
#include "calc/number_text.h"
#include "commands/batch.h"
#include "commands/byte_buffer.h"
#include "commands/certificate_batch.h"
#include "commands/certificates.h"
#include "commands/csv_reader.h"
#include "commands/csv_writer.h"
#include "commands/data_tree.h"
#include "commands/io.h"
#include "fuzz/scalar_csv_reader.h"
#include "test_support/batch_test_support.h"

namespace cecalc::fuzz {
namespace {

// A type of its own, so the handlers for the expected errors of the tested code do not catch a
// failed check.
struct CheckFailed {
  std::string what;
};

[[noreturn]] void Fail(std::string what) { throw CheckFailed{std::move(what)}; }

template <typename Check>
std::string Run(Check check) {
  // Only failed checks become text. Any other exception leaves this function and reaches the
  // caller as an unexpected error.
  try {
    check();
  } catch (const CheckFailed& failure) {
    return failure.what;
  }
  return {};
}

// --- number texts

// The 15-digit text of the largest doubles, which is above the largest
// double itself: reading it back overflows when it is narrowed.
bool IsTopOfTheRange(std::string_view formatted, char separator) {
  // The largest double is 1.7976931348623157E308; its fifteenth digit is rounded up from 1 to 2,
  // which puts the text above it.
  std::string top = "1.79769313486232E308";
  top[1] = separator;
  return formatted == top || formatted == "-" + top;
}

// Parses the text, narrows it to a double, formats that, and then goes the same way again from the
// formatted text. An error on the first pass is accepted if it has the right cause and message; on
// the second pass only the top of the range may fail.
void NumberText(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // The lowest bit of the first byte picks the decimal separator and the text starts after it, so
  // empty input has nothing to test.
  const char separator = (data[0] & 1) != 0 ? ',' : '.';
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string quoted = "'" + std::string(text) + "'";

  Extended value = 0;
  try {
    value = ParseNumberText(text, separator);
  } catch (const EConvertError& error) {
    if (error.Message() != quoted + " is not a valid floating point value") {
      Fail("wrong message for " + quoted + ": " + error.Message());
    }
    return;
  }
  if (!IsFinite(value)) Fail(quoted + " gave a value that is not finite");

  double narrowed = 0;
  try {
    narrowed = NarrowToDouble(value);
  } catch (const EOverflow& error) {
    // An overflow is wrong only for a value within the double range. A value just above it may
    // either overflow or round down; both are accepted.
    if (Abs(value) <= static_cast<Extended>(DBL_MAX)) {
      Fail(quoted + " overflows, yet is in the double range");
    }
    if (error.Message() != kOverflowMessage) Fail("wrong overflow message " + error.Message());
    return;
  }

  char buffer[kFormatBufferSize];
  const std::size_t length = FormatNumberText(narrowed, separator, buffer);
  // The text is taken by its length, so it may fill the whole buffer without a terminator.
  if (length == 0 || length > sizeof buffer) Fail(quoted + " formats to a wrong length");
  const std::string_view formatted(buffer, length);
  const std::string formatted_quoted = "'" + std::string(formatted) + "'";

  Extended again = 0;
  try {
    again = ParseNumberText(formatted, separator);
  } catch (const EConvertError&) {
    Fail(quoted + " formats to " + formatted_quoted + ", which does not parse");
  }
  double narrowed_again = 0;
  try {
    narrowed_again = NarrowToDouble(again);
  } catch (const EOverflow&) {
    if (!IsTopOfTheRange(formatted, separator)) {
      Fail(quoted + " formats to " + formatted_quoted + ", which overflows");
    }
    // There is no second double to format and compare.
    return;
  }
  // Fifteen digits pin a normal double down to well within half a step of
  // the fifteenth digit, so the text must come out the same.
  if (std::fabs(narrowed) >= DBL_MIN) {
    char buffer_again[kFormatBufferSize];
    const std::string_view formatted_again(
        buffer_again, FormatNumberText(narrowed_again, separator, buffer_again));
    if (formatted_again != formatted) {
      Fail(quoted + " formats to " + formatted_quoted + ", then to '" +
           std::string(formatted_again) + "'");
    }
  }
}

// --- CSV

// Records longer than this end the reading; a short limit makes that
// reachable for short inputs.
constexpr std::size_t kMaxRecordBytes = 256;

using Records = std::vector<ScalarRecord>;

using Reading = test::CsvReading;

Reading ReadAll(std::string_view input, std::size_t block_bytes, std::size_t max_read,
                std::size_t max_record_bytes = kMaxRecordBytes) {
  return test::ReadAll(input, "input", block_bytes, max_read, max_record_bytes);
}

// Writes only the texts of the fields. Line ends become a plain line feed, and the flags of a
// record are not kept.
std::string Write(const Records& records) {
  ByteBuffer out;
  for (const ScalarRecord& record : records) {
    const std::vector<std::string>& fields = record.fields;
    // A record of one empty field would be an empty line, which the reader
    // skips; the batch output never has one (it is at least 23 columns
    // wide), so quoting it here is this check's own business.
    if (fields.size() == 1 && fields[0].empty()) {
      out.Append("\"\"\n");
      continue;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) out.Append(',');
      AppendCsvField(out, fields[i]);
    }
    out.Append('\n');
  }
  return std::string(out.view());
}

// Runs the batch twice, once from a source and once fed in pieces, and requires the same output
// and the same error. The output must then be well-formed: one JSON object per line, or CSV with
// the same number of fields in each record.
void CheckBatch(std::string_view input, bool json, std::size_t block_bytes, std::size_t piece) {
  StringSource source(input, 97);
  StringSink sink;
  BatchOptions options;
  options.format = json ? OutputFormat::kJsonLines : OutputFormat::kCsv;
  options.block_bytes = block_bytes;
  options.max_record_bytes = kMaxRecordBytes;
  options.input_name = "data.csv";
  std::string error;
  try {
    RunBatch(source, sink, options);
  } catch (const BatchError& failure) {
    // What was written came before the cause, and must be well-formed too.
    error = failure.what();
  }
  const std::string& out = sink.data();
  // Fed piece by piece, as the browser page feeds it, the run is the same.
  const test::FedBatchRun fed = test::RunBatchFed(input, piece, options);
  if (fed.run.out != out || fed.run.error != error) {
    Fail("fed in pieces of " + std::to_string(piece) + " bytes, the run differs ('" +
         fed.run.error + "', not '" + error + "')");
  }
  if (json) {
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find('\n', start);
      if (end == std::string::npos) Fail("a JSON line without its line feed");
      // With exceptions turned off, a malformed line gives a discarded value, which is not an
      // object either, so one test covers both cases. An empty line fails in the same way.
      const nlohmann::json object =
          nlohmann::json::parse(out.begin() + static_cast<std::ptrdiff_t>(start),
                                out.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
      if (!object.is_object()) Fail("a JSON line that is not an object: " + out.substr(start, end));
      start = end + 1;
    }
    return;
  }
  // Quoting makes records longer, so the limit is lifted for the output.
  const Reading written = ReadAll(out, 1 << 16, 1 << 16, 1 << 20);
  if (!written.error.empty()) Fail("the output is not CSV: " + written.error);
  // The first record sets the width. Empty output has no records and passes.
  for (const ScalarRecord& row : written.records) {
    if (row.fields.size() != written.records[0].fields.size()) {
      Fail("the output is not rectangular");
    }
  }
}

// Shows a record in a failure message, for example as "{[C][Mn] problem 0 at 0 CR LF}".
std::string Describe(const ScalarRecord& record) {
  std::string text = "{";
  for (const std::string& field : record.fields) text += "[" + field + "]";
  text += " problem " + std::to_string(static_cast<int>(record.problem)) + " at " +
          std::to_string(record.problem_field) + (record.crlf ? " CR LF" : "") +
          (record.bare_cr ? " bare CR" : "") + "}";
  return text;
}

// The fast reader against one that reads byte by byte, record by record.
void CompareWithScalarReader(std::string_view input, const Reading& fast) {
  const ScalarReading scalar = ReadCsvByteByByte(input, kMaxRecordBytes);
  // Runs to the longer of the two lists, so a record that one reader lacks is reported. A
  // difference in an earlier record is reported first.
  for (std::size_t i = 0; i < std::max(fast.records.size(), scalar.records.size()); ++i) {
    if (i >= fast.records.size() || i >= scalar.records.size()) {
      Fail("the fast reader gives " + std::to_string(fast.records.size()) +
           " records, the scalar one " + std::to_string(scalar.records.size()));
    }
    if (fast.records[i] != scalar.records[i]) {
      Fail("record " + std::to_string(i + 1) + ": fast " + Describe(fast.records[i]) + ", scalar " +
           Describe(scalar.records[i]));
    }
  }
  // Has the same form as the fast reader's errors, which begin with the name "input" given in
  // ReadAll.
  const std::string line = "input:" + std::to_string(scalar.line) + ": ";
  std::string expected;
  switch (scalar.end) {
    case ScalarReading::End::kComplete:
      break;
    case ScalarReading::End::kQuoteOpen:
      expected =
          line + "the quoted field opened on this line is not closed at the end of the input";
      break;
    case ScalarReading::End::kTooLong:
      expected = line + "the record that starts on this line is longer than " +
                 std::to_string(kMaxRecordBytes) + " bytes";
      break;
  }
  // A record too long gets a hint after the part compared.
  if (fast.error.substr(0, expected.size()) != expected ||
      (scalar.end != ScalarReading::End::kTooLong && fast.error.size() != expected.size())) {
    Fail("the fast reader ends with '" + fast.error + "', the scalar one with '" + expected + "'");
  }
}

void CsvReader(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // Two bytes hold the settings: six bits for a block size of 1 to 64, one bit each for the header
  // and for JSON, and the second byte for a read size of 1 to 256. The bytes C3 09 mean blocks of
  // 4, with header, JSON, and reads of 10.
  const std::size_t block_bytes = (data[0] & 0x3Fu) + 1u;
  const bool with_header = (data[0] & 0x40) != 0;
  const bool json = (data[0] & 0x80) != 0;
  const std::size_t max_read = data[1] + 1u;
  std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  // With this line in front, the fuzzed bytes start after the header and are read as data rows.
  if (with_header) input.insert(0, "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co,note\n");

  // The same input in large blocks and in the small ones chosen above: fields, quotes and line
  // ends then fall across block borders, which must not change the result.
  const Reading whole = ReadAll(input, 1 << 16, 1 << 16);
  const Reading cut = ReadAll(input, block_bytes, max_read);
  if (cut.records != whole.records) Fail("the records depend on where the input is cut");
  if (cut.error != whole.error) {
    Fail("the error depends on where the input is cut: '" + whole.error + "' or '" + cut.error +
         "'");
  }
  CompareWithScalarReader(input, whole);
  // After an error the records stop partway through the input, so the round trip is tested only
  // for complete readings.
  if (whole.error.empty()) {
    // Written back, a malformed field is quoted and so no longer flagged:
    // only the texts must come back.
    const Reading again = ReadAll(Write(whole.records), 1 << 16, 1 << 16, 1 << 20);
    const auto fields = [](const ScalarRecord& record) { return record.fields; };
    // The projection compares just the fields; a different number of records also counts as
    // unequal.
    if (!again.error.empty() ||
        !std::ranges::equal(again.records, whole.records, {}, fields, fields)) {
      Fail("records written as CSV read back differently");
    }
  }
  // The read size serves here as the size of the pieces fed to the batch.
  CheckBatch(input, json, block_bytes, max_read);
}

}  // namespace

std::string CheckNumberText(const std::uint8_t* data, std::size_t size) {
  return Run([&] { NumberText(data, size); });
}

std::string CheckCsvReader(const std::uint8_t* data, std::size_t size) {
  return Run([&] { CsvReader(data, size); });
}

// Reads the bytes as one certificate and checks the form of its rows, then sends the same bytes
// through a whole run and compares the number of rows.
std::string CheckCertificate(const std::uint8_t* data, std::size_t size) {
  return Run([&] {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string copy = bytes;
    // The reader gets a buffer with kDataPadding extra bytes, but the size without them. The
    // unpadded original stays unchanged for the run below.
    copy.resize(size + kDataPadding);
    const std::vector<CertificateAnalysis> rows = ReadCertificate("f.json", copy.data(), size, {});
    // Input that cannot be read must still give a row, one that carries the error.
    if (rows.empty()) Fail("no row");
    for (const CertificateAnalysis& row : rows) {
      if (row.columns[0] != "f.json") Fail("the file column is '" + row.columns[0] + "'");
      if (!row.error.empty()) {
        if (!row.error.starts_with("f.json: ")) Fail("an error that names no file: " + row.error);
        continue;
      }
      for (const std::string& content : row.contents) {
        // Digits with at most one point and at least one digit: "0.15" and ".5" pass, while an
        // empty text, ".", "-1" and "1E-3" do not.
        const bool plain = !content.empty() &&
                           content.find_first_not_of("0123456789.") == std::string::npos &&
                           std::count(content.begin(), content.end(), '.') <= 1 &&
                           content.find_first_of("0123456789") != std::string::npos;
        if (!plain) Fail("a content that is no plain decimal: '" + content + "'");
      }
    }
    BatchOptions options;
    options.format = OutputFormat::kJsonLines;
    StringSink sink;
    CertificateRun run(sink, options, {});
    CertificateFile file;
    file.name = "f.json";
    file.SetBytes(bytes);
    run.Add(file);
    std::size_t lines = 0;
    // Each pass takes one line off the front and counts it. The sink is read right after Add, so
    // the rows must have been written by then.
    for (std::string_view rest = sink.data(); !rest.empty(); ++lines) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) Fail("a row without its line end");
      if (!nlohmann::json::accept(rest.substr(0, end))) Fail("a row that is no JSON");
      rest.remove_prefix(end + 1);
    }
    // Rows with an error count as well, so the run may neither drop nor merge them.
    if (lines != rows.size()) Fail("the run wrote " + std::to_string(lines) + " rows");
  });
}

}  // namespace cecalc::fuzz
