#include "calc/extended.h"

#include <gtest/gtest.h>

#include "calc/errors.h"
#include "calc/number_text.h"
#include "calc/test_support.h"

namespace cecalc {
namespace {

#if CECALC_HAVE_X87
void LoadX87ControlWord(unsigned short control) { asm volatile("fldcw %0" : : "m"(control)); }

TEST(FloatingPointMode, StartupModeUndoesWhateverWasLoadedBefore) {
  // 0x027F: 53-bit precision, as some libraries leave the unit; 0x0C7F also
  // rounds toward zero. Either would change the last digits.
  for (unsigned short before : std::initializer_list<unsigned short>{0x027F, 0x0C7F, 0x0F7F}) {
    SCOPED_TRACE(before);
    LoadX87ControlWord(before);
    SetStartupFloatingPointMode();
    EXPECT_EQ(ReadX87ControlWord(), kStartupX87ControlWord);
    // 0.1 needs all 64 significand bits and the rounding up of the last one.
    EXPECT_EQ(test::ExtendedHex(ParseNumberText("0.1", '.')), "0x3FFBCCCCCCCCCCCCCCCD");
    EXPECT_EQ(FormatNumberText(1.0 / 3.0, '.'), "0.333333333333333");
  }
}

#endif

TEST(FloatingPointMode, ExceptionsStayMaskedAndOverflowIsChecked) {
  SetStartupFloatingPointMode();
  // An infinity, not a trap: the overflow is reported by the narrowing.
  const Extended huge = test::NearestExtended("1e4000");
  EXPECT_THROW(NarrowToDouble(huge), EOverflow);
  EXPECT_TRUE(IsInf(huge * huge));
#if CECALC_HAVE_X87
  EXPECT_EQ(ReadX87ControlWord() & 0x3F, 0x3Fu);
#endif
}

}  // namespace
}  // namespace cecalc
