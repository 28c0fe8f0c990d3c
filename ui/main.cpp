// cecalc: the carbon-equivalent calculator's window program.
#include "ui/form1.h"
#include "ui/shell/application.h"
#include "ui/weldability_entry.h"

int main(int argc, char** argv) {
  using namespace cecalc;
  return RunProgram(argc, argv, [] {
    Application->Initialize();
    Application->CreateForm(Form1);
    InstallWeldabilityKey(*Form1);
    if (Application->GetStartArguments().weldability) {
      // cecalc --weldability: the weldability window alone, the calculator
      // a menu entry away.
      Application->SetShowMainForm(false);
      OpenWeldability(nullptr);
    }
    Application->Run();
    CloseWeldability();
  });
}
