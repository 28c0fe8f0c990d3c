// Writing CSV fields (RFC 4180).
#pragma once

#include <string_view>

#include "commands/byte_buffer.h"

namespace cecalc {

// RFC 4180 asks for quotes around a field that holds a comma (or whichever
// separator the fields have), a quote, a CR or an LF. A field that starts with a UTF-8 byte order
// mark is quoted too: at the start of a file, a reader would take it for the file's own and drop
// it. Every other field, the empty one included, is written bare.
bool CsvFieldNeedsQuotes(std::string_view text, char separator = ',') noexcept;

// Appends text as one field, quoted exactly when it needs quotes, with each
// '"' inside doubled.
void AppendCsvField(ByteBuffer& out, std::string_view text, char separator = ',');

}  // namespace cecalc
