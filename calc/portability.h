// The core's few compiler-specific pieces, in one place: what a compiler
// other than GCC and clang, or a target such as WebAssembly, needs instead.
#pragma once

#include <cstring>
#include <type_traits>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// Kept out of line: a function whose inlining would only grow its callers, or
// whose return address must be its caller's.
// CECALC_ALWAYS_INLINE: inlined even where the compiler would not, for the
// few small steps whose call would cost as much as their work.
// CECALC_PURE_VALUE: a function whose result depends on its arguments' values
// alone and which has no effect, so that the compiler may compute a repeated
// call once.
#if defined(__GNUC__) || defined(__clang__)
#define CECALC_NOINLINE [[gnu::noinline]]
#define CECALC_COLD [[gnu::cold]]
#define CECALC_ALWAYS_INLINE [[gnu::always_inline]] inline
#define CECALC_PURE_VALUE [[gnu::const]]
#elif defined(_MSC_VER)
#define CECALC_NOINLINE __declspec(noinline)
#define CECALC_COLD
#define CECALC_ALWAYS_INLINE __forceinline
#define CECALC_PURE_VALUE
#else
#define CECALC_NOINLINE
#define CECALC_COLD
#define CECALC_ALWAYS_INLINE inline
#define CECALC_PURE_VALUE
#endif

// The return address of the current function's call, where the target has
// one to give: the place in the caller's code. WebAssembly has no addresses
// of code; there it is null, as with an unknown compiler.
// CECALC_HAVE_RETURN_ADDRESS says whether it gives one (1) or null (0).
#if defined(__EMSCRIPTEN__) || defined(__wasm__)
#define CECALC_RETURN_ADDRESS() (static_cast<const void*>(nullptr))
#define CECALC_HAVE_RETURN_ADDRESS 0
#elif defined(__GNUC__) || defined(__clang__)
#define CECALC_RETURN_ADDRESS() (static_cast<const void*>(__builtin_return_address(0)))
#define CECALC_HAVE_RETURN_ADDRESS 1
#elif defined(_MSC_VER)
#define CECALC_RETURN_ADDRESS() (static_cast<const void*>(_ReturnAddress()))
#define CECALC_HAVE_RETURN_ADDRESS 1
#else
#define CECALC_RETURN_ADDRESS() (static_cast<const void*>(nullptr))
#define CECALC_HAVE_RETURN_ADDRESS 0
#endif

namespace cecalc {

// std::bit_cast, which not every standard library of a C++20 compiler has
// yet (Emscripten's libc++ 14 lacks it).
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) To BitCast(const From& from)
noexcept {
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace cecalc
