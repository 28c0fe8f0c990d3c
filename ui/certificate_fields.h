// The calculator's twelve fields filled from a mill certificate (EN 10168,
// JSON or XML; commands/certificates.h): a file dropped on the window, or
// the FILE of `cecalc FILE`. The first chemical analysis fills them; where
// the certificate has several, a small chooser lists heat and analysis.
// The contents go in with the window's decimal separator, and nothing else
// of the window changes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace cecalc {

class TForm1;

// Picks one of several analyses by its label ("heat, analysis"): its
// index, or nothing where the user cancels.
using AnalysisChooser =
    std::function<std::optional<std::size_t>(const std::vector<std::string>& labels)>;

// The chooser the window shows: a list in a small modal dialog over parent,
// the first analysis selected.
std::optional<std::size_t> ChooseAnalysis(QWidget* parent, const std::vector<std::string>& labels);

// Reads the certificate at path and puts the chosen analysis's contents into
// the fields. Raises std::runtime_error with the reason (the file named)
// where the file cannot be read or that analysis cannot be computed; the
// fields then stay as they were, as they do when the chooser is cancelled.
void FillFieldsFromCertificate(TForm1& form, const std::string& path,
                               const AnalysisChooser& choose);

// Makes the window take a certificate file dropped on it (the first file of
// a drop); what goes wrong shows in the window's error box.
void AcceptCertificateDrops(TForm1& form);

// `cecalc FILE`: once the event loop runs, fills the fields from the
// certificate at path as a drop would (chooser and error box included).
void FillFieldsOnStart(TForm1& form, const std::string& path);

}  // namespace cecalc
