// How the main window is to appear when the event loop starts. A desktop
// asks for it on the command line, the way Linux programs are asked:
// `cecalc --maximized`, `cecalc --minimized` (also from a desktop entry's
// Exec line). The arguments are read once Qt has taken its own, such as
// -platform.
#pragma once

#include <string>
#include <vector>

namespace cecalc {

enum class StartRequest {
  kNormal,     // at the layout's place and size, active
  kMaximized,  // maximised and active; restoring gives the layout's place and size
  kMinimized,  // minimised to its task-bar entry, not activated
};

struct StartArguments {
  StartRequest request = StartRequest::kNormal;
  // "--weldability": the program starts with its weldability window.
  bool weldability = false;
  // `cecalc FILE`: the first argument that names a mill certificate (ends
  // in .json or .xml, in any case, and is no option), whose first analysis
  // fills the fields; empty for none.
  std::string certificate;
  // Every argument that is none of these, in order; they change nothing.
  std::vector<std::string> ignored;
};

// Reads the program's own arguments (argv without argv[0], after Qt has
// removed its own): "--maximized" and "--minimized", the last one given
// deciding.
StartArguments ReadStartArguments(const std::vector<std::string>& arguments);

// The line standard error gets for an ignored argument.
std::string IgnoredArgumentMessage(const std::string& program_name, const std::string& argument);

}  // namespace cecalc
