// The weldability window: the twelve contents with CE(IIW), CET and CEN, the
// preheat of EN 1011-2 method B, the cooling time t8/5 with the heat-input
// window, both curves, the batch of CSV files, and a one-page record as PDF
// or on paper. Every number and message in it is computed by the shared
// layer (commands/weldability.h, commands/batch.h) exactly as cecalc-cli
// --extras and --csv compute them; the window only lays them out.
//
// It is no form of the stored program: the calculator window (TForm1) stays
// as it is, and opens this one with F2 (ui/weldability_entry.h).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QString>

#include "commands/weldability.h"
#include "ui/batch_job.h"
#include "ui/curve_plot.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;

namespace cecalc {

class BatchTableModel;

// The fields of the conditions, by what they hold.
enum class WeldabilityField {
  kThickness,
  kHydrogen,
  kHeatInput,
  kVoltage,
  kCurrent,
  kTravelSpeed,
  kWorkingTemperature,
  kShapeFactor,
  kT85Target,
};

class WeldabilityWindow : public QMainWindow {
 public:
  explicit WeldabilityWindow(QWidget* parent = nullptr);
  ~WeldabilityWindow() override;

  // The contents as typed in the calculator's fields.
  void SetContents(const std::array<QString, kFieldCount>& texts);

  // --- What the user sees, for the tests -------------------------------
  QLineEdit* ContentField(std::size_t field) const { return contents_[field]; }
  QLabel* ContentError(std::size_t field) const { return content_errors_[field]; }
  QLineEdit* Field(WeldabilityField field) const;
  // The error shown beside a condition's field (the arc values share one).
  QLabel* ConditionError(Condition condition) const;
  QRadioButton* ArcMode() const { return arc_mode_; }
  QComboBox* Process() const { return process_; }
  QComboBox* Joint() const { return joint_; }
  QPushButton* UsePreheat() const { return use_preheat_; }
  QLabel* HeatInputText() const { return heat_input_text_; }
  QLabel* Problem() const { return problem_; }
  QPlainTextEdit* Results() const { return results_; }
  CurvePlot* Curve(CurveKind kind) const {
    return kind == CurveKind::kPreheat ? preheat_ : cooling_;
  }
  QTabWidget* Tabs() const { return tabs_; }
  const WeldabilityView& View() const { return view_; }
  // What Ctrl+C puts on the clipboard: every line shown, as text.
  QString ResultsText() const;
  // The texts as the view was computed from them.
  WeldabilityInput Input() const;

  // --- The record --------------------------------------------------------
  bool SaveRecordPdf(const QString& path);

  // --- The batch -----------------------------------------------------------
  // Takes a file to run (a message box says why one cannot be read).
  bool OpenBatchFile(const QString& path);
  // Several files at once: mill certificates (files or folders), which run
  // as cecalc-cli --certificates PATH... runs them; one CSV file.
  bool OpenBatchFiles(const QStringList& paths);
  // Runs the chosen file into the table.
  void RunBatch();
  // Runs it into a file of the format, replaced once the run has succeeded.
  void SaveBatch(const QString& path, OutputFormat format);
  void CancelBatch();
  bool BatchRunning() const { return job_->Running(); }
  QTableView* BatchTable() const { return table_; }
  QProgressBar* BatchProgress() const { return progress_; }
  QLabel* BatchStatus() const { return batch_status_; }
  QCheckBox* BatchExtras() const { return batch_extras_; }
  QComboBox* BatchSeparator() const { return batch_separator_; }
  // The request the batch would run with now.
  BatchRequest CurrentBatchRequest(OutputFormat format) const;
  // Told when a batch run has ended, after the window showed its outcome.
  std::function<void(const BatchOutcome&)> on_batch_done;

  // Shows the calculator window, if the program has one to show.
  std::function<void()> show_calculator;
  // Told when the window was closed.
  std::function<void()> on_closed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildInputs();
  QWidget* BuildResults();
  QWidget* BuildBatch();
  void BuildMenus();
  void Recompute();
  void ShowErrors();
  void CopyResults();
  void SaveCurve(CurveKind kind);
  void SaveRecordAs();
  void PrintRecord();
  void PaintRecord(QPainter& painter, const QRectF& page);
  void ChooseBatchFile();
  void ChooseBatchTarget(OutputFormat format);
  void StartBatch(OutputFormat format, const QString& target);
  void BatchDone(const BatchOutcome& outcome);
  void ShowBatchRunning(bool running);

  char separator_ = '.';
  QTabWidget* tabs_ = nullptr;
  std::array<QLineEdit*, kFieldCount> contents_{};
  std::array<QLabel*, kFieldCount> content_errors_{};
  std::array<QLineEdit*, 9> fields_{};
  std::array<QLabel*, kConditionCount> condition_errors_{};
  QRadioButton* typed_mode_ = nullptr;
  QRadioButton* arc_mode_ = nullptr;
  QComboBox* process_ = nullptr;
  QComboBox* joint_ = nullptr;
  QPushButton* use_preheat_ = nullptr;
  QLabel* heat_input_text_ = nullptr;
  QLabel* problem_ = nullptr;
  QPlainTextEdit* results_ = nullptr;
  CurvePlot* preheat_ = nullptr;
  CurvePlot* cooling_ = nullptr;
  WeldabilityView view_;

  std::optional<BatchInput> batch_input_;
  QLabel* batch_file_ = nullptr;
  QComboBox* batch_separator_ = nullptr;
  QCheckBox* batch_extras_ = nullptr;
  QPushButton* batch_run_ = nullptr;
  QPushButton* batch_cancel_ = nullptr;
  std::array<QPushButton*, 3> batch_save_{};
  QProgressBar* progress_ = nullptr;
  QLabel* batch_status_ = nullptr;
  QTableView* table_ = nullptr;
  BatchTableModel* model_ = nullptr;
  QSortFilterProxyModel* sorted_ = nullptr;
  QString batch_target_;
  std::unique_ptr<BatchJob> job_;
};

}  // namespace cecalc
