// Writing JSON strings for the JSON Lines output.
#pragma once

#include <string_view>

#include "commands/byte_buffer.h"

namespace cecalc {

// Appends text as a JSON string, quotes included. '"', '\' and the control
// characters are escaped; valid UTF-8 is copied as it is. JSON text must be
// UTF-8, so each byte sequence that is not (a maximal ill-formed subpart, as
// Unicode counts them) becomes one U+FFFD REPLACEMENT CHARACTER.
void AppendJsonString(ByteBuffer& out, std::string_view text);

}  // namespace cecalc
