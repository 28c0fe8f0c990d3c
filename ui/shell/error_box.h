// The error box's text: the message of an error. The period the box appends
// to it is the core's rule (ErrorBoxText, calc/errors.h), which the browser
// page follows as well.
#pragma once

#include <exception>
#include <string>

namespace cecalc {

// The message of an error: Message() for the calculator's errors, what()
// for any other exception.
std::string ErrorMessage(const std::exception& error);

// What the guard shows for something thrown that is no exception object.
inline constexpr const char* kUnknownErrorMessage = "Unknown exception";

}  // namespace cecalc
