// cecalc: the carbon-equivalent calculator's window program.
#include "ui/form1.h"
#include "ui/shell/application.h"

int main(int argc, char** argv) {
  using namespace cecalc;
  return RunProgram(argc, argv, [] {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  });
}
