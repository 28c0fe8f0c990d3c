// The main window: the title band, the instruction, twelve fields for the
// element contents under their symbols, Calculate and Exit.
//
// Everything about its look and behaviour comes from its stored layout
// (form1_layout.h) and from the controls it is made of; the class itself holds
// only its controls and the two click handlers.
#pragma once

#include <QObject>

#include "ui/controls.h"
#include "ui/shell/form.h"

namespace cecalc {

class TForm1 : public TForm {
 public:
  // Creates the window hidden, from its stored layout.
  TForm1();

  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label6;
  TLabel* Label7;
  TLabel* Label8;
  TLabel* Label9;
  TLabel* Label10;
  TLabel* Label11;
  TLabel* Label12;
  TLabel* Label13;
  TLabel* Label14;
  TEdit* Edit1;
  TEdit* Edit2;
  TEdit* Edit3;
  TEdit* Edit4;
  TEdit* Edit5;
  TEdit* Edit6;
  TEdit* Edit7;
  TEdit* Edit8;
  TEdit* Edit9;
  TEdit* Edit10;
  TEdit* Edit11;
  TEdit* Edit12;
  TButton* Button1;
  TButton* Button2;

  // Calculate: the report for the twelve field texts, or the error of the
  // first field that is not a number, which the shell's guard shows.
  void Button1Click(QObject* Sender);
  // Exit: closes the window, which ends the program.
  void Button2Click(QObject* Sender);
};

// The one main window, created by the entry point.
extern TForm1* Form1;

}  // namespace cecalc
