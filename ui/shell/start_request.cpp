#include "ui/shell/start_request.h"

namespace cecalc {

StartArguments ReadStartArguments(const std::vector<std::string>& arguments) {
  StartArguments read;
  for (const std::string& argument : arguments) {
    if (argument == "--maximized") {
      read.request = StartRequest::kMaximized;
    } else if (argument == "--minimized") {
      read.request = StartRequest::kMinimized;
    } else if (argument == "--weldability") {
      read.weldability = true;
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
