#include "web/web_api.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/errors.h"
#include "calc/report.h"
#include "commands/batch.h"
#include "commands/certificate_batch.h"
#include "commands/certificates.h"
#include "commands/data_tree.h"
#include "commands/field_separator.h"
#include "commands/io.h"
#include "commands/json_writer.h"
#include "commands/single_mode.h"
#include "commands/weldability.h"
#include "commands/welding_conditions.h"
#include "commands/xlsx_package.h"

namespace {

std::string& Result() {
  static std::string result;
  return result;
}

std::string_view View(const WebText& text) {
  return text.data == nullptr ? std::string_view() : std::string_view(text.data, text.size);
}

cecalc::FieldTexts Fields(const WebText* texts) {
  cecalc::FieldTexts fields;
  for (std::size_t i = 0; i < cecalc::kFieldCount; ++i) fields[i] = View(texts[i]);
  return fields;
}

int Answer(int status, std::string text) {
  Result() = std::move(text);
  return status;
}

// The page's options by their keys, as texts: the batch's own and the
// welding conditions.
struct PageOptions {
  bool json = false;
  bool extras = false;
  std::optional<std::string> separator;
  std::optional<std::string> decimal;
  std::optional<std::string> jobs;
  std::optional<std::string> below_limit;
  cecalc::ConditionTexts conditions;
  // The first key that is none of them, or empty.
  std::string unknown;
  // The output as a workbook (.xlsx).
  bool xlsx = false;
};

// Reads count pairs of key and text; the batch's own keys are taken only
// where batch_keys.
PageOptions ReadKeys(const WebText* keys, const WebText* values, std::size_t count, bool batch_keys,
                     bool certificate_keys = false) {
  PageOptions options;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view key = View(keys[i]);
    const std::string value(View(values[i]));
    if (const std::optional<cecalc::Condition> condition = cecalc::FindConditionByKey(key)) {
      options.conditions[*condition] = value;
    } else if (batch_keys && key == "json") {
      options.json = true;
    } else if (batch_keys && key == "extras") {
      options.extras = true;
    } else if (batch_keys && key == "separator") {
      options.separator = value;
    } else if (batch_keys && key == "decimal") {
      options.decimal = value;
    } else if (batch_keys && key == "jobs") {
      options.jobs = value;
    } else if (batch_keys && key == "xlsx") {
      options.xlsx = true;
    } else if (certificate_keys && key == "belowLimit") {
      options.below_limit = value;
    } else if (options.unknown.empty()) {
      options.unknown = std::string(key.empty() ? std::string_view("''") : key);
    }
  }
  return options;
}

// Why the batch's options cannot run, in the order the command line checks
// its own; empty when they can.
std::string BatchProblem(const PageOptions& options, const cecalc::ExtrasRequest& extras) {
  if (!options.unknown.empty()) return "unknown option '" + options.unknown + "'";
  if (options.xlsx && options.json) return "give either json or xlsx, not both";
  if (options.jobs && !cecalc::ReadJobs(*options.jobs)) {
    return cecalc::JobsProblem("jobs", *options.jobs);
  }
  std::string problem =
      cecalc::ConditionsNeedExtrasProblem(extras, cecalc::ConditionGroup::kPreheat);
  if (problem.empty()) problem = cecalc::HeatInputTwiceProblem(extras.welding);
  if (problem.empty() && options.separator &&
      cecalc::SeparatorFromOption(*options.separator) == 0) {
    problem = cecalc::SeparatorProblem("separator", *options.separator);
  }
  if (problem.empty() && options.decimal && cecalc::DecimalFromOption(*options.decimal) == 0) {
    problem = cecalc::DecimalProblem("decimal", *options.decimal);
  }
  if (problem.empty()) {
    problem = cecalc::ConditionsNeedExtrasProblem(extras, cecalc::ConditionGroup::kCooling);
  }
  if (problem.empty()) problem = extras.welding.FirstError();
  return problem;
}

class HostSink final : public cecalc::ByteSink {
 public:
  void Write(std::string_view bytes) override {
    if (cecalc_host_write(bytes.data(), bytes.size()) != 0) {
      throw cecalc::BatchError("cannot write the output");
    }
  }
};

// A run's output: the host's, or a workbook that goes to the host whole
// once the run has ended.
class RunSink final : public cecalc::ByteSink {
 public:
  explicit RunSink(const cecalc::BatchOptions& options) {
    if (options.format == cecalc::OutputFormat::kXlsx) {
      workbook_ = std::make_unique<cecalc::XlsxPackage>(host_);
    }
  }
  void Write(std::string_view bytes) override {
    if (workbook_) {
      workbook_->Write(bytes);
    } else {
      host_.Write(bytes);
    }
  }
  // Writes the workbook, if there is one. Returns the note on texts read
  // as Windows-1252 for it (naming input_name), or empty.
  std::string Close(const std::string& input_name) {
    if (!workbook_) return std::string();
    workbook_->Close();
    const auto [row, column] = workbook_->FirstWindows1252Cell();
    workbook_.reset();
    if (row == 0) return std::string();
    return input_name +
           ": text that is not UTF-8 was read as Windows-1252 for the workbook (first in row " +
           std::to_string(row) + ", column " + std::to_string(column) +
           "); if the input is in another encoding, save it as CSV UTF-8\n";
  }

 private:
  HostSink host_;
  std::unique_ptr<cecalc::XlsxPackage> workbook_;
};

cecalc::OutputFormat FormatOf(const PageOptions& page) {
  if (page.xlsx) return cecalc::OutputFormat::kXlsx;
  return page.json ? cecalc::OutputFormat::kJsonLines : cecalc::OutputFormat::kCsv;
}

// A batch run and the input it is fed.
struct FedRun {
  explicit FedRun(const cecalc::BatchOptions& options)
      : name(options.input_name),
        input(options.input_name),
        output(options),
        runner(input, output, options) {}
  std::string name;
  cecalc::FeedSource input;
  RunSink output;
  cecalc::BatchRunner runner;
};

std::unique_ptr<FedRun>& TheRun() {
  static std::unique_ptr<FedRun> run;
  return run;
}

// A certificate run and the room for its next file.
struct CertificateRunState {
  CertificateRunState(const cecalc::BatchOptions& options,
                      const cecalc::CertificateOptions& certificate)
      : output(options), run(output, options, certificate) {}
  RunSink output;
  cecalc::CertificateRun run;
};

std::unique_ptr<CertificateRunState>& TheCertificateRun() {
  static std::unique_ptr<CertificateRunState> run;
  return run;
}

// The bytes of the next certificate file.
std::string& CertificateSpace() {
  static std::string space;
  return space;
}

// The rows of the run that ended last.
cecalc::RowTally& LastTally() {
  static cecalc::RowTally tally;
  return tally;
}

}  // namespace

extern "C" {

const char* cecalc_result_data() { return Result().data(); }
std::size_t cecalc_result_size() { return Result().size(); }

int cecalc_calculate(const WebText* texts, char decimal_separator) {
  try {
    return Answer(0, cecalc::CalculateCommand(Fields(texts), decimal_separator));
  } catch (const cecalc::Exception& error) {
    return Answer(1, cecalc::ErrorBoxText(error.Message()));
  } catch (const std::exception& error) {
    return Answer(1, cecalc::ErrorBoxText(error.what()));
  }
}

int cecalc_extras(const WebText* texts, char decimal_separator, const WebText* keys,
                  const WebText* values, std::size_t count) {
  try {
    const PageOptions options = ReadKeys(keys, values, count, false);
    if (!options.unknown.empty()) {
      return Answer(1, cecalc::ErrorBoxText("unknown condition '" + options.unknown + "'"));
    }
    const cecalc::ExtrasRequest extras{
        .enabled = true,
        .welding =
            cecalc::WeldingRequest(options.conditions, decimal_separator, cecalc::Naming::kKey)};
    // As on the command line, a usage error comes before anything is read.
    std::string problem = cecalc::HeatInputTwiceProblem(extras.welding);
    if (problem.empty()) problem = cecalc::SingleModeConditionsProblem(extras.welding);
    if (!problem.empty()) return Answer(1, cecalc::ErrorBoxText(problem));
    return Answer(0, cecalc::ComputeSingleMode(Fields(texts), extras, decimal_separator).extras);
  } catch (const cecalc::Exception& error) {
    return Answer(1, cecalc::ErrorBoxText(error.Message()));
  } catch (const std::exception& error) {
    return Answer(1, cecalc::ErrorBoxText(error.what()));
  }
}

int cecalc_curves(const WebText* texts, char decimal_separator, const WebText* keys,
                  const WebText* values, std::size_t count) {
  try {
    const PageOptions options = ReadKeys(keys, values, count, false);
    if (!options.unknown.empty()) {
      return Answer(1, cecalc::ErrorBoxText("unknown condition '" + options.unknown + "'"));
    }
    cecalc::WeldabilityInput input;
    for (std::size_t i = 0; i < cecalc::kFieldCount; ++i) input.fields[i] = View(texts[i]);
    for (const cecalc::ConditionRow& row : cecalc::kConditionTable) {
      if (options.conditions[row.id]) input[row.id] = *options.conditions[row.id];
    }
    const cecalc::WeldabilityView view =
        cecalc::ComputeWeldability(input, decimal_separator, cecalc::Naming::kKey);
    if (!view.problem.empty()) return Answer(1, cecalc::ErrorBoxText(view.problem));
    return Answer(0, cecalc::CurvesJson(view));
  } catch (const std::exception& error) {
    return Answer(1, cecalc::ErrorBoxText(error.what()));
  }
}

int cecalc_batch_start(const WebText* keys, const WebText* values, std::size_t count,
                       char decimal_separator, const WebText* input_name) {
  TheRun().reset();
  try {
    const PageOptions page = ReadKeys(keys, values, count, true);
    const cecalc::ExtrasRequest extras{
        .enabled = page.extras,
        .welding =
            cecalc::WeldingRequest(page.conditions, decimal_separator, cecalc::Naming::kKey)};
    if (const std::string problem = BatchProblem(page, extras); !problem.empty()) {
      return Answer(2, problem + "\n");
    }
    cecalc::BatchOptions options;
    options.format = FormatOf(page);
    options.decimal_separator = decimal_separator;
    // The page has one thread per worker; the output is the same for any
    // number of jobs.
    options.jobs = 1;
    if (input_name->data != nullptr) options.input_name = std::string(View(*input_name));
    options.extras = extras;
    options.field_separator = page.separator ? cecalc::SeparatorFromOption(*page.separator) : 0;
    options.choose_field_separator = true;
    options.cell_decimal_separator = page.decimal ? cecalc::DecimalFromOption(*page.decimal) : 0;
    TheRun() = std::make_unique<FedRun>(options);
    return Answer(0, std::string());
  } catch (const std::exception& error) {
    return Answer(2, std::string(error.what()) + "\n");
  }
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
  if (!TheRun()) return Answer(2, "no batch run was started\n");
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
  LastTally() = {};
  try {
    const cecalc::RowTally tally = run.runner.Continue();
    // A run that failed (below) writes no workbook, as on the command line.
    message = run.output.Close(run.name);
    LastTally() = tally;
    if (tally.failed != 0) {
      status = 1;
      message += cecalc::RowsFailedMessage(tally, "decimal") + "\n";
    }
  } catch (const cecalc::InputPending&) {
    return -1;
  } catch (const std::exception& error) {
    status = 2;
    message = std::string(error.what()) + "\n";
  }
  TheRun().reset();
  return Answer(status, std::move(message));
}

int cecalc_certificates_start(const WebText* keys, const WebText* values, std::size_t count,
                              char decimal_separator) {
  TheCertificateRun().reset();
  try {
    const PageOptions page = ReadKeys(keys, values, count, true, true);
    const cecalc::ExtrasRequest extras{
        .enabled = page.extras,
        .welding =
            cecalc::WeldingRequest(page.conditions, decimal_separator, cecalc::Naming::kKey)};
    if (const std::string problem = BatchProblem(page, extras); !problem.empty()) {
      return Answer(2, problem + "\n");
    }
    cecalc::CertificateOptions certificate;
    if (page.below_limit) {
      const std::optional<cecalc::BelowLimit> mode = cecalc::ReadBelowLimit(*page.below_limit);
      if (!mode) {
        return Answer(2, "belowLimit needs limit or zero, not '" + *page.below_limit + "'\n");
      }
      certificate.below_limit = *mode;
    }
    cecalc::BatchOptions options;
    options.format = FormatOf(page);
    options.decimal_separator = decimal_separator;
    options.input_name = "certificates";
    options.extras = extras;
    if (page.separator) options.field_separator = cecalc::SeparatorFromOption(*page.separator);
    options.cell_decimal_separator = page.decimal ? cecalc::DecimalFromOption(*page.decimal) : 0;
    TheCertificateRun() = std::make_unique<CertificateRunState>(options, certificate);
    return Answer(0, std::string());
  } catch (const std::exception& error) {
    TheCertificateRun().reset();
    return Answer(2, std::string(error.what()) + "\n");
  }
}

char* cecalc_certificates_space(std::size_t size) {
  try {
    std::string& space = CertificateSpace();
    space.clear();
    space.shrink_to_fit();
    space.resize(size);
    return space.data();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int cecalc_certificates_add(const WebText* name, std::size_t size, const WebText* read_error) {
  if (!TheCertificateRun()) return Answer(2, "no certificate run was started\n");
  try {
    cecalc::CertificateFile file;
    file.name = std::string(View(*name));
    if (read_error != nullptr && read_error->data != nullptr) {
      file.error = file.name + ": cannot be read: " + std::string(View(*read_error));
    } else if (size > cecalc::kMaxDataFileBytes) {
      // Too large to be a certificate, as the command line says without
      // reading it: the page need not read it either.
      file.error = file.name + ": " + cecalc::DataFileSizeProblem(size);
    } else {
      const std::string& space = CertificateSpace();
      file.SetBytes(std::string_view(space).substr(0, std::min(size, space.size())));
    }
    CertificateSpace() = std::string();
    TheCertificateRun()->run.Add(file);
    return Answer(0, std::string());
  } catch (const std::exception& error) {
    TheCertificateRun().reset();
    return Answer(2, std::string(error.what()) + "\n");
  }
}

int cecalc_certificates_finish() {
  if (!TheCertificateRun()) return Answer(2, "no certificate run was started\n");
  LastTally() = {};
  const cecalc::RowTally tally = TheCertificateRun()->run.tally();
  try {
    TheCertificateRun()->output.Close("certificates");
  } catch (const std::exception& error) {
    TheCertificateRun().reset();
    return Answer(2, std::string(error.what()) + "\n");
  }
  TheCertificateRun().reset();
  LastTally() = tally;
  if (tally.failed == 0) return Answer(0, std::string());
  return Answer(
      1, std::to_string(tally.failed) + " of " + std::to_string(tally.rows) + " rows failed\n");
}

int cecalc_certificate_fields(const WebText* name, std::size_t size, char decimal_separator) {
  try {
    std::string bytes = std::move(CertificateSpace());
    CertificateSpace() = std::string();
    bytes.resize(std::min(size, bytes.size()));
    const std::size_t length = bytes.size();
    bytes.resize(length + cecalc::kDataPadding);
    const std::vector<cecalc::CertificateAnalysis> analyses =
        cecalc::ReadCertificate(View(*name), bytes.data(), length, {});
    cecalc::ByteBuffer out;
    out.Append('[');
    for (std::size_t i = 0; i < analyses.size(); ++i) {
      const cecalc::CertificateAnalysis& analysis = analyses[i];
      if (i != 0) out.Append(',');
      out.Append("{\"certificate\":");
      cecalc::AppendJsonString(out, analysis.columns[1]);
      out.Append(",\"heat\":");
      cecalc::AppendJsonString(out, analysis.columns[2]);
      out.Append(",\"analysis\":");
      cecalc::AppendJsonString(out, analysis.columns[6]);
      out.Append(",\"contents\":[");
      for (std::size_t field = 0; field < analysis.contents.size(); ++field) {
        if (field != 0) out.Append(',');
        std::string content = analysis.contents[field];
        std::replace(content.begin(), content.end(), '.', decimal_separator);
        cecalc::AppendJsonString(out, content);
      }
      out.Append("],\"note\":");
      cecalc::AppendJsonString(out, analysis.note);
      out.Append(",\"error\":");
      cecalc::AppendJsonString(out, analysis.error);
      out.Append('}');
    }
    out.Append(']');
    return Answer(0, std::string(out.view()));
  } catch (const std::exception& error) {
    return Answer(2, std::string(error.what()) + "\n");
  }
}

double cecalc_batch_rows() { return static_cast<double>(LastTally().rows); }
double cecalc_batch_failed_rows() { return static_cast<double>(LastTally().failed); }

}  // extern "C"
