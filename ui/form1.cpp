#include "ui/form1.h"

#include <array>
#include <string>

#include "calc/report.h"
#include "regional/regional_settings.h"
#include "ui/form1_layout.h"
#include "ui/form_loader.h"
#include "ui/shell/message_form.h"

namespace cecalc {

TForm1* Form1 = nullptr;

TForm1::TForm1() {
  TLabel** const labels[] = {&Label1, &Label2, &Label3,  &Label4,  &Label5,  &Label6,  &Label7,
                             &Label8, &Label9, &Label10, &Label11, &Label12, &Label13, &Label14};
  TEdit** const edits[] = {&Edit1, &Edit2, &Edit3, &Edit4,  &Edit5,  &Edit6,
                           &Edit7, &Edit8, &Edit9, &Edit10, &Edit11, &Edit12};
  TButton** const buttons[] = {&Button1, &Button2};
  const HandlerBinding handlers[] = {
      {ClickHandler::kButton1Click, [this](QObject* sender) { Button1Click(sender); }},
      {ClickHandler::kButton2Click, [this](QObject* sender) { Button2Click(sender); }},
  };
  LoadForm(*this, kForm1Layout,
           {.labels = labels, .edits = edits, .buttons = buttons, .handlers = handlers});
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  const std::array<std::string, kFieldCount> texts = {
      Edit1->text().toStdString(),  Edit2->text().toStdString(),  Edit3->text().toStdString(),
      Edit4->text().toStdString(),  Edit5->text().toStdString(),  Edit6->text().toStdString(),
      Edit7->text().toStdString(),  Edit8->text().toStdString(),  Edit9->text().toStdString(),
      Edit10->text().toStdString(), Edit11->text().toStdString(), Edit12->text().toStdString()};
  FieldTexts views;
  for (std::size_t i = 0; i < kFieldCount; ++i) views[i] = texts[i];
  ShowReportDialog(CalculateCommand(views, DecimalSeparator()));
}

void TForm1::Button2Click(QObject* /*Sender*/) { CloseWindow(); }

}  // namespace cecalc
