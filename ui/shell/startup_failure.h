// The box for an error that escapes before the event loop runs.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace cecalc {

struct StartupFailure {
  std::string class_name;
  // The file name of the module holding the code that raised the error: the
  // executable itself for the calculator's errors.
  std::string module_name;
  // That code's address relative to the start of its module (0 when the
  // error does not say where it arose).
  std::uintptr_t offset = 0;
  std::string message;
};

// Names the class of the error and, for the calculator's errors, where it
// was raised (the return address captured by its constructor, resolved to
// its module).
StartupFailure DescribeStartupFailure(const std::exception_ptr& error);

// "Exception <class> in module <module> at <offset as 8 hex digits>.", a
// line feed, then the message with one "." appended unless it is empty or
// already ends in "." (a weaker rule than the error box's).
std::string StartupFailureText(const StartupFailure& failure);

inline constexpr const char* kStartupFailureCaption = "Application Error";

// Shows the text in a message box of its own (no owner, modal over all the
// program's windows, error icon, one OK button) and returns when it is
// closed.
void ShowStartupFailure(const StartupFailure& failure) noexcept;

}  // namespace cecalc
