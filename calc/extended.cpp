#include "calc/extended.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the calculator computes on the x87 unit"
#endif

#include <xmmintrin.h>

namespace cecalc {

void SetStartupFloatingPointMode() noexcept {
  // Bits 0-5: all six exceptions masked. Bits 8-9 = 11: 64-bit precision.
  // Bits 10-11 = 00: round to nearest. fninit empties the register stack and
  // clears the flags first, so nothing a library left behind survives.
  const unsigned short control = kStartupX87ControlWord;
  asm volatile("fninit\n\tfldcw %0" : : "m"(control));
  // The doubles themselves live in SSE registers; only conversions touch
  // them, but their rounding must be nearest as well. 0x1F80: all masked.
  _mm_setcsr(0x1F80);
}

unsigned ReadX87ControlWord() noexcept {
  unsigned short control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

}  // namespace cecalc
