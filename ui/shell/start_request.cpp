#include "ui/shell/start_request.h"

namespace cecalc {
namespace {

bool NamesCertificate(const std::string& argument) {
  if (argument.empty() || argument.front() == '-') return false;
  std::string lower = argument;
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return lower.ends_with(".json") || lower.ends_with(".xml");
}

}  // namespace

StartArguments ReadStartArguments(const std::vector<std::string>& arguments) {
  StartArguments read;
  for (const std::string& argument : arguments) {
    if (argument == "--maximized") {
      read.request = StartRequest::kMaximized;
    } else if (argument == "--minimized") {
      read.request = StartRequest::kMinimized;
    } else if (argument == "--weldability") {
      read.weldability = true;
    } else if (read.certificate.empty() && NamesCertificate(argument)) {
      read.certificate = argument;
    } else {
      read.ignored.push_back(argument);
    }
  }
  return read;
}

std::string IgnoredArgumentMessage(const std::string& program_name, const std::string& argument) {
  return program_name + ": ignoring unknown argument '" + argument +
         "' (the window takes --maximized, --minimized or --weldability)";
}

}  // namespace cecalc
