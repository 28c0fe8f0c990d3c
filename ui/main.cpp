// cecalc: the carbon-equivalent calculator's window program.
#include "ui/certificate_fields.h"
#include "ui/form1.h"
#include "ui/shell/application.h"
#include "ui/weldability_entry.h"

int main(int argc, char** argv) {
  using namespace cecalc;
  return RunProgram(argc, argv, [] {
    Application->Initialize();
    Application->CreateForm(Form1);
    InstallWeldabilityKey(*Form1);
    AcceptCertificateDrops(*Form1);
    // cecalc FILE: a mill certificate's first analysis in the fields.
    if (const std::string& certificate = Application->GetStartArguments().certificate;
        !certificate.empty()) {
      FillFieldsOnStart(*Form1, certificate);
    }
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
