// The calculator's error classes. Each carries the English message the user
// sees and can name its class (the start-up error box prints the name).
// Also the text an error box makes of a message: one rule for the window and
// the browser page.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace cecalc {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

  // Address of the code that created the error object (the return address of
  // its constructor call), so a report can say where the error arose; null
  // where the target has no such address (WebAssembly).
  const void* RaiseAddress() const noexcept { return raise_address_; }

 protected:
  Exception(std::string message, const void* raise_address);

 private:
  std::string message_;
  const void* raise_address_;
};

// A text that is not a number.
class EConvertError : public Exception {
 public:
  explicit EConvertError(std::string message);
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// The floating-point errors. Each has one fixed message.
class EOverflow : public Exception {
 public:
  EOverflow();
  const char* ClassName() const noexcept override { return "EOverflow"; }
};

class EInvalidOp : public Exception {
 public:
  EInvalidOp();
  const char* ClassName() const noexcept override { return "EInvalidOp"; }
};

class EZeroDivide : public Exception {
 public:
  EZeroDivide();
  const char* ClassName() const noexcept override { return "EZeroDivide"; }
};

inline constexpr const char* kOverflowMessage = "Floating point overflow";
inline constexpr const char* kInvalidOpMessage = "Invalid floating point operation";
inline constexpr const char* kZeroDivideMessage = "Floating point division by zero";

// The text the error box shows: the message, with one "." appended when the
// message is not empty and its last byte is above 46 (the code of "."). So a
// message ending in a letter, digit, "/", ":", "?" or any non-ASCII character
// gets a period; one ending in ".", ",", "!", ")", "-", "'", a space or any
// other byte up to 46 does not.
std::string ErrorBoxText(std::string_view message);

}  // namespace cecalc
