// The page's batch runs through its bridge, natively, for the tests that
// hold the page's output to the command line's: the output goes to standard
// output, the messages to standard error, and the exit status is the run's.
//
//   web_workbook csv [KEY=VALUE | KEY]... < INPUT
//   web_workbook certificates [KEY=VALUE | KEY]... -- FILE...
//
// The keys are the page's (xlsx, json, extras, the welding conditions, ...).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web/web_api.h"

extern "C" std::int32_t cecalc_host_write(const char* data, std::size_t size) {
  return std::fwrite(data, 1, size, stdout) == size ? 0 : -1;
}

namespace {

WebText Text(const std::string& text) { return {text.data(), text.size()}; }

int Finish(int status) {
  std::fwrite(cecalc_result_data(), 1, cecalc_result_size(), stderr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: web_workbook csv|certificates [KEY=VALUE]... [-- FILE...]\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::vector<std::string> files;
  bool in_files = false;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (in_files) {
      files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      in_files = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    keys.push_back(argument.substr(0, equals));
    values.push_back(equals == std::string::npos ? std::string() : argument.substr(equals + 1));
  }
  std::vector<WebText> key_texts;
  std::vector<WebText> value_texts;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    key_texts.push_back(Text(keys[i]));
    value_texts.push_back(Text(values[i]));
  }
  if (mode == "csv") {
    const WebText name{nullptr, 0};
    int status = cecalc_batch_start(key_texts.data(), value_texts.data(), keys.size(), '.', &name);
    if (status != 0) return Finish(status);
    std::vector<char> piece(1 << 16);
    for (;;) {
      const std::size_t got = std::fread(piece.data(), 1, piece.size(), stdin);
      if (got == 0) return Finish(cecalc_batch_continue(0));
      char* space = cecalc_batch_space(got);
      std::memcpy(space, piece.data(), got);
      status = cecalc_batch_continue(static_cast<std::int32_t>(got));
      if (status != -1) return Finish(status);
    }
  }
  int status = cecalc_certificates_start(key_texts.data(), value_texts.data(), keys.size(), '.');
  if (status != 0) return Finish(status);
  for (const std::string& path : files) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    char* space = cecalc_certificates_space(bytes.size());
    std::copy(bytes.begin(), bytes.end(), space);
    const WebText name = Text(path);
    status = cecalc_certificates_add(&name, bytes.size(), nullptr);
    if (status != 0) return Finish(status);
  }
  return Finish(cecalc_certificates_finish());
}
