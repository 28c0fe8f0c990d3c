#include "calc/errors.h"

#include <utility>

// The constructors stay out of line and are never inlined: the return address
// each one captures must be its caller's, the code that raised the error.

namespace cecalc {

[[gnu::noinline]] Exception::Exception(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

Exception::Exception(std::string message, const void* raise_address)
    : message_(std::move(message)), raise_address_(raise_address) {}

[[gnu::noinline]] EConvertError::EConvertError(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

[[gnu::noinline]] EOverflow::EOverflow()
    : Exception(kOverflowMessage, __builtin_return_address(0)) {}

[[gnu::noinline]] EInvalidOp::EInvalidOp()
    : Exception(kInvalidOpMessage, __builtin_return_address(0)) {}

[[gnu::noinline]] EZeroDivide::EZeroDivide()
    : Exception(kZeroDivideMessage, __builtin_return_address(0)) {}

}  // namespace cecalc
