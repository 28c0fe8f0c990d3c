/*
 * Builds the Qt window in which a composition and welding conditions are typed and the results and
 * curves shown, and in which CSV files or mill certificates run as a batch. Edits lead to
 * Recompute, which reads the widgets through Input, keeps the result in view_ and refreshes
 * errors, texts and plots from it; copying, the PDF and the printout draw on that same view_. On
 * the batch side an accepted file sets batch_input_, StartBatch hands a request to job_, and
 * BatchDone fills the table or reports the target. Recompute returns early until the widgets it
 * needs exist.
 */
#include "ui/weldability_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "calc/number_text.h"
#include "calc/preheat.h"
#include "commands/csv_reader.h"
#include "commands/field_separator.h"
#include "regional/regional_settings.h"

namespace cecalc {

// The rows of a batch run's CSV output, a failing row marked; sorted by the
// numbers where a column holds numbers.
class BatchTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the table with the text of one batch run. The field separator is worked out from the
  // text itself, the first record becomes header_, and a later record is a failing row when its
  // cell under the last header is not empty. rows_ and failed_ grow together, one entry per
  // record, so one row number serves both. Text without a record leaves an empty table.
  void SetOutput(const std::string& csv, char decimal_separator) {
    // The vectors change only between beginResetModel and endResetModel. Changed outside the pair,
    // they would leave the proxy and the view with indexes to rows that are gone.
    beginResetModel();
    header_.clear();
    rows_.clear();
    failed_.clear();
    std::string text = csv;
    std::size_t begin = 0;
    char separator = ',';
    // A first line such as "sep=;" names the separator in its fifth character, and parsing starts
    // behind that line. The length test keeps text[4] from being read when the text is just
    // "sep=".
    if (text.rfind("sep=", 0) == 0 && text.size() > 4) {
      separator = text[4];
      // Without a line end there is nothing but the separator line, so begin goes to the end of
      // the text and the parser gets zero bytes.
      begin = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
    } else {
      // Otherwise the character before the last "error" in the header row is taken: in
      // "C;Mn;CE;error" the word starts at 8, so the separator is the ';' at 7. If the word is
      // missing or opens the row, the comma stays.
      const std::size_t end = text.find('\n');
      const std::string first = text.substr(0, end);
      const std::size_t at = first.rfind("error");
      if (at != std::string::npos && at > 0) separator = first[at - 1];
    }
    CsvRecordParser parser(text.data() + begin, text.size() - begin, separator);
    CsvRecord record;
    bool first = true;
    std::size_t error_column = 0;
    while (parser.Next(record)) {
      std::vector<QString> cells;
      cells.reserve(record.fields.size());
      // The cells become QStrings that own their text, so rows_ does not depend on the record,
      // which the next call of Next fills again.
      for (const std::string_view field : record.fields) {
        cells.push_back(QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())));
      }
      if (first) {
        header_ = std::move(cells);
        // The last header column is the error column: index 3 for four headers. The test for an
        // empty header keeps the unsigned subtraction from wrapping below zero.
        error_column = header_.empty() ? 0 : header_.size() - 1;
        first = false;
        continue;
      }
      // This has to come before cells is moved into rows_ on the next line. A row too short to
      // reach the error column counts as not failing.
      failed_.push_back(error_column < cells.size() && !cells[error_column].isEmpty());
      rows_.push_back(std::move(cells));
    }
    // Set before the reset ends, because after it the proxy may ask data for sort keys, which are
    // read with this separator.
    decimal_separator_ = decimal_separator;
    endResetModel();
  }

  std::size_t FailedRows() const {
    return static_cast<std::size_t>(std::count(failed_.begin(), failed_.end(), true));
  }
  std::size_t Rows() const { return rows_.size(); }
  const std::vector<QString>& Header() const { return header_; }

  // The table is flat: a valid parent is a cell, and a cell has no children.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  // The width follows the header, so cells that a row has beyond it are not shown, while data
  // fills up a shorter row with empty text.
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(header_.size());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
      return section >= 0 && static_cast<std::size_t>(section) < header_.size()
                 ? QVariant(header_[static_cast<std::size_t>(section)])
                 : QVariant();
    }
    // Rows are numbered from 1 in the order of the output. The proxy maps the section back to the
    // source row, so a row keeps its number when the table is sorted.
    return section + 1;
  }
  // Serves one cell in several roles: its text for display and tooltip, a sort key under
  // Qt::UserRole, and the failing mark of its row as a colour and as words. A row shorter than the
  // header gives empty text instead of an index past its end.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    const QString text = column < rows_[row].size() ? rows_[row][column] : QString();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return text;
      case Qt::UserRole: {
        // Numbers sort as numbers, by the reading of the core.
        const std::string bytes = text.toStdString();
        // The key is a double where the whole reading succeeds, so 9 sorts before 10, which as
        // text would come the other way round. With a decimal comma "0,45" is read with that
        // comma. Empty cells and other text keep their text as the key.
        const NumberTextResult number = ReadNumberText(bytes, decimal_separator_);
        if (number.ok && !text.isEmpty()) return static_cast<double>(number.value);
        return text;
      }
      case Qt::BackgroundRole:
        return failed_[row] ? QVariant(QColor(255, 215, 215)) : QVariant();
      // Gives screen readers in words what the background shows by colour.
      case Qt::AccessibleDescriptionRole:
        return failed_[row] ? QStringLiteral("failing row") : QString();
      default:
        return {};
    }
  }

 private:
  std::vector<QString> header_;
  // Rows may differ in length from each other and from header_, so a column index is checked
  // against the row before it is used.
  std::vector<std::vector<QString>> rows_;
  std::vector<bool> failed_;
  // Used only to read cells as sort keys; the displayed text stays as the run wrote it.
  char decimal_separator_ = '.';
};

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Makes a hidden label without a parent; the layout it is added to gives it one. Plain text keeps
// a message that quotes typed characters such as "<" from being taken as markup.
QLabel* ErrorLabel() {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: #b00000;"));
  label->setVisible(false);
  return label;
}

// Shows or clears one error, an empty message meaning none, so the same call also removes an
// earlier mark. The field gets a border, the "invalid" property and the message as its accessible
// description. A null field is for conditions that do not belong to a single line edit.
void ShowError(QLabel* label, QLineEdit* field, const std::string& message) {
  const bool bad = !message.empty();
  label->setText(FromUtf8(message));
  label->setVisible(bad);
  if (field != nullptr) {
    field->setProperty("invalid", bad);
    field->setStyleSheet(bad ? QStringLiteral("border: 2px solid #c00000;") : QString());
    field->setAccessibleDescription(bad ? FromUtf8(message) : QString());
  }
}

// The ISO 4063 processes the arc values know, with their efficiency.
constexpr std::array<std::pair<const char*, const char*>, 9> kProcesses = {{
    {"111", "MMA"},
    {"114", "self-shielded FCAW"},
    {"121", "SAW"},
    {"131", "MIG"},
    {"135", "MAG"},
    {"136", "FCAW"},
    {"138", "MCAW"},
    {"141", "TIG"},
    {"15", "plasma"},
}};

// The enumerator's value is used directly as the index into fields_, so renumbering the
// enumeration moves the fields with it.
std::size_t FieldIndex(WeldabilityField field) { return static_cast<std::size_t>(field); }

}  // namespace

// Builds the job, then both tabs and the menus, then computes once and sizes the window. The order
// matters: Recompute writes to widgets from BuildInputs and BuildResults, and the size hints are
// of use only once the contents exist.
WeldabilityWindow::WeldabilityWindow(QWidget* parent) : QMainWindow(parent) {
  separator_ = DecimalSeparator();
  setWindowTitle(QStringLiteral("cecalc — weldability"));
  setObjectName(QStringLiteral("WeldabilityWindow"));
  setAcceptDrops(true);
  // The callbacks use progress_ and other batch widgets that BuildBatch creates further down. That
  // works because they are called for a started job, and StartBatch needs a chosen input first.
  job_ = std::make_unique<BatchJob>(
      this, [this](double fraction) { progress_->setValue(static_cast<int>(fraction * 1000)); },
      [this](const BatchOutcome& outcome) { BatchDone(outcome); });

  tabs_ = new QTabWidget;
  auto* weldability = new QSplitter(Qt::Horizontal);
  weldability->addWidget(BuildInputs());
  weldability->addWidget(BuildResults());
  weldability->setStretchFactor(1, 1);
  weldability->setChildrenCollapsible(false);
  tabs_->addTab(weldability, QStringLiteral("&Weldability"));
  // Being added second gives this tab index 1, the number by which OpenBatchFiles brings it to the
  // front.
  tabs_->addTab(BuildBatch(), QStringLiteral("&Batch"));
  setCentralWidget(tabs_);
  BuildMenus();
  // The calls made while the inputs were being built returned early, so this one puts the first
  // results on the screen.
  Recompute();
  // As large as it is best read, within the screen.
  const int line = fontMetrics().height();
  // Measured in text lines so that it grows with the font: a line of 16 pixels asks for at least
  // 1248 by 768. The result is then cut to 95 % of the free screen area, but not below the minimum
  // size hint.
  QSize size(std::max(sizeHint().width(), line * 78), std::max(sizeHint().height(), line * 48));
  if (const QScreen* screen = this->screen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 0.95);
  }
  resize(size.expandedTo(minimumSizeHint()));
  // The inputs get their preferred width plus two lines, but at most 11/20 of the window: 686 of
  // 1248 pixels. Their minimum width wins over that cap.
  const int inputs_width = weldability->widget(0)->sizeHint().width() + line * 2;
  weldability->setSizes({std::max(weldability->widget(0)->minimumWidth(),
                                  std::min(inputs_width, size.width() * 11 / 20)),
                         size.width()});
}

WeldabilityWindow::~WeldabilityWindow() = default;

QLineEdit* WeldabilityWindow::Field(WeldabilityField field) const {
  return fields_[FieldIndex(field)];
}

QLabel* WeldabilityWindow::ConditionError(Condition condition) const {
  return condition_errors_[static_cast<std::size_t>(condition)];
}

// Builds the composition grid, the preheat form and the cooling form inside a scroll area. Along
// the way it fills contents_, fields_ and the error labels, which Input and ShowErrors later reach
// by index, so each enumerator they use needs its add_field or add_error call here.
QWidget* WeldabilityWindow::BuildInputs() {
  auto* inputs = new QWidget;
  auto* column = new QVBoxLayout(inputs);

  auto* composition = new QGroupBox(QStringLiteral("Composition (mass %)"));
  auto* grid = new QGridLayout(composition);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    auto* label = new QLabel(FromUtf8(kFieldSymbols[i]));
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("Content") + FromUtf8(kFieldSymbols[i]));
    edit->setAccessibleName(FromUtf8(kFieldSymbols[i]));
    label->setBuddy(edit);
    contents_[i] = edit;
    content_errors_[i] = ErrorLabel();
    // Two elements share a line, and each takes two grid rows, the lower one for its error.
    // Element 5 gives row 4 and column 2: its label sits at (4, 2), its edit at (4, 3) and its
    // error at (5, 2) across both columns.
    const int row = static_cast<int>(i / 2) * 2;
    const int col = static_cast<int>(i % 2) * 2;
    grid->addWidget(label, row, col);
    grid->addWidget(edit, row, col + 1);
    grid->addWidget(content_errors_[i], row + 1, col, 1, 2);
    connect(edit, &QLineEdit::textChanged, this, [this] { Recompute(); });
    // Lets eventFilter see the copy shortcut before the edit does.
    edit->installEventFilter(this);
  }
  column->addWidget(composition);

  // Makes a line edit, registers it under its enumerator and ties it to Recompute and the event
  // filter. The edit is returned for a caller that needs it again, as the preheat button does.
  const auto add_field = [this](QFormLayout* form, WeldabilityField which, const QString& label,
                                const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    fields_[FieldIndex(which)] = edit;
    form->addRow(label, edit);
    connect(edit, &QLineEdit::textChanged, this, [this] { Recompute(); });
    edit->installEventFilter(this);
    return edit;
  };
  // Puts the label of a condition in a row of its own, below whatever was added last. The call
  // therefore belongs right after the field or fields it speaks for.
  const auto add_error = [this](QFormLayout* form, Condition condition) {
    QLabel* error = ErrorLabel();
    condition_errors_[static_cast<std::size_t>(condition)] = error;
    form->addRow(error);
  };

  auto* preheat = new QGroupBox(QStringLiteral("Preheat (EN 1011-2 method B)"));
  auto* preheat_form = new QFormLayout(preheat);
  // Where the window is narrow (a large font), a label stands above its
  // field.
  preheat_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  add_field(preheat_form, WeldabilityField::kThickness, QStringLiteral("Plate thickness d (mm)"),
            QStringLiteral("Thickness"));
  add_error(preheat_form, Condition::kThickness);
  add_field(preheat_form, WeldabilityField::kHydrogen,
            QStringLiteral("Diffusible hydrogen HD (ml/100 g)"), QStringLiteral("Hydrogen"));
  add_error(preheat_form, Condition::kHydrogen);
  typed_mode_ = new QRadioButton(QStringLiteral("&Typed"));
  arc_mode_ = new QRadioButton(QStringLiteral("From the &arc"));
  typed_mode_->setChecked(true);
  auto* modes = new QHBoxLayout;
  modes->addWidget(typed_mode_);
  modes->addWidget(arc_mode_);
  modes->addStretch();
  preheat_form->addRow(QStringLiteral("Heat input"), modes);
  add_field(preheat_form, WeldabilityField::kHeatInput, QStringLiteral("Heat input Q (kJ/mm)"),
            QStringLiteral("HeatInput"));
  add_error(preheat_form, Condition::kHeatInput);
  add_field(preheat_form, WeldabilityField::kVoltage, QStringLiteral("Arc voltage U (V)"),
            QStringLiteral("Voltage"));
  add_field(preheat_form, WeldabilityField::kCurrent, QStringLiteral("Welding current I (A)"),
            QStringLiteral("Current"));
  add_field(preheat_form, WeldabilityField::kTravelSpeed, QStringLiteral("Travel speed v (mm/s)"),
            QStringLiteral("TravelSpeed"));
  process_ = new QComboBox;
  process_->setObjectName(QStringLiteral("Process"));
  for (const auto& [number, name] : kProcesses) {
    // The efficiency shown comes from the same lookup by process number, not from the table above;
    // a number without one would be listed with k = 0. The number also goes in as item data, since
    // Input needs it without the rest of the label.
    const std::optional<Extended> k = ProcessEfficiency(number);
    process_->addItem(QStringLiteral("%1 %2 (k = %3)")
                          .arg(QLatin1String(number), QLatin1String(name),
                               FromUtf8(FormatNumberText(k ? *k : Extended(0), separator_))),
                      QLatin1String(number));
  }
  // Index 4 is the fifth entry of kProcesses, 135 MAG, so inserting a process above it changes the
  // starting choice. The signal is connected further down, so this sets off no computation.
  process_->setCurrentIndex(4);
  preheat_form->addRow(QStringLiteral("Process (ISO 4063)"), process_);
  add_error(preheat_form, Condition::kArc);
  heat_input_text_ = new QLabel;
  heat_input_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  preheat_form->addRow(heat_input_text_);
  // Enables either the typed heat input or the arc fields with the process, then recomputes. Texts
  // in the disabled fields stay, so switching back brings the old values into use again.
  const auto show_mode = [this] {
    const bool arc = arc_mode_->isChecked();
    Field(WeldabilityField::kHeatInput)->setEnabled(!arc);
    for (const WeldabilityField which :
         {WeldabilityField::kVoltage, WeldabilityField::kCurrent, WeldabilityField::kTravelSpeed}) {
      Field(which)->setEnabled(arc);
    }
    process_->setEnabled(arc);
    Recompute();
  };
  // One connection is enough: the two buttons exclude each other, so choosing either one toggles
  // arc_mode_.
  connect(arc_mode_, &QRadioButton::toggled, this, show_mode);
  connect(process_, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
  column->addWidget(preheat);

  auto* cooling = new QGroupBox(QStringLiteral("Cooling time t8/5 (EN 1011-2 Annex D)"));
  auto* cooling_form = new QFormLayout(cooling);
  cooling_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  QLineEdit* working = add_field(cooling_form, WeldabilityField::kWorkingTemperature,
                                 QStringLiteral("Working temperature T0 (°C)"),
                                 QStringLiteral("WorkingTemperature"));
  use_preheat_ = new QPushButton(QStringLiteral("Use the &preheat"));
  use_preheat_->setObjectName(QStringLiteral("UsePreheat"));
  use_preheat_->setToolTip(QStringLiteral("The preheat temperature as the working temperature"));
  cooling_form->addRow(QString(), use_preheat_);
  connect(use_preheat_, &QPushButton::clicked, this, [this, working] {
    // Setting the text emits textChanged, which recomputes with the new working temperature. The
    // number is formatted with separator_, the same separator Recompute reads it with.
    if (view_.preheat_c) working->setText(FromUtf8(FormatNumberText(*view_.preheat_c, separator_)));
  });
  add_error(cooling_form, Condition::kWorkingTemperature);
  joint_ = new QComboBox;
  joint_->setObjectName(QStringLiteral("Joint"));
  // The item data is what Input passes on, the label is only for reading. The empty data of this
  // entry leaves the joint condition blank.
  joint_->addItem(QStringLiteral("(none)"), QString());
  joint_->addItem(QStringLiteral("bead on plate (F2 = 1)"), QStringLiteral("bead"));
  joint_->addItem(QStringLiteral("butt, fill passes (F2 = 0.9)"), QStringLiteral("butt"));
  joint_->addItem(QStringLiteral("corner fillet (F2 0.67 to 0.9)"), QStringLiteral("corner"));
  joint_->addItem(QStringLiteral("T-joint fillet (F2 0.45 to 0.67)"), QStringLiteral("tee"));
  cooling_form->addRow(QStringLiteral("Joint"), joint_);
  connect(joint_, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
  add_error(cooling_form, Condition::kJoint);
  add_field(cooling_form, WeldabilityField::kShapeFactor, QStringLiteral("Shape factor F2"),
            QStringLiteral("ShapeFactor"));
  add_error(cooling_form, Condition::kShapeFactor);
  add_field(cooling_form, WeldabilityField::kT85Target, QStringLiteral("Target t8/5, T1:T2 (s)"),
            QStringLiteral("T85Target"));
  add_error(cooling_form, Condition::kT85Target);
  column->addWidget(cooling);
  column->addStretch();
  // Brings the enabled states in line with the checked button. It can run only here, when fields_
  // and process_ are filled; its Recompute returns at once, as results_ is not built yet.
  show_mode();

  auto* scroll = new QScrollArea;
  scroll->setWidget(inputs);
  scroll->setWidgetResizable(true);
  // No narrower than its labels need; wider where the screen has room.
  scroll->setMinimumWidth(inputs->minimumSizeHint().width() + fontMetrics().height() * 2);
  return scroll;
}

// Stacks the result text and the two curves in a vertical splitter, each curve with a save button
// of its own. It sets results_, problem_, preheat_ and cooling_, the widgets Recompute writes to.
QWidget* WeldabilityWindow::BuildResults() {
  auto* results = new QSplitter(Qt::Vertical);
  auto* top = new QWidget;
  auto* layout = new QVBoxLayout(top);
  layout->setContentsMargins(0, 0, 0, 0);
  problem_ = ErrorLabel();
  problem_->setObjectName(QStringLiteral("Problem"));
  problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(problem_);
  results_ = new QPlainTextEdit;
  results_->setObjectName(QStringLiteral("Results"));
  results_->setReadOnly(true);
  results_->setAccessibleName(QStringLiteral("Results"));
  results_->setLineWrapMode(QPlainTextEdit::NoWrap);
  results_->installEventFilter(this);
  layout->addWidget(results_);
  results->addWidget(top);
  for (const CurveKind kind : {CurveKind::kPreheat, CurveKind::kCooling}) {
    auto* box = new QWidget;
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(0, 0, 0, 0);
    // The next line stores the plot in the member for its kind, the preheat curve first and the
    // cooling curve second.
    auto* plot = new CurvePlot(kind);
    (kind == CurveKind::kPreheat ? preheat_ : cooling_) = plot;
    box_layout->addWidget(plot, 1);
    auto* buttons = new QHBoxLayout;
    auto* save =
        new QPushButton(kind == CurveKind::kPreheat ? QStringLiteral("Save the preheat curve…")
                                                    : QStringLiteral("Save the t8/5 curve…"));
    save->setObjectName(kind == CurveKind::kPreheat ? QStringLiteral("SavePreheatCurve")
                                                    : QStringLiteral("SaveCoolingCurve"));
    // kind is captured by value, so each button keeps its own curve after the loop has moved on.
    connect(save, &QPushButton::clicked, this, [this, kind] { SaveCurve(kind); });
    buttons->addStretch();
    buttons->addWidget(save);
    box_layout->addLayout(buttons);
    results->addWidget(box);
  }
  results->setChildrenCollapsible(false);
  return results;
}

// Lays out the batch tab: file choice, options, run and cancel, progress, the sortable table and
// the save buttons. The table reads model_ through the proxy sorted_, so sorting rearranges the
// view and leaves the order of the output in model_ as it was.
QWidget* WeldabilityWindow::BuildBatch() {
  auto* batch = new QWidget;
  auto* layout = new QVBoxLayout(batch);
  auto* note = new QLabel(QStringLiteral(
      "The batch mode of cecalc-cli --csv: one row per composition, the twelve elements found "
      "by their column names. Open a CSV file or drop it on the window."));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* file_row = new QHBoxLayout;
  auto* open = new QPushButton(QStringLiteral("&Open a CSV file…"));
  open->setObjectName(QStringLiteral("OpenBatchFile"));
  connect(open, &QPushButton::clicked, this, [this] { ChooseBatchFile(); });
  file_row->addWidget(open);
  batch_file_ = new QLabel(QStringLiteral("No file chosen."));
  batch_file_->setTextFormat(Qt::PlainText);
  file_row->addWidget(batch_file_, 1);
  layout->addLayout(file_row);
  auto* options = new QFormLayout;
  batch_separator_ = new QComboBox;
  // The empty data means that no separator was chosen; CurrentBatchRequest turns it into '\0'. The
  // other entries carry the option words that SeparatorFromOption reads.
  batch_separator_->addItem(QStringLiteral("what the header row shows"), QString());
  batch_separator_->addItem(QStringLiteral("comma"), QStringLiteral("comma"));
  batch_separator_->addItem(QStringLiteral("semicolon (decimal comma)"),
                            QStringLiteral("semicolon"));
  batch_separator_->addItem(QStringLiteral("tab"), QStringLiteral("tab"));
  options->addRow(QStringLiteral("Fields separated by"), batch_separator_);
  batch_extras_ = new QCheckBox(QStringLiteral("With the &extras (--extras)"));
  options->addRow(batch_extras_);
  auto* extras_note = new QLabel(QStringLiteral(
      "With the extras, the welding conditions of the Weldability tab are the options: "
      "--thickness, --hydrogen, --heat-input or --arc, --working-temperature and so on."));
  extras_note->setWordWrap(true);
  options->addRow(extras_note);
  layout->addLayout(options);
  auto* run_row = new QHBoxLayout;
  batch_run_ = new QPushButton(QStringLiteral("&Run"));
  batch_run_->setObjectName(QStringLiteral("RunBatch"));
  batch_cancel_ = new QPushButton(QStringLiteral("&Cancel"));
  batch_cancel_->setObjectName(QStringLiteral("CancelBatch"));
  connect(batch_run_, &QPushButton::clicked, this, [this] { RunBatch(); });
  connect(batch_cancel_, &QPushButton::clicked, this, [this] { CancelBatch(); });
  run_row->addWidget(batch_run_);
  run_row->addWidget(batch_cancel_);
  progress_ = new QProgressBar;
  // The job reports a fraction, which the constructor's callback multiplies by 1000: 0.25 puts the
  // bar at 250.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  run_row->addWidget(progress_, 1);
  layout->addLayout(run_row);
  batch_status_ = new QLabel;
  batch_status_->setWordWrap(true);
  batch_status_->setTextFormat(Qt::PlainText);
  layout->addWidget(batch_status_);
  model_ = new BatchTableModel(this);
  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(model_);
  // Sorts by the keys data gives under this role instead of by the displayed text, so number
  // columns sort by value.
  sorted_->setSortRole(Qt::UserRole);
  table_ = new QTableView;
  table_->setModel(sorted_);
  table_->setSortingEnabled(true);
  // Enabling sorting sorts at once by the header's current column. Column -1 undoes that, so rows
  // appear in the order of the output until a header is clicked.
  table_->sortByColumn(-1, Qt::AscendingOrder);
  layout->addWidget(table_, 1);
  auto* save_row = new QHBoxLayout;
  save_row->addWidget(new QLabel(QStringLiteral("Save as")));
  const std::array<std::pair<QString, OutputFormat>, 3> formats = {{
      {QStringLiteral("CSV…"), OutputFormat::kCsv},
      {QStringLiteral("JSON Lines…"), OutputFormat::kJsonLines},
      {QStringLiteral("Workbook (.xlsx)…"), OutputFormat::kXlsx},
  }};
  for (std::size_t i = 0; i < formats.size(); ++i) {
    auto* save = new QPushButton(formats[i].first);
    const OutputFormat format = formats[i].second;
    connect(save, &QPushButton::clicked, this, [this, format] { ChooseBatchTarget(format); });
    batch_save_[i] = save;
    save_row->addWidget(save);
  }
  save_row->addStretch();
  layout->addLayout(save_row);
  // No input is chosen yet, so this disables Run, Cancel and the save buttons.
  ShowBatchRunning(false);
  return batch;
}

// Fills the menu bar with actions that call the same methods as the buttons, and gives them the
// platform's standard shortcuts.
void WeldabilityWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* open =
      file->addAction(QStringLiteral("&Open a batch file…"), this, [this] { ChooseBatchFile(); });
  open->setShortcut(QKeySequence::Open);
  QAction* save =
      file->addAction(QStringLiteral("&Save the record as PDF…"), this, [this] { SaveRecordAs(); });
  save->setShortcut(QKeySequence::Save);
  QAction* print =
      file->addAction(QStringLiteral("&Print the record…"), this, [this] { PrintRecord(); });
  print->setShortcut(QKeySequence::Print);
  file->addSeparator();
  QAction* close = file->addAction(QStringLiteral("&Close"), this, [this] { this->close(); });
  close->setShortcut(QKeySequence::Close);
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  QAction* copy =
      edit->addAction(QStringLiteral("&Copy the results"), this, [this] { CopyResults(); });
  copy->setShortcut(QKeySequence::Copy);
  // The copy shortcut applies to the whole window whichever widget has the focus. A text widget
  // would still claim the keys for itself, which eventFilter prevents when nothing is selected.
  copy->setShortcutContext(Qt::WindowShortcut);
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->addAction(QStringLiteral("The &calculator window"), this, [this] {
    // The callback may be unset, and calling an empty std::function throws.
    if (show_calculator) show_calculator();
  });
}

// Takes over a whole composition, one text per element in the order of kFieldSymbols. Each text
// that differs already recomputes through textChanged; the last call covers the case where none
// differs, for example when only the decimal separator has changed.
void WeldabilityWindow::SetContents(const std::array<QString, kFieldCount>& texts) {
  for (std::size_t i = 0; i < kFieldCount; ++i) contents_[i]->setText(texts[i]);
  Recompute();
}

// Collects the typed texts as they stand, without checking them; ComputeWeldability reports what
// is wrong. Recompute, the record and the batch extras all go through here, so they see the same
// conditions.
WeldabilityInput WeldabilityWindow::Input() const {
  WeldabilityInput input;
  for (std::size_t i = 0; i < kFieldCount; ++i)
    input.fields[i] = contents_[i]->text().toStdString();
  const auto text = [this](WeldabilityField which) { return Field(which)->text().toStdString(); };
  input[Condition::kThickness] = text(WeldabilityField::kThickness);
  input[Condition::kHydrogen] = text(WeldabilityField::kHydrogen);
  // Only the source of the chosen mode is passed on, so a value left in a disabled field has no
  // effect and heat input and arc are not both given.
  if (arc_mode_->isChecked()) {
    const std::string volts = text(WeldabilityField::kVoltage);
    const std::string amps = text(WeldabilityField::kCurrent);
    const std::string speed = text(WeldabilityField::kTravelSpeed);
    // The four parts are joined by colons: 24 V, 200 A, 5 mm/s and process 135 give
    // "24:200:5:135". With all three fields blank the condition stays empty, as if no arc were
    // given; with one filled, the text goes out with gaps, such as "24:::135".
    if (!volts.empty() || !amps.empty() || !speed.empty()) {
      input[Condition::kArc] =
          volts + ":" + amps + ":" + speed + ":" + process_->currentData().toString().toStdString();
    }
  } else {
    input[Condition::kHeatInput] = text(WeldabilityField::kHeatInput);
  }
  input[Condition::kWorkingTemperature] = text(WeldabilityField::kWorkingTemperature);
  input[Condition::kJoint] = joint_->currentData().toString().toStdString();
  input[Condition::kShapeFactor] = text(WeldabilityField::kShapeFactor);
  input[Condition::kT85Target] = text(WeldabilityField::kT85Target);
  return input;
}

// Computes everything anew from the widgets and stores it in view_, then refreshes each part of
// the window that shows it. There is no partial update, so view_ and the widgets agree after each
// edit.
void WeldabilityWindow::Recompute() {
  // Signals and show_mode can call this while the window is still being built. It needs the text
  // area, the last field and the joint box before Input and the lines below can use them.
  if (results_ == nullptr || fields_.back() == nullptr || joint_ == nullptr) return;
  // Read again each time, so a changed regional setting takes effect with the next edit. Parsing
  // and formatting below both use this one value.
  separator_ = DecimalSeparator();
  view_ = ComputeWeldability(Input(), separator_);
  ShowErrors();
  results_->setPlainText(FromUtf8(view_.text));
  problem_->setText(FromUtf8(view_.problem));
  problem_->setVisible(!view_.problem.empty());
  if (view_.heat_input_kj_mm) {
    heat_input_text_->setText(
        QStringLiteral("Heat input Q = %1 kJ/mm%2")
            .arg(FromUtf8(FormatNumberText(*view_.heat_input_kj_mm, separator_)),
                 arc_mode_->isChecked() ? QStringLiteral(" (from the arc)") : QString()));
  } else {
    heat_input_text_->setText(QString());
  }
  // The button works only while there is a preheat temperature to take over, and its label shows
  // the value that a click would enter.
  use_preheat_->setEnabled(view_.preheat_c.has_value());
  use_preheat_->setText(view_.preheat_c
                            ? QStringLiteral("Use the &preheat, %1 °C")
                                  .arg(FromUtf8(FormatNumberText(*view_.preheat_c, separator_)))
                            : QStringLiteral("Use the &preheat"));
  preheat_->SetView(view_, separator_);
  cooling_->SetView(view_, separator_);
}

// Spreads the errors in view_ over the labels and fields. Conditions without an error are passed
// too, with an empty message, which clears marks left from the previous computation.
void WeldabilityWindow::ShowErrors() {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    ShowError(content_errors_[i], contents_[i], view_.field_errors[i]);
  }
  const auto error_of = [this](Condition condition) -> const std::string& {
    return view_.condition_errors[static_cast<std::size_t>(condition)];
  };
  ShowError(ConditionError(Condition::kThickness), Field(WeldabilityField::kThickness),
            error_of(Condition::kThickness));
  ShowError(ConditionError(Condition::kHydrogen), Field(WeldabilityField::kHydrogen),
            error_of(Condition::kHydrogen));
  ShowError(ConditionError(Condition::kHeatInput), Field(WeldabilityField::kHeatInput),
            error_of(Condition::kHeatInput));
  // The arc is one condition typed in several fields, so its message appears once, without a
  // field, and the loop below marks the three edits by hand. The joint further down has no line
  // edit either.
  ShowError(ConditionError(Condition::kArc), nullptr, error_of(Condition::kArc));
  for (const WeldabilityField which :
       {WeldabilityField::kVoltage, WeldabilityField::kCurrent, WeldabilityField::kTravelSpeed}) {
    const bool bad = !error_of(Condition::kArc).empty();
    Field(which)->setStyleSheet(bad ? QStringLiteral("border: 2px solid #c00000;") : QString());
    Field(which)->setProperty("invalid", bad);
  }
  ShowError(ConditionError(Condition::kWorkingTemperature),
            Field(WeldabilityField::kWorkingTemperature), error_of(Condition::kWorkingTemperature));
  ShowError(ConditionError(Condition::kJoint), nullptr, error_of(Condition::kJoint));
  ShowError(ConditionError(Condition::kShapeFactor), Field(WeldabilityField::kShapeFactor),
            error_of(Condition::kShapeFactor));
  ShowError(ConditionError(Condition::kT85Target), Field(WeldabilityField::kT85Target),
            error_of(Condition::kT85Target));
}

// Puts together what is copied: the problem first if there is one, then the result text, then the
// heat input line.
QString WeldabilityWindow::ResultsText() const {
  QString text;
  if (!view_.problem.empty()) text += FromUtf8(view_.problem) + QLatin1Char('\n');
  text += FromUtf8(view_.text);
  // Beside a problem the heat input is left out, so a copied failure does not end in a number that
  // looks like a result.
  if (view_.heat_input_kj_mm && view_.problem.empty())
    text += heat_input_text_->text() + QLatin1Char('\n');
  return text;
}

void WeldabilityWindow::CopyResults() { QApplication::clipboard()->setText(ResultsText()); }

bool WeldabilityWindow::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+C in a field with no selection copies the results, as it does
  // everywhere else in the window; with a selection it copies that.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      if (auto* edit = qobject_cast<QLineEdit*>(watched);
          edit != nullptr && !edit->hasSelectedText()) {
        // Qt offers the keys to the focused widget as a ShortcutOverride before it tries
        // shortcuts. Stopping the event here keeps the edit from accepting it, so the keys go on
        // to the menu's copy action. The read-only results below are handled the same way.
        return true;
      }
      if (auto* text = qobject_cast<QPlainTextEdit*>(watched);
          text != nullptr && !text->textCursor().hasSelection()) {
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Saves one curve as a picture, in the format that the file name or the chosen filter asks for.
// Without a curve it says so before any file dialog opens.
void WeldabilityWindow::SaveCurve(CurveKind kind) {
  CurvePlot* plot = Curve(kind);
  if (!plot->HasCurve()) {
    QMessageBox::information(this, windowTitle(),
                             QStringLiteral("There is no curve to save: the inputs have an error "
                                            "or are not complete."));
    return;
  }
  QString selected;
  const QString base =
      kind == CurveKind::kPreheat ? QStringLiteral("preheat-curve") : QStringLiteral("t85-curve");
  const QString path = QFileDialog::getSaveFileName(
      this, CurveTitle(kind), base + QStringLiteral(".svg"),
      QStringLiteral("SVG picture (*.svg);;PNG picture (*.png)"), &selected);
  if (path.isEmpty()) return;
  // The picture is as large as the plot on the screen, but no smaller than its size hint, so a
  // splitter pushed together does not shrink the saved file.
  const QSize size = plot->size().expandedTo(plot->sizeHint());
  // The extension decides first, the filter only when the name ends in neither: "a.png" is a PNG
  // under either filter, "a.svg" stays SVG under the PNG filter, and plain "a" follows the filter.
  const bool png = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ||
                   (selected.startsWith(QLatin1String("PNG")) &&
                    !path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive));
  const bool saved = png ? plot->SavePng(path, size) : plot->SaveSvg(path, size);
  if (!saved) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot write %1.").arg(path));
  }
}

// --- The record -------------------------------------------------------------

void WeldabilityWindow::PaintRecord(QPainter& painter, const QRectF& page) {
  // Draws the record from top to bottom, with y as the position of the next line: title,
  // composition, conditions, results, then both curves side by side. PDF and printout share it, so
  // they have the same layout. It relies on view_ being up to date, which Recompute sees to after
  // each edit.
  QFont font = QApplication::font();
  font.setPointSizeF(9);
  painter.setFont(font);
  // Measured for the painter's device, because a printer has far more dots per inch than the
  // screen; screen metrics would make the lines overlap.
  const double line = QFontMetricsF(font, painter.device()).height();
  double y = page.top();
  // Writes one line and moves y down by its height. The text is not wrapped, so a caller with
  // several lines has to split them, as is done for the results below.
  const auto write = [&](const QString& text, bool bold = false) {
    QFont f = font;
    f.setBold(bold);
    painter.setFont(f);
    painter.drawText(QRectF(page.left(), y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    y += line;
    painter.setFont(font);
  };
  write(QStringLiteral("Weldability record"), true);
  write(QStringLiteral("cecalc %1, %2")
            .arg(QStringLiteral(CECALC_VERSION),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
  y += line / 2;
  write(QStringLiteral("Composition (mass %)"), true);
  QString composition;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    composition += FromUtf8(kFieldSymbols[i]) + QStringLiteral(" ") + contents_[i]->text() +
                   (i + 1 < kFieldCount ? QStringLiteral("   ") : QString());
  }
  write(composition);
  y += line / 2;
  write(QStringLiteral("Welding conditions"), true);
  const WeldabilityInput input = Input();
  for (const ConditionRow& row : kConditionTable) {
    const std::string& text = input[row.id];
    // Conditions left blank get no line, so the record lists only what was entered, by option
    // name, text and unit.
    if (text.empty()) continue;
    write(FromUtf8(row.option) + QStringLiteral(" ") + FromUtf8(text) +
          (row.unit.empty() ? QString() : QStringLiteral(" ") + FromUtf8(row.unit)));
  }
  if (view_.heat_input_kj_mm) write(heat_input_text_->text());
  y += line / 2;
  write(QStringLiteral("Carbon equivalents, preheat, t8/5 and the heat-input window "
                       "(as cecalc-cli --extras prints them)"),
        true);
  if (!view_.problem.empty()) write(FromUtf8(view_.problem));
  // Blank lines in the result text are dropped, which saves height for the curves.
  for (const QString& text : FromUtf8(view_.text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    write(text);
  }
  y += line;
  // The curves take what is left of the page less one line, but at least ten lines. With 20 units
  // to a line, a page bottom at 1000 and y at 700, that is the larger of 200 and 280.
  const double height = std::max(line * 10, (page.bottom() - y) - line);
  // Two equal halves with a gap of one line: 1000 units with a line of 20 give 490 each, the
  // second starting at 510.
  const double width = (page.width() - line) / 2;
  PaintCurve(painter, QRectF(page.left(), y, width, height), CurveKind::kPreheat, view_,
             separator_);
  PaintCurve(painter, QRectF(page.left() + width + line, y, width, height), CurveKind::kCooling,
             view_, separator_);
}

// Writes the record as a landscape PDF without asking anything, so a caller can supply the path
// itself. False means that the painter could not start on the file or could not finish it.
bool WeldabilityWindow::SaveRecordPdf(const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(QStringLiteral("Weldability record"));
  printer.setCreator(QStringLiteral("cecalc " CECALC_VERSION));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // A painter on a printer has its origin at the corner of the printable area, so the rectangle is
  // moved to (0, 0). Left as it is, the margins would be counted twice.
  PaintRecord(painter, printer.pageRect(QPrinter::DevicePixel)
                           .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft()));
  return painter.end();
}

void WeldabilityWindow::SaveRecordAs() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the record as PDF"),
                                                    QStringLiteral("weldability-record.pdf"),
                                                    QStringLiteral("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  if (!SaveRecordPdf(path)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot write %1.").arg(path));
  }
}

// Prints the same page on a printer chosen in the dialog; cancelling the dialog draws nothing.
void WeldabilityWindow::PrintRecord() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  QPainter painter;
  if (!painter.begin(&printer)) return;
  PaintRecord(painter, printer.pageRect(QPrinter::DevicePixel)
                           .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft()));
  painter.end();
}

// --- The batch --------------------------------------------------------------

bool WeldabilityWindow::OpenBatchFile(const QString& path) { return OpenBatchFiles({path}); }

// Checks all the paths before it changes any state, so a refused selection leaves the previous
// input in place. The first path sets the kind and the others must match it. The first reason
// found ends the loop and is shown; an empty list returns false without a message.
bool WeldabilityWindow::OpenBatchFiles(const QStringList& paths) {
  QString reason;
  std::optional<BatchInputKind> kind;
  qint64 bytes = 0;
  for (const QString& path : paths) {
    const std::optional<BatchInputKind> its = BatchInputKindOf(path);
    QFile file(path);
    const bool folder = QFileInfo(path).isDir();
    // This test has to come first, since the branches after it dereference its. The last branch
    // opens the file just to find out whether it can be read; the handle closes at the end of the
    // round.
    if (!its) {
      reason = QStringLiteral(
                   "%1 is neither a CSV file (.csv, .tsv or .txt) nor a mill "
                   "certificate (.json or .xml).")
                   .arg(path);
    } else if (kind && *its != *kind) {
      reason = QStringLiteral(
                   "%1 is another kind of file: open CSV files and certificates "
                   "apart.")
                   .arg(path);
    } else if (*its == BatchInputKind::kCsv && paths.size() > 1) {
      reason = QStringLiteral("one CSV file at a time, not %1").arg(paths.size());
    } else if (folder && *its == BatchInputKind::kCsv) {
      reason = QStringLiteral("cannot read %1: it is a folder").arg(path);
    } else if (!folder && !file.open(QIODevice::ReadOnly)) {
      reason = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    }
    if (!reason.isEmpty()) break;
    kind = its;
    // A folder counts as 0 bytes, as its files are not looked at here; its label below leaves the
    // size out for that reason.
    bytes += folder ? 0 : file.size();
  }
  if (!reason.isEmpty() || !kind) {
    if (!reason.isEmpty()) QMessageBox::warning(this, windowTitle(), reason);
    return false;
  }
  // path is the first of the paths and serves ChooseBatchTarget for the suggested name, while
  // paths carries them all.
  batch_input_ = BatchInput{.kind = *kind, .path = paths.first(), .paths = paths};
  if (paths.size() > 1) {
    batch_file_->setText(
        QStringLiteral("%1 certificate files (%2 bytes)").arg(paths.size()).arg(bytes));
  } else if (QFileInfo(paths.first()).isDir()) {
    batch_file_->setText(QStringLiteral("%1 (a folder of certificates)").arg(paths.first()));
  } else {
    batch_file_->setText(QStringLiteral("%1 (%2 bytes)").arg(paths.first()).arg(bytes));
  }
  // A file can also arrive by menu or by a drop while the other tab is in front.
  tabs_->setCurrentIndex(1);
  ShowBatchRunning(false);
  return true;
}

void WeldabilityWindow::ChooseBatchFile() {
  const QStringList paths = QFileDialog::getOpenFileNames(
      this, QStringLiteral("Open a CSV file or mill certificates"), QString(),
      QStringLiteral("CSV files (*.csv *.tsv *.txt);;Mill certificates (*.json *.xml);;All "
                     "files (*)"));
  if (!paths.isEmpty()) OpenBatchFiles(paths);
}

// Gathers the batch options from the widgets at the moment of the call, so later changes do not
// reach a request already made. The welding conditions go in only with the extras ticked, and only
// those that are filled in.
BatchRequest WeldabilityWindow::CurrentBatchRequest(OutputFormat format) const {
  BatchRequest request;
  if (batch_input_) request.input = *batch_input_;
  request.format = format;
  request.extras = batch_extras_->isChecked();
  request.decimal_separator = DecimalSeparator();
  const QString separator = batch_separator_->currentData().toString();
  // '\0' stands for no choice, the entry labelled "what the header row shows".
  request.field_separator =
      separator.isEmpty() ? '\0' : SeparatorFromOption(separator.toStdString());
  if (request.extras) {
    const WeldabilityInput input = Input();
    for (const ConditionRow& row : kConditionTable) {
      if (!input[row.id].empty()) request.conditions[row.id] = input[row.id];
    }
  }
  return request;
}

void WeldabilityWindow::RunBatch() { StartBatch(OutputFormat::kCsv, QString()); }

void WeldabilityWindow::SaveBatch(const QString& path, OutputFormat format) {
  StartBatch(format, path);
}

// Asks where to save and starts the run into that file. The suggestion is the input's name with
// "-ce" beside the input: "melts.csv" saved as a workbook becomes "melts-ce.xlsx". The batch is
// computed again for it, not taken from the table.
void WeldabilityWindow::ChooseBatchTarget(OutputFormat format) {
  if (!batch_input_) return;
  const QFileInfo input(batch_input_->path);
  const QString suffix = format == OutputFormat::kCsv         ? QStringLiteral("csv")
                         : format == OutputFormat::kJsonLines ? QStringLiteral("jsonl")
                                                              : QStringLiteral("xlsx");
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save the result"),
      input.dir().filePath(input.completeBaseName() + QStringLiteral("-ce.") + suffix),
      QStringLiteral("*.") + suffix);
  if (!path.isEmpty()) SaveBatch(path, format);
}

// Starts a run; an empty target means that the result goes to the table, any other target that it
// goes to that file. Without an input, or while a job is running, nothing happens.
void WeldabilityWindow::StartBatch(OutputFormat format, const QString& target) {
  if (!batch_input_ || job_->Running()) return;
  const BatchRequest request = CurrentBatchRequest(format);
  // What cecalc-cli refuses before it reads anything.
  const WeldingRequest welding(request.conditions, request.decimal_separator, Naming::kOption);
  // Both checks need only the conditions, so a mistake in them is reported before the job starts
  // and before the status or the buttons change. The first problem found is the one shown.
  std::string problem = HeatInputTwiceProblem(welding);
  if (problem.empty()) problem = welding.FirstError();
  if (!problem.empty()) {
    QMessageBox::warning(this, windowTitle(), FromUtf8(problem));
    return;
  }
  // Kept for BatchDone, which reads it to word the status and to decide whether the table is
  // filled.
  batch_target_ = target;
  progress_->setValue(0);
  batch_status_->setText(target.isEmpty() ? QStringLiteral("Computing…")
                                          : QStringLiteral("Computing into %1…").arg(target));
  // Before Start, so that the reset of the buttons in BatchDone comes after this and not before
  // it.
  ShowBatchRunning(true);
  job_->Start(request, target);
}

// Only asks the job to stop. The buttons and the status stay as they are until BatchDone receives
// the outcome.
void WeldabilityWindow::CancelBatch() { job_->Cancel(); }

// Sets the buttons for one of two states: while running only Cancel works, otherwise Run and the
// save buttons do, provided that an input has been chosen.
void WeldabilityWindow::ShowBatchRunning(bool running) {
  batch_run_->setEnabled(!running && batch_input_.has_value());
  batch_cancel_->setEnabled(running);
  for (QPushButton* save : batch_save_) {
    if (save != nullptr) save->setEnabled(!running && batch_input_.has_value());
  }
}

// Takes the outcome of a run and puts the buttons, status, table and progress bar in order.
// Cancelling is looked at first, then status 2, which stops the whole run; anything else counts as
// finished, even with failing rows.
void WeldabilityWindow::BatchDone(const BatchOutcome& outcome) {
  ShowBatchRunning(false);
  QString status;
  if (outcome.cancelled) {
    status = batch_target_.isEmpty()
                 ? QStringLiteral("Cancelled.")
                 : QStringLiteral("Cancelled: %1 was not written.").arg(batch_target_);
  } else if (outcome.status == 2) {
    status = QStringLiteral("Stopped: the file could not be computed.");
    QMessageBox::warning(this, windowTitle(), FromUtf8(outcome.message));
  } else {
    // The message cecalc-cli gives, or how many rows it computed.
    status = outcome.message.empty()
                 ? QStringLiteral("Finished: every row computed (%1).").arg(outcome.tally.rows)
                 : QStringLiteral("Finished: %1; each failing row says why in its error column.")
                       .arg(FromUtf8(outcome.message));
    if (!batch_target_.isEmpty()) status += QStringLiteral(" Written to %1.").arg(batch_target_);
  }
  // Only a completed run without a target has its rows shown. After a cancelled or stopped run, or
  // one saved to a file, the table keeps what it had.
  if (batch_target_.isEmpty() && !outcome.cancelled && outcome.status != 2) {
    model_->SetOutput(outcome.output, DecimalSeparator());
    table_->resizeColumnsToContents();
  }
  progress_->setValue(outcome.cancelled ? 0 : 1000);
  batch_status_->setText(status);
  // Called last, so the listener finds the table, the status and the buttons already updated.
  if (on_batch_done) on_batch_done(outcome);
}

// --- Dropping and closing -------------------------------------------------

void WeldabilityWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  // Looks at the first URL only and takes the drag if it names a local file; whether the kind of
  // file fits is decided on the drop, by OpenBatchFiles.
  if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void WeldabilityWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  QStringList paths;
  // URLs that are not local are left out. The first one is known to be local here, so paths has at
  // least one entry.
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  OpenBatchFiles(paths);
}

void WeldabilityWindow::closeEvent(QCloseEvent* event) {
  // A batch still running is asked to stop when the window closes, since its callbacks report into
  // this window's widgets.
  job_->Cancel();
  QMainWindow::closeEvent(event);
  // The last statement, so nothing of the window is used after the callback has run.
  if (on_closed) on_closed();
}

}  // namespace cecalc
