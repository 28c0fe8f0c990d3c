#include <gtest/gtest.h>

#include "calc/extended.h"

int main(int argc, char** argv) {
  cecalc::SetStartupFloatingPointMode();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
