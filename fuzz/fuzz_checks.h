// What the fuzzers check, as functions, so that the inputs they once failed
// on can be replayed by a unit test (regressions_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cecalc::fuzz {

// ParseNumberText with FormatNumberText. Input: one byte that picks the
// decimal separator ('.' or ','), then the text. Every text either yields a
// value whose narrowed double formats to a text that parses back (and, for
// a normal double, formats to that same text again), or raises
// EConvertError with exactly the message that names the text.
std::string CheckNumberText(const std::uint8_t* data, std::size_t size);

// The CSV reader and the batch rows behind it. Input: a control byte (bits
// 0-5: block size 1 to 64; bit 6: put a header with every element column in
// front; bit 7: JSON Lines instead of CSV), a byte for the largest read (1
// to 256), then the CSV text. The records, and the error if any, are the
// same however the input is cut into blocks and reads, and the same as a
// plain byte-by-byte reader's (scalar_csv_reader.h); the records written
// back as CSV read back to the same fields; a batch run fails with nothing
// but a BatchError, and what it writes is rectangular CSV (every row as
// wide as the header) or one JSON object per line.
std::string CheckCsvReader(const std::uint8_t* data, std::size_t size);

// The certificate reader and its rows. Input: the bytes of a file. It gives
// at least one row; each row either has an error naming the file or twelve
// contents that are plain decimals with a point; the run over it writes one
// JSON object per row and throws nothing.
std::string CheckCertificate(const std::uint8_t* data, std::size_t size);

// Each returns an empty string when every check holds, else what failed.
// Any other exception than the ones named escapes.

}  // namespace cecalc::fuzz
