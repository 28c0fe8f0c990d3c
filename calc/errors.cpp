#include "calc/errors.h"

#include <utility>

#include "calc/portability.h"

// The constructors stay out of line and are never inlined: the return address
// each one captures must be its caller's, the code that raised the error.

namespace cecalc {

CECALC_NOINLINE Exception::Exception(std::string message)
    : Exception(std::move(message), CECALC_RETURN_ADDRESS()) {}

Exception::Exception(std::string message, const void* raise_address)
    : message_(std::move(message)), raise_address_(raise_address) {}

CECALC_NOINLINE EConvertError::EConvertError(std::string message)
    : Exception(std::move(message), CECALC_RETURN_ADDRESS()) {}

CECALC_NOINLINE EOverflow::EOverflow() : Exception(kOverflowMessage, CECALC_RETURN_ADDRESS()) {}

CECALC_NOINLINE EInvalidOp::EInvalidOp() : Exception(kInvalidOpMessage, CECALC_RETURN_ADDRESS()) {}

CECALC_NOINLINE EZeroDivide::EZeroDivide()
    : Exception(kZeroDivideMessage, CECALC_RETURN_ADDRESS()) {}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  constexpr unsigned char kPeriod = '.';
  if (!text.empty() && static_cast<unsigned char>(text.back()) > kPeriod) text += '.';
  return text;
}

}  // namespace cecalc
