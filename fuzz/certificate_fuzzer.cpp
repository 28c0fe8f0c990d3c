// libFuzzer entry point for the checks of CheckCertificate (fuzz_checks.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc/extended.h"
#include "fuzz/fuzz_checks.h"

// libFuzzer calls this once before the first input, so every check runs in the floating-point mode
// set here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cecalc::SetStartupFloatingPointMode();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = cecalc::fuzz::CheckCertificate(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "check failed: %s\n", failure.c_str());
    // Ending the process abnormally is what makes libFuzzer report the input.
    std::abort();
  }
  return 0;
}
