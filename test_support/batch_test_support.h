// What the batch mode's tests share: a run over a text in memory, read at
// once or fed in pieces, and its output cut into lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/batch.h"
#include "commands/io.h"
#include "commands/welding_conditions.h"

namespace cecalc::test {

// The extras as a command line gives them: --extras and the conditions'
// texts, not yet read.
struct ExtrasTexts {
  bool enabled = false;
  std::optional<std::string> thickness = {};
  std::optional<std::string> hydrogen = {};
  std::optional<std::string> heat_input = {};
  std::optional<std::string> arc = {};
  struct Cooling {
    std::optional<std::string> working_temperature = {};
    std::optional<std::string> joint = {};
    std::optional<std::string> shape_factor = {};
    std::optional<std::string> t85_target = {};
  } cooling = {};

  // The request they make, read with decimal_separator and named as the
  // command line's options.
  ExtrasRequest Read(char decimal_separator = '.') const {
    ConditionTexts texts;
    texts[Condition::kThickness] = thickness;
    texts[Condition::kHydrogen] = hydrogen;
    texts[Condition::kHeatInput] = heat_input;
    texts[Condition::kArc] = arc;
    texts[Condition::kWorkingTemperature] = cooling.working_temperature;
    texts[Condition::kJoint] = cooling.joint;
    texts[Condition::kShapeFactor] = cooling.shape_factor;
    texts[Condition::kT85Target] = cooling.t85_target;
    return {.enabled = enabled,
            .welding = WeldingRequest(texts, decimal_separator, Naming::kOption)};
  }
};

struct BatchRun {
  std::string out;
  RowTally tally;
  std::string error;  // the BatchError, if the run ended with one
};

// The options the tests vary; every other one as by default.
inline BatchOptions RunOptions(OutputFormat format, unsigned jobs, std::size_t block_bytes,
                               char decimal_separator) {
  BatchOptions options;
  options.format = format;
  options.jobs = jobs;
  options.block_bytes = block_bytes;
  options.decimal_separator = decimal_separator;
  return options;
}

// Runs the batch mode over input, read at most 4096 bytes at a time, as the
// file "data.csv".
inline BatchRun RunBatchOn(std::string_view input, BatchOptions options) {
  StringSource source(input, 4096);
  StringSink sink;
  options.input_name = "data.csv";
  BatchRun run;
  try {
    run.tally = RunBatch(source, sink, options);
  } catch (const BatchError& error) {
    run.error = error.what();
  }
  run.out = sink.data();
  return run;
}

struct FedBatchRun {
  BatchRun run;
  std::size_t waits = 0;  // the InputPending the run stopped at
};

// The same run over input handed to a FeedSource piece bytes at a time,
// each piece once the run asks for more, as the browser page feeds it.
inline FedBatchRun RunBatchFed(std::string_view input, std::size_t piece, BatchOptions options) {
  FeedSource source("data.csv");
  StringSink sink;
  options.input_name = "data.csv";
  BatchRunner runner(source, sink, options);
  FedBatchRun fed;
  std::size_t position = 0;
  for (;;) {
    try {
      fed.run.tally = runner.Continue();
      break;
    } catch (const InputPending&) {
      ++fed.waits;
      if (position == input.size()) {
        source.End();
        continue;
      }
      const std::size_t n = std::min(piece, input.size() - position);
      std::copy_n(input.data() + position, n, source.Space(n));
      source.Feed(n);
      position += n;
    } catch (const BatchError& error) {
      fed.run.error = error.what();
      break;
    }
  }
  fed.run.out = sink.data();
  return fed;
}

// The lines of text without their LFs; a last line without one counts too.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace cecalc::test
