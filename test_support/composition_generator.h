// Realistic mill-certificate rows for the batch benchmark and the tests.
#pragma once

#include <cstdint>

#include "commands/io.h"

namespace cecalc {

// Writes a CSV file with a header and rows of heat number, grade and the
// twelve element contents of structural and low-alloy steels, each content
// with two to five decimals. The same rows and seed give the same bytes on
// every machine.
void GenerateCompositions(std::uint64_t rows, std::uint64_t seed, ByteSink& out);

}  // namespace cecalc
