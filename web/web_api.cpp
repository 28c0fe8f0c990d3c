#include "web/web_api.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "calc/errors.h"
#include "calc/report.h"
#include "cli/batch.h"
#include "cli/command.h"
#include "cli/io.h"
#include "web/cli_arguments.h"

namespace {

std::string& Result() {
  static std::string result;
  return result;
}

std::string_view View(const WebText& text) {
  return text.data == nullptr ? std::string_view() : std::string_view(text.data, text.size);
}

std::vector<std::string_view> Words(const WebText* args, std::size_t count) {
  std::vector<std::string_view> words;
  words.reserve(count);
  for (std::size_t i = 0; i < count; ++i) words.push_back(View(args[i]));
  return words;
}

cecalc::FieldTexts Fields(const WebText* texts) {
  cecalc::FieldTexts fields;
  for (std::size_t i = 0; i < cecalc::kFieldCount; ++i) fields[i] = View(texts[i]);
  return fields;
}

// The error box's rule: a period after a message whose last byte is above
// the code of the period itself. A UTF-8 text that ends in a character
// beyond ASCII ends in a byte of 0x80 or more, so it gets one too.
std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  constexpr unsigned char kPeriod = '.';
  if (!text.empty() && static_cast<unsigned char>(text.back()) > kPeriod) text += '.';
  return text;
}

int Answer(int status, std::string text) {
  Result() = std::move(text);
  return status;
}

class HostSink final : public cecalc::ByteSink {
 public:
  void Write(std::string_view bytes) override {
    if (cecalc_host_write(bytes.data(), bytes.size()) != 0) {
      throw cecalc::BatchError("cannot write the output");
    }
  }
};

// A batch run and the input it is fed.
struct FedRun {
  explicit FedRun(const cecalc::BatchOptions& options)
      : input(options.input_name), runner(input, output, options) {}
  cecalc::FeedSource input;
  HostSink output;
  cecalc::BatchRunner runner;
};

std::unique_ptr<FedRun>& TheRun() {
  static std::unique_ptr<FedRun> run;
  return run;
}

}  // namespace

extern "C" {

const char* cecalc_result_data() { return Result().data(); }
std::size_t cecalc_result_size() { return Result().size(); }

int cecalc_calculate(const WebText* texts, char decimal_separator) {
  try {
    return Answer(0, cecalc::CalculateCommand(Fields(texts), decimal_separator));
  } catch (const cecalc::Exception& error) {
    return Answer(1, ErrorBoxText(error.Message()));
  } catch (const std::exception& error) {
    return Answer(1, ErrorBoxText(error.what()));
  }
}

int cecalc_extras(const WebText* texts, char decimal_separator, const WebText* args,
                  std::size_t arg_count) {
  try {
    const cecalc::ExtrasArguments parsed =
        cecalc::ParseExtrasArguments(Words(args, arg_count), Fields(texts), decimal_separator);
    // As on the command line, a usage error comes before anything is read.
    if (!parsed.usage_problem.empty()) return Answer(1, ErrorBoxText(parsed.usage_problem));
    return Answer(0, cecalc::ComputeSingleMode(parsed.line, decimal_separator).extras);
  } catch (const cecalc::Exception& error) {
    return Answer(1, ErrorBoxText(error.Message()));
  } catch (const std::exception& error) {
    return Answer(1, ErrorBoxText(error.what()));
  }
}

int cecalc_batch_start(const WebText* args, std::size_t arg_count, char decimal_separator,
                       const WebText* input_name) {
  TheRun().reset();
  const cecalc::BatchArguments parsed =
      cecalc::ParseBatchArguments(Words(args, arg_count), decimal_separator);
  if (!parsed.usage_error.empty()) return Answer(2, parsed.usage_error);

  cecalc::BatchOptions options;
  options.format = parsed.json ? cecalc::OutputFormat::kJsonLines : cecalc::OutputFormat::kCsv;
  options.decimal_separator = decimal_separator;
  // The page has one thread per worker; the output is the same for any
  // number of jobs.
  options.jobs = 1;
  if (input_name->data != nullptr) options.input_name = std::string(View(*input_name));
  options.extras = parsed.extras;
  options.field_separator = parsed.field_separator;
  options.choose_field_separator = true;
  TheRun() = std::make_unique<FedRun>(options);
  return Answer(0, std::string());
}

char* cecalc_batch_space(std::size_t size) {
  if (!TheRun()) return nullptr;
  try {
    return TheRun()->input.Space(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int cecalc_batch_continue(std::int32_t size) {
  if (!TheRun()) return Answer(2, "cecalc-cli: no batch run was started\n");
  FedRun& run = *TheRun();
  if (size > 0) {
    run.input.Feed(static_cast<std::size_t>(size));
  } else if (size == 0) {
    run.input.End();
  } else {
    run.input.Fail();
  }
  int status = 0;
  std::string message;
  try {
    const cecalc::RowTally tally = run.runner.Continue();
    if (tally.failed != 0) {
      status = 1;
      message = "cecalc-cli: " + std::to_string(tally.failed) + " of " +
                std::to_string(tally.rows) + " rows failed\n";
    }
  } catch (const cecalc::InputPending&) {
    return -1;
  } catch (const std::exception& error) {
    status = 2;
    message = "cecalc-cli: " + std::string(error.what()) + "\n";
  }
  TheRun().reset();
  return Answer(status, std::move(message));
}

}  // extern "C"
