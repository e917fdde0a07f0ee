/*
 * Hosts the data editor dialog: a QTableView over a BarTableModel, a group of row-operation
 * buttons and OK/Cancel, and the entry points that read a series through the format plugins, show
 * it modally and write it back. EditTicker shows the dialog again whenever WriteBackSeries reports
 * the store changed or the edit not kept. EditFile saves once to the picked file, and the
 * spreadsheet entry points hand the read series to a SpreadsheetSession. accept() checks the dates
 * first, so undated bars or a date order fault keep the dialog open. The file-open hook is
 * process-wide and set under a mutex.
 */
#include "app/tools/editor/data_editor_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

#include "app/engine/app_context.h"
#include "app/engine/asked_bars.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/tools/editor/bar_edit.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/date_order.h"
#include "app/tools/editor/split_dialog.h"
#include "app/tools/spreadsheet/spreadsheet_session.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "base/ui/modal_dialogs.h"
#include "plugin_api/date_helpers.h"

namespace {

// Guards g_openFileHook between SetOpenFileHook and CurrentHook.
std::mutex g_hookMutex;
DataEditorWindow::OpenFileHook g_openFileHook;

// Returns a copy, so PickDataFile calls the hook after the lock is released.
DataEditorWindow::OpenFileHook CurrentHook() {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return g_openFileHook;
}

// The widest text of each kind of column, in the grid's font: a row number
// of ten million bars, a date and time, a price or volume.
int TextColumnWidth(const QTableView& grid, const QString& widest) {
  // The focus frame's horizontal margin plus one pixel, on each side.
  const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
  // Glyph advances are fractional on some platforms and the grid rounds them
  // its own way: a pixel either side of the rounded sum.
  const int text = static_cast<int>(std::ceil(QFontMetricsF(grid.font()).horizontalAdvance(widest)));
  // showGrid() adds one pixel for the grid line when on; the two more cover the rounding noted
  // above.
  return text + margins + grid.showGrid() + 2;
}

}  // namespace

DataEditorWindow::DataEditorWindow(QWidget* owner, AppContext& ctx, const RegionalDates& dates,
                                   const QLocale& numbers)
    : QDialog(owner), ctx_(ctx), host_(ctx.plugins) {
  setWindowTitle("Редактор данных");
  model = new BarTableModel(dates, numbers, this);
  grid = new QTableView(this);
  grid->setModel(model);
  grid->setFrameShape(QFrame::NoFrame);
  grid->setWordWrap(false);
  grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  // The "№" column stands for the row headers: one row height for all, so
  // that millions of rows need no per-row measuring.
  grid->verticalHeader()->hide();
  // Fixed mode with one default height lets the view find a row's position without asking each
  // row.
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A minimum of 1 keeps the default height set next from being raised to a larger minimum.
  grid->verticalHeader()->setMinimumSectionSize(1);
  // At least 18 pixels, or the font's height plus the focus frame's vertical margin above and
  // below.
  grid->verticalHeader()->setDefaultSectionSize(std::max(
      18, grid->fontMetrics().height() + 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameVMargin)));
  // The number columns share what the first two leave (resizeEvent).
  grid->setColumnWidth(BarTableModel::IndexColumn, TextColumnWidth(*grid, "99999999"));
  // A sample date in the user's date format gives the date column its width.
  grid->setColumnWidth(BarTableModel::DateColumn,
                       TextColumnWidth(*grid, GridDateText(EncodeDateTime(2028, 12, 28, 20, 58, 58), dates)));
  // The least width each number column keeps in ColumnWidthAt.
  numberWidth_ = TextColumnWidth(*grid, "9999999.99");

  auto* panel = new QWidget(this);
  auto* group = new QGroupBox("Операции над данными", panel);
  auto* ops = new QHBoxLayout(group);
  // A null handler leaves the button unconnected.
  auto button = [&](const char* text, void (DataEditorWindow::*handler)()) {
    auto* b = new QPushButton(text, group);
    // With autoDefault off no button becomes the dialog's default, so Enter does not press one.
    b->setAutoDefault(false);
    ops->addWidget(b);
    if (handler) connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  addButton = button("Add", &DataEditorWindow::AddClicked);
  deleteButton = button("Del", &DataEditorWindow::DeleteClicked);
  insertButton = button("Ins", &DataEditorWindow::InsertClicked);
  truncButton = button("Trunc", &DataEditorWindow::TruncClicked);
  splitButton = button("Split", &DataEditorWindow::SplitClicked);
  // Test has no handler and stays disabled.
  testButton = button("Test", nullptr);
  testButton->setEnabled(false);
  okButton = new QPushButton("OK", panel);
  cancelButton = new QPushButton("Отмена", panel);
  okButton->setAutoDefault(false);
  cancelButton->setAutoDefault(false);
  // OK runs the accept override below, which checks the dates before the dialog closes.
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* bottom = new QHBoxLayout(panel);
  bottom->setContentsMargins(4, 0, 4, 4);
  bottom->addWidget(group);
  bottom->addStretch();
  bottom->addWidget(okButton);
  bottom->addWidget(cancelButton);

  // An edit that was not taken says so under the grid until the next one.
  noticeLabel = new QLabel(this);
  noticeLabel->setContentsMargins(4, 2, 4, 0);
  noticeLabel->setWordWrap(true);
  noticeLabel->hide();
  // Only the latest refusal is shown; the label wraps a long typed text.
  model->refused = [this](const QString& message) {
    noticeLabel->setText(message);
    noticeLabel->show();
  };
  // Gone with the next edit taken, or another series.
  connect(model, &QAbstractItemModel::dataChanged, noticeLabel, &QWidget::hide);
  connect(model, &QAbstractItemModel::modelReset, noticeLabel, &QWidget::hide);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(grid, 1);
  layout->addWidget(noticeLabel);
  layout->addWidget(panel);
  // Wide enough for every column and the buttons in the desktop's font.
  int columns = 0;
  // With a window width of 0 the shared part is negative, so each number column counts at
  // numberWidth_ here.
  for (int c = 0; c < BarTableModel::ColumnCount; ++c) columns += ColumnWidthAt(c, 0);
  // At least 623 by 422 pixels, or what the layout needs.
  const int width = std::max({623, columns + kGridExtra, layout->minimumSize().width()});
  setMinimumSize(width, std::max(422, layout->minimumSize().height()));
  resize(minimumSize());

  // Built once and shown again for each split.
  splitDialog = new SplitDialog(this, numbers);
}

void DataEditorWindow::SetOpenFileHook(OpenFileHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_openFileHook = std::move(hook);
}

bool DataEditorWindow::MayEdit() {
  // No format plugin: the error goes to the parent, as this dialog is not shown yet.
  if (host_.FormatCount() == 0) {
    ShowMessage(parentWidget(), kMsgNoFormatPluginToEdit, MsgKind::Error);
    return false;
  }
  // spreadsheetEditOpen is optional; when unset, no spreadsheet edit is taken to be open.
  if (spreadsheetEditOpen && spreadsheetEditOpen()) {
    ShowMessage(this, kMsgCloseOpenEdit, MsgKind::Info);
    return false;
  }
  return true;
}

bool DataEditorWindow::ShowSeries(BarSeriesPtr bars, const QString& caption) {
  // A null or empty series shows nothing and counts as not accepted.
  if (!bars || bars->Count < 1) return false;
  setWindowTitle(caption);
  model->SetSeries(std::move(bars));
  return ExecModal(*this) == QDialog::Accepted;
}

bool DataEditorWindow::Fits(const EditTarget& target) {
  if (TargetFits(target)) return true;
  ShowMessageText(this, kTooLong, MsgKind::Error);
  return false;
}

std::optional<WriteBackResult> DataEditorWindow::EditTicker(const EditTarget& target) {
  if (!MayEdit() || !Fits(target)) return std::nullopt;
  const PluginCalls calls(host_);
  const QString caption = MessageText(kMsgDataEditorCaption) + QString::fromStdString(target.ticker);
  BarSeriesPtr bars = calls.Read(target.format, target.dir, target.ticker);
  // The stamp of what was read, passed to each write-back; OnStoredChanged replaces it when the
  // series is read anew.
  SeriesStamp read = StampOf(bars.get());
  // A write-back that does not hold the edit shows it again, as it was.
  std::optional<WriteBackResult> written;
  // The first pass shows the series read; each later one shows the dialog again over the model's
  // current series, so the edit is kept. Cancel ends the loop with written still empty.
  for (bool ok = ShowSeries(std::move(bars), caption); ok; ok = ExecModal(*this) == QDialog::Accepted) {
    WriteBackResult r = WriteBackSeries(calls, target, *model->Series(), read);
    // OnStoredChanged returning false means show the dialog again, with the edit or with a fresh
    // read.
    if (r.status == WriteBackStatus::StoredChanged && !OnStoredChanged(calls, target, r, read)) continue;
    if (r.status == WriteBackStatus::NotKept) {
      ShowMessageText(parentWidget(), kNotKept, MsgKind::Error);
      continue;
    }
    written = std::move(r);
    break;
  }
  // The model's series is released whether it was written or not.
  model->TakeSeries();
  return written;
}

// The stored series changed while it was edited. True when r is now the
// result of a write that kept the newer bars; false to show the editor
// again (with the edit, or with the series read anew).
bool DataEditorWindow::OnStoredChanged(const PluginCalls& calls, const EditTarget& target, WriteBackResult& r,
                                       SeriesStamp& read) {
  bool readAnew;
  // Newer bars get three answers: Yes writes again with the newer bars kept, No reads anew, Cancel
  // returns to the edit.
  if (r.newerBars > 0) {
    const int answer =
        ShowMessageText(parentWidget(), NewerBarsText(r.newerBars), MsgKind::QuestionWithCancel);
    if (answer == MsgYes) {
      r = WriteBackSeries(calls, target, *model->Series(), read, true);
      // Counts as written unless the store changed once more during this write.
      return r.status != WriteBackStatus::StoredChanged;
    }
    readAnew = answer == MsgNo;
  } else {
    // Any other change: Yes reads anew, No returns to the edit as it stands.
    readAnew = ShowMessageText(parentWidget(), kStoredChanged, MsgKind::Question) == MsgYes;
  }
  if (readAnew) {
    BarSeriesPtr fresh = calls.Read(target.format, target.dir, target.ticker);
    // A fresh read with no bars keeps both the edit and the old stamp.
    if (HasBars(fresh.get())) {
      read = StampOf(fresh.get());
      model->SetSeries(std::move(fresh));
    }
  }
  return false;
}

QString DataEditorWindow::NewerBarsText(int count) {
  return QStringLiteral(
             "После того как редактор прочитал данные, в хранилище добавлено баров: %1.\n"
             "«Да» — записать ваши изменения и сохранить новые бары;\n"
             "«Нет» — перечитать данные из хранилища (ваши изменения будут потеряны);\n"
             "«Отмена» — вернуться к редактированию, ничего не записав.")
      .arg(count);
}

bool DataEditorWindow::EditFile() {
  if (!MayEdit()) return false;
  const std::optional<PickedFile> file = PickDataFile();
  if (!file) return false;
  const PluginCalls calls(host_);
  const QString caption = MessageText(kMsgDataEditorCaption) + file->path;
  // OpenFile's series goes straight to ShowSeries, which turns down a null or empty one.
  if (!ShowSeries(calls.OpenFile(file->format, file->path.toStdString()), caption)) {
    // Cancel drops the series without saving.
    model->TakeSeries();
    return false;
  }
  BarSeriesPtr bars = model->TakeSeries();
  // Only an accepted edit reaches the save; a failed save is told on the parent.
  if (SaveFileKept(calls, file->format, file->path.toStdString(), *bars)) return true;
  ShowMessageText(parentWidget(), FileNotSavedText(file->path), MsgKind::Error);
  return false;
}

bool DataEditorWindow::EditTickerInSpreadsheet(const EditTarget& target, SpreadsheetSession& session) {
  if (!MayEdit() || !Fits(target) || !session.Available()) return false;
  const BarSeriesPtr bars = PluginCalls(host_).Read(target.format, target.dir, target.ticker);
  // Both calls must hold: a read without bars starts no session. The read's stamp goes with the
  // target.
  return HasBars(bars.get()) && session.Start(SpreadsheetTarget{target, {}, StampOf(bars.get())}, *bars);
}

bool DataEditorWindow::EditFileInSpreadsheet(SpreadsheetSession& session) {
  if (!MayEdit() || !session.Available()) return false;
  const std::optional<PickedFile> file = PickDataFile();
  if (!file) return false;
  const BarSeriesPtr bars = PluginCalls(host_).OpenFile(file->format, file->path.toStdString());
  SpreadsheetTarget target;
  target.node.format = file->format;
  target.filePath = file->path;
  // A file target carries the format and path and no read stamp.
  return HasBars(bars.get()) && session.Start(target, *bars);
}

QStringList DataEditorWindow::FileFilters() const {
  QStringList filters;
  for (int i = 0; i < host_.FormatCount(); ++i) {
    const TFormatInfo* info = host_.FormatInfo(i);
    // A null FileMask or Name becomes empty text; ';' between patterns turns into a space, so
    // "*.a;*.b" becomes "Name (*.a *.b)".
    QString mask = QString::fromUtf8(info->FileMask ? info->FileMask : "");
    mask.replace(u';', u' ');
    filters << QString("%1 (%2)").arg(QString::fromUtf8(info->Name ? info->Name : ""), mask);
  }
  return filters;
}

std::optional<PickedFile> DataEditorWindow::PickDataFile() {
  const QString folder = QString::fromStdString(ReadMru(ctx_.OpenSettingsFile(), mru_key::kEditorFolder));
  const QStringList filters = FileFilters();
  if (filters.isEmpty()) return std::nullopt;
  // Keeps the remembered format a valid index into filters, for selectNameFilter and the hook.
  fileFormat_ = std::clamp(fileFormat_, 0, static_cast<int>(filters.size()) - 1);
  std::optional<PickedFile> picked;
  // A set hook is asked in place of the file dialog, with the same folder, filters and format.
  if (OpenFileHook hook = CurrentHook()) {
    picked = hook(folder, filters, fileFormat_);
  } else {
    // Made once and kept, so later picks reuse the same dialog.
    if (!fileDialog_) {
      fileDialog_ = new QFileDialog(this);
      fileDialog_->setFileMode(QFileDialog::ExistingFile);
      fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
      fileDialog_->setOption(QFileDialog::DontUseNativeDialog);
    }
    fileDialog_->setNameFilters(filters);
    fileDialog_->selectNameFilter(filters[fileFormat_]);
    if (!folder.isEmpty()) fileDialog_->setDirectory(folder);
    if (fileDialog_->exec() == QDialog::Accepted && !fileDialog_->selectedFiles().isEmpty())
      picked = PickedFile{fileDialog_->selectedFiles().first(),
                          static_cast<int>(filters.indexOf(fileDialog_->selectedNameFilter()))};
  }
  if (!picked || picked->path.isEmpty() || picked->format < 0 || picked->format >= filters.size())
    return std::nullopt;
  fileFormat_ = picked->format;
  // The folder of the picked file, with a trailing '/', becomes the next pick's start folder.
  const std::string pickedFolder = (QFileInfo(picked->path).absolutePath() + "/").toStdString();
  WrittenOrTold(
      ctx_.ChangeSettingsFile([&](IniFile& ini) { WriteMru(ini, mru_key::kEditorFolder, pickedFolder); }),
      this);
  return picked;
}

int DataEditorWindow::CurrentBar() const {
  const QModelIndex current = grid->currentIndex();
  // No current cell counts as bar 0.
  return current.isValid() ? current.row() : 0;
}

void DataEditorWindow::SetCurrent(int bar, int column) {
  if (model->Count() == 0) return;
  // The row is clamped: after Del of the last bar, bar is one past the new last and lands on it.
  const QModelIndex i = model->index(std::clamp(bar, 0, model->Count() - 1), column);
  grid->setCurrentIndex(i);
  grid->scrollTo(i);
}

void DataEditorWindow::OnCurrentBar(void (BarTableModel::*operation)(int)) {
  // The selected row stays where it is: after Ins it shows the new bar,
  // after Del the next one.
  const int bar = CurrentBar(), column = std::max(grid->currentIndex().column(), 0);
  (model->*operation)(bar);
  SetCurrent(bar, column);
}

void DataEditorWindow::AddClicked() { OnCurrentBar(&BarTableModel::Add); }
void DataEditorWindow::InsertClicked() { OnCurrentBar(&BarTableModel::Insert); }
void DataEditorWindow::DeleteClicked() { OnCurrentBar(&BarTableModel::Delete); }
void DataEditorWindow::TruncClicked() { OnCurrentBar(&BarTableModel::Truncate); }

void DataEditorWindow::SplitClicked() {
  // The series changes only when the split dialog is accepted.
  if (ExecModal(*splitDialog) == QDialog::Accepted) model->Split(splitDialog->Params());
}

void DataEditorWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The newest bar's date is the current cell.
  SetCurrent(model->Count() - 1, BarTableModel::DateColumn);
}

void DataEditorWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Only the number columns are resized; the index and date columns keep the constructor's widths.
  for (int c = BarTableModel::OpenColumn; c < BarTableModel::ColumnCount; ++c)
    grid->setColumnWidth(c, ColumnWidthAt(c, event->size().width()));
}

int DataEditorWindow::ColumnWidthAt(int column, int windowWidth) const {
  if (column < BarTableModel::OpenColumn) return grid->columnWidth(column);
  // Each of the six number columns gets a sixth of what the first two columns and kGridExtra
  // leave, never less than numberWidth_.
  const int shared = (windowWidth - grid->columnWidth(0) - grid->columnWidth(1) - kGridExtra) / 6;
  return std::max(shared, numberWidth_);
}

void DataEditorWindow::accept() {
  // A cell still being edited is taken before the series is written.
  if (QWidget* focus = QApplication::focusWidget(); focus && grid->isAncestorOf(focus)) grid->setFocus();
  if (const TBarSeries* bars = model->Series()) {
    // An undated bar keeps the dialog open, with its date cell made current.
    if (const int undated = FirstUndatedBar(*bars); undated >= 0) {
      ShowMessageText(this, kUndated, MsgKind::Info);
      SetCurrent(undated, BarTableModel::DateColumn);
      return;
    }
    // A sort accepted in InDateOrder replaces the series before the dialog closes.
    if (!InDateOrder(*bars)) return;
  }
  QDialog::accept();
}

bool DataEditorWindow::InDateOrder(const TBarSeries& bars) {
  const DateOrderFault fault = FindDateOrderFault(bars);
  if (fault.kind == DateOrderFault::None) return true;
  const BarName name = [](int bar) { return QStringLiteral("№ %1").arg(bar); };
  // Bars at one time cannot be sorted apart, so the user is only told; OutOfOrder offers the sort
  // as a question.
  if (fault.kind == DateOrderFault::SameTime) {
    ShowMessageText(this, kNotWritten + SameTimeText(bars, fault, name, model->Dates()), MsgKind::Info);
  } else if (ShowMessageText(this, OutOfOrderQuestion(bars, fault, name, model->Dates(), kBackToEdit),
                             MsgKind::Question) == MsgYes) {
    // SortedByDate copies out of bars before SetSeries drops the series that bars refers to.
    model->SetSeries(SortedByDate(bars));
    return true;
  }
  // For SameTime, second is the higher index of the two; for OutOfOrder, the earlier bar after
  // first.
  SetCurrent(fault.second, BarTableModel::DateColumn);
  return false;
}
