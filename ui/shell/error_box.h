// The error box's text rules.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace cecalc {

// The text the error box shows: the message, with one "." appended when the
// message is not empty and its last byte is above 46 (the code of "."). So a
// message ending in a letter, digit, "/", ":", "?" or any non-ASCII character
// gets a period; one ending in ".", ",", "!", ")", "-", "'", a space or any
// other byte up to 46 does not.
std::string ErrorBoxText(std::string_view message);

// The message of an error: Message() for the calculator's errors, what()
// for any other exception.
std::string ErrorMessage(const std::exception& error);

// What the guard shows for something thrown that is no exception object.
inline constexpr const char* kUnknownErrorMessage = "Unknown exception";

}  // namespace cecalc
