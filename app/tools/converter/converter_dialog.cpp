/*
 * Builds the converter's window as a stack of five pages and drives the engine's ConversionWorker
 * from it, both for the wizard and for the batch run of convert.ini. The worker's Stage, Finished
 * and Rested news reaches the window through Sink as calls posted to the window's thread. There
 * OnStage rewrites one log row per ticker, OnFinished moves the progress bar and counts failures,
 * and OnRested clears running_. running_ is the shared flag: StartRun sets it, OnRested clears it,
 * and WaitForRun, reject, ExecuteWizard and ExecuteBatch serve posts until it drops, so the window
 * does not close and the [mru] settings are not written while a ticker is still being converted.
 */
#include "app/tools/converter/converter_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "app/engine/app_context.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/engine/regional_dates.h"
#include "app/engine/serve_posts.h"
#include "app/engine/settings.h"
#include "app/tools/converter/convert_job.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "base/ui/post.h"
#include "base/ui/typed_dates.h"
#include "plugin_api/date_helpers.h"

// The worker's news reaches the window as queued calls carrying values.
class ConverterDialog::Sink : public ConvertSink {
 public:
  explicit Sink(ConverterDialog* d) : d_(d) {}
  void Stage(int index, ConvertStage stage) override {
    // Runs on the worker's thread, so index and stage are captured by value; the window reads them
    // only when the posted call runs on its own thread.
    PostToUi(d_, [d = d_, index, stage] { d->OnStage(index, stage); });
  }
  void Finished(int index, TickerOutcome outcome) override {
    PostToUi(d_, [d = d_, index, outcome] { d->OnFinished(index, outcome); });
  }
  void Rested() override {
    PostToUi(d_, [d = d_] { d->OnRested(); });
  }

 private:
  ConverterDialog* d_;
};

namespace {

// Rounds to the second before decoding, because the pickers show whole seconds; milliseconds are
// dropped. A value DecodeDateTime refuses shows as 30.12.1899 00:00, the same floor the pickers
// use as their minimum.
QDateTime ToQDateTime(TDateTime t) {
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
  if (!DecodeDateTime(RoundDateTimeToSecond(t), y, mo, d, h, mi, s, ms))
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Seconds precision only, matching ToQDateTime, so a date that goes through a picker and back
// comes out unchanged.
TDateTime FromQDateTime(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QPushButton* Button(const QString& text) { return new QPushButton(text); }

// Dated as every picker of the program: the user's order and separators,
// digits only (no day or month names in some other language).
QDateTimeEdit* Picker() {
  auto* p = new QDateTimeEdit;
  p->setCalendarPopup(true);
  p->setDisplayFormat(PickerDateTimeFormat(UserDates()));
  // The same date as ToQDateTime's fallback, so nothing earlier can be picked.
  p->setMinimumDate(QDate(1899, 12, 30));
  SelectPartOnClick(p);
  return p;
}

// A picker's value from [mru]; a date never kept (0) shows fallback rather
// than 30.12.1899.
QDateTime PickerValue(TDateTime kept, const QDateTime& fallback) {
  return kept == 0 ? fallback : ToQDateTime(kept);
}

// One line on stderr for a batch run's failure.
void ErrorLine(QString text) {
  // Each failure must stay on a single stderr line, so embedded newlines become spaces.
  text.replace('\n', ' ');
  std::fprintf(stderr, "mb /convert: %s\n", text.toUtf8().constData());
  // Flushed at once, so each line appears in order even if the process ends soon after.
  std::fflush(stderr);
}

}  // namespace

ConverterDialog::ConverterDialog(QWidget* parent, AppContext& ctx)
    : QDialog(parent), ctx_(ctx), host_(ctx.plugins), sink_(std::make_unique<Sink>(this)) {
  CreateForm();
  // Both boxes get the names in the format table's order, so a box's current index is the format
  // index that WizardPlan hands to the engine. A null Name still adds an empty entry, which keeps
  // the indexes aligned.
  for (int i = 0; i < host_.FormatCount(); ++i) {
    const QString name = QString::fromUtf8(host_.FormatInfo(i)->Name ? host_.FormatInfo(i)->Name : "");
    sourceFormatBox->addItem(name);
    destFormatBox->addItem(name);
  }
  // allDataRadio starts checked, so this disables the range controls from the outset.
  RangeChoice();
}

ConverterDialog::~ConverterDialog() {
  // Asked to stop first, so the join below waits only for the current ticker and not for the whole
  // list.
  if (worker_) worker_->requestStop();
  worker_.reset();  // joins: a ticker in progress ends first
}

QWidget* ConverterDialog::Page(QWidget* content, const std::vector<QPushButton*>& buttons) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(content, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  // Every page has its own close button, and each one goes through reject, which stops a run and
  // waits for it before closing.
  QPushButton* close = Button("Закрыть");
  connect(close, &QPushButton::clicked, this, &ConverterDialog::reject);
  closeButtons.push_back(close);
  row->addWidget(close);
  v->addLayout(row);
  return page;
}

void ConverterDialog::CreateForm() {
  setWindowTitle("Конвертор исторических данных");
  setMinimumSize(462, 257);
  auto on = [this](QPushButton* b, void (ConverterDialog::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  auto folderRow = [](QGridLayout* g, int row, QComboBox* box, QLineEdit* edit, QPushButton* choose) {
    g->addWidget(box, row, 0, 1, 2);
    // Read-only: the folder changes only through the "..." chooser or the values loaded from
    // [mru].
    edit->setReadOnly(true);
    g->addWidget(edit, row + 1, 0);
    g->addWidget(choose, row + 1, 1);
  };

  // formats and folders
  auto* formats = new QWidget;
  auto* fv = new QVBoxLayout(formats);
  auto* srcGroup = new QGroupBox("Исходный формат");
  auto* sg = new QGridLayout(srcGroup);
  folderRow(sg, 0, sourceFormatBox = new QComboBox, sourceDirEdit = new QLineEdit,
            chooseSourceButton = Button("..."));
  auto* dstGroup = new QGroupBox("Конечный формат");
  auto* dg = new QGridLayout(dstGroup);
  folderRow(dg, 0, destFormatBox = new QComboBox, destDirEdit = new QLineEdit,
            chooseDestButton = Button("..."));
  fv->addWidget(srcGroup);
  fv->addWidget(dstGroup);
  formatsPage = Page(formats, {formatsNextButton = Button(">>")});

  // format options
  auto* options = new QWidget;
  auto* ov = new QVBoxLayout(options);
  auto optionGroup = [&](const QString& title, QLabel*& label, QLineEdit*& copy, QPushButton*& button) {
    auto* g = new QGroupBox(title);
    auto* l = new QGridLayout(g);
    label = new QLabel;
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    copy = new QLineEdit;
    // A frameless, read-only copy of the folder from the first page; ChooseSourceFolder,
    // ChooseDestFolder and ExecuteWizard keep it in step with its edit.
    copy->setReadOnly(true);
    copy->setFrame(false);
    button = Button("Настройка...");
    l->addWidget(label, 0, 0);
    l->addWidget(copy, 1, 0);
    l->addWidget(button, 1, 1);
    ov->addWidget(g);
  };
  optionGroup("Исходный формат", sourceFormatLabel, sourceDirCopy, sourceOptionsButton);
  optionGroup("Конечный формат", destFormatLabel, destDirCopy, destOptionsButton);
  optionsPage = Page(options, {optionsBackButton = Button("<<"), optionsNextButton = Button(">>")});

  // time range
  auto* range = new QGroupBox("Временной диапазон конвертирования");
  auto* rg = new QGridLayout(range);
  allDataRadio = new QRadioButton("Все доступные исторические данные");
  rangeRadio = new QRadioButton("Диапазон данных:");
  allDataRadio->setChecked(true);
  fromCheck = new QCheckBox("Начальная дата:");
  toCheck = new QCheckBox("Конечная дата:");
  fromEdit = Picker();
  toEdit = Picker();
  rg->addWidget(allDataRadio, 0, 0, 1, 3);
  rg->addWidget(rangeRadio, 1, 0, 1, 3);
  rg->addWidget(fromCheck, 2, 1);
  rg->addWidget(fromEdit, 2, 2);
  rg->addWidget(toCheck, 3, 1);
  rg->addWidget(toEdit, 3, 2);
  rangePage = Page(range, {rangeBackButton = Button("<<"), rangeNextButton = Button(">>")});

  // ticker choice
  auto* tickers = new QWidget;
  auto* tg = new QGridLayout(tickers);
  foundList = NameList();
  chosenList = NameList();
  auto* moves = new QVBoxLayout;
  addButton = Button(">");
  addAllButton = Button(">>");
  removeButton = Button("<");
  removeAllButton = Button("<<");
  moves->addStretch(1);
  for (QPushButton* b : {addButton, addAllButton, removeButton, removeAllButton}) moves->addWidget(b);
  moves->addStretch(1);
  tg->addWidget(foundList, 0, 0);
  tg->addLayout(moves, 0, 1);
  tg->addWidget(chosenList, 0, 2);
  tickersPage = Page(tickers, {tickersBackButton = Button("<<"), startButton = Button("Начать")});

  // log
  auto* log = new QWidget;
  auto* lv = new QVBoxLayout(log);
  logList = new QListWidget;
  progressBar = new QProgressBar;
  progressBar->setValue(0);
  lv->addWidget(logList, 1);
  lv->addWidget(progressBar);
  writeIniButton = Button("-> convert.ini");
  writeIniButton->setToolTip(
      "Создание ini-файла для автоматической конвертации при запуске программы с ключём /convert");
  logPage = Page(log, {writeIniButton, logBackButton = Button("<<")});

  pages = new QStackedWidget;
  // The stack order is formats, options, range, tickers, log; the handlers switch pages by widget,
  // not by index.
  for (QWidget* p : {formatsPage, optionsPage, rangePage, tickersPage, logPage}) pages->addWidget(p);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(pages);

  on(chooseSourceButton, &ConverterDialog::ChooseSourceFolder);
  on(chooseDestButton, &ConverterDialog::ChooseDestFolder);
  on(formatsNextButton, &ConverterDialog::FormatsNext);
  on(optionsBackButton, &ConverterDialog::OptionsBack);
  on(sourceOptionsButton, &ConverterDialog::SourceOptions);
  on(destOptionsButton, &ConverterDialog::DestOptions);
  on(optionsNextButton, &ConverterDialog::OptionsNext);
  on(rangeBackButton, &ConverterDialog::RangeBack);
  on(rangeNextButton, &ConverterDialog::RangeNext);
  on(addButton, &ConverterDialog::AddSelected);
  on(addAllButton, &ConverterDialog::AddAll);
  on(removeButton, &ConverterDialog::RemoveSelected);
  on(removeAllButton, &ConverterDialog::RemoveAll);
  on(tickersBackButton, &ConverterDialog::TickersBack);
  on(startButton, &ConverterDialog::StartConversion);
  on(logBackButton, &ConverterDialog::LogBack);
  on(writeIniButton, &ConverterDialog::WriteConvertIni);
  // The two radios sit in one group box and exclude each other, so checking either one toggles
  // allDataRadio, and one connection covers both.
  connect(allDataRadio, &QRadioButton::toggled, this, [this] { RangeChoice(); });
  // The second click of a double click must not press the button that the
  // page change put under the mouse ("Начать", then the log's "<<").
  clickGuardMs = QApplication::doubleClickInterval();
  // currentChanged fires only when the page really changes, so only then does the guard period
  // restart.
  connect(pages, &QStackedWidget::currentChanged, this, [this] { pageChanged_.start(); });
  // Installed only on the buttons that exist now, after all pages are built; a button added later
  // would not be guarded.
  for (QPushButton* b : pages->findChildren<QPushButton*>()) b->installEventFilter(this);
}

bool ConverterDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // isValid is false until the first page change, so presses are not blocked before then. Example:
  // with a 400 ms interval, the "Начать" click switches to the log page at 0 ms, and a second
  // press at 250 ms on the "<<" now under the mouse is swallowed.
  if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) && pageChanged_.isValid() &&
      pageChanged_.elapsed() < clickGuardMs)
    return true;
  return QDialog::eventFilter(watched, event);
}

void ConverterDialog::ExecuteWizard() {
  // With no format plug-in loaded, the message goes to the parent and the wizard never opens.
  if (host_.FormatCount() == 0) {
    ShowMessage(parentWidget(), kMsgNoFormatPluginToConvert, MsgKind::Error);
    return;
  }
  const ConverterMru mru = ReadConverterMru(ctx_.OpenSettingsFile());
  for (QLineEdit* e : {sourceDirEdit, sourceDirCopy}) e->setText(QString::fromStdString(mru.srcDir));
  for (QLineEdit* e : {destDirEdit, destDirCopy}) e->setText(QString::fromStdString(mru.dstDir));
  const QDate today = QDate::currentDate();
  // With nothing kept in [mru], the range defaults to one year ago at midnight through today at
  // 23:59:59.
  fromEdit->setDateTime(PickerValue(mru.date1, QDateTime(today.addYears(-1), QTime(0, 0))));
  toEdit->setDateTime(PickerValue(mru.date2, QDateTime(today, QTime(23, 59, 59))));
  sourceFormatBox->setCurrentIndex(0);
  destFormatBox->setCurrentIndex(0);
  pages->setCurrentWidget(formatsPage);
  logList->clear();
  progressBar->setValue(0);
  // A batch run hides these two buttons, so the wizard shows them again and clears the batch
  // flags.
  writeIniButton->show();
  logBackButton->show();
  closeWhenDone_ = false;
  batch_ = false;
  ExecModal(*this);
  // Returns at once when no run is going on; otherwise [mru] is written only after the run ends.
  WaitForRun();
  // However the wizard was closed, its folders and dates are kept.
  const ConverterMru kept{sourceDirEdit->text().toStdString(), destDirEdit->text().toStdString(),
                          FromQDateTime(fromEdit->dateTime()), FromQDateTime(toEdit->dateTime())};
  // Any failure to write goes to WrittenOrTold, with the parent as owner, because the window has
  // closed by now.
  WrittenOrTold(ctx_.ChangeSettingsFile([&](IniFile& ini) { WriteConverterMru(ini, kept); }), parentWidget());
}

ConverterDialog::BatchResult ConverterDialog::ExecuteBatch(bool hidden, bool closeWhenDone) {
  BatchResult result;
  // A run that ends by itself waits for no click: cron has no one to give it.
  const bool quiet = hidden || closeWhenDone;
  // Always writes the stderr line and returns result with refused set; a message box is shown only
  // in a run that stays open.
  auto refuse = [&](QWidget* owner, const QString& text, MsgKind kind, const std::string& detail = {}) {
    ErrorLine(detail.empty() ? text : text + ' ' + QString::fromStdString(detail));
    if (!quiet) ShowMessageText(owner, text, kind);
    result.refused = true;
    return result;
  };
  const std::string jobPath = ConvertIniPath(ctx_.programDir);
  const ConvertJob job = ReadConvertJob(IniFile(jobPath));
  const BatchPlan batch = PrepareBatch(host_, job);
  // Worked out before the switch; it is empty for a plan that runs, and for FolderTooLong and
  // SourceMissing it is the whole message.
  const std::string detail = RefusalDetail(host_, job, batch, jobPath, ctx_.programDir);
  switch (batch.check) {
    case PlanCheck::Ok:
      break;
    case PlanCheck::NoFormat:
      return refuse(parentWidget(), MessageText(kMsgNoFormatPluginToConvert), MsgKind::Error, detail);
    case PlanCheck::FoldersMissingOrEqual:
      return refuse(this, MessageText(kMsgConvertFieldsMissing), MsgKind::Info, detail);
    case PlanCheck::FolderTooLong:
    case PlanCheck::SourceMissing:
      return refuse(this, QString::fromStdString(detail), MsgKind::Info);
  }
  std::string error;
  // The destination folder is created before anything runs; a failure refuses the batch with the
  // error text.
  if (!MakeFolder(batch.plan.dstDir, &error))
    return refuse(this, QString::fromStdString(error), MsgKind::Error);

  pages->setCurrentWidget(logPage);
  writeIniButton->hide();
  logBackButton->hide();
  // A hidden run never shows the window, so there is nothing for accept to close.
  closeWhenDone_ = closeWhenDone && !hidden;
  // Makes OnFinished write each failed ticker to stderr.
  batch_ = true;
  if (hidden) {
    StartRun(batch.plan, batch.tickers);
  } else {
    // The run starts once the window shows, so its log is seen from the first line.
    QTimer::singleShot(0, this, [this, batch] { StartRun(batch.plan, batch.tickers); });
    ExecModal(*this);
  }
  WaitForRun();
  closeWhenDone_ = false;
  // Tickers a stop left untried count as not converted.
  const int untried = static_cast<int>(batch.tickers.size()) - progressBar->value();
  for (int i = progressBar->value(); i < static_cast<int>(batch.tickers.size()); ++i)
    ErrorLine(QString::fromStdString(batch.tickers[i]) + ": не конвертирован, конвертирование остановлено");
  // runFailed_ counts only outcomes that Failed accepts, so NothingInRange is not counted; the
  // untried count is clamped at zero.
  result.failed = runFailed_ + std::max(untried, 0);
  return result;
}

// ---- the manual run's pages ----

void ConverterDialog::ChooseSourceFolder() {
  const QString dir = ChooseFolder(this, MessageText(kMsgChooseSourceFolder), sourceDirEdit->text());
  // An empty result means the dialog was cancelled, and the previous folder stays.
  if (dir.isEmpty()) return;
  sourceDirEdit->setText(dir);
  sourceDirCopy->setText(dir);
}

void ConverterDialog::ChooseDestFolder() {
  const QString dir = ChooseFolder(this, MessageText(kMsgChooseTargetFolder), destDirEdit->text());
  if (dir.isEmpty()) return;
  destDirEdit->setText(dir);
  destDirCopy->setText(dir);
}

void ConverterDialog::FormatsNext() {
  const std::string src = sourceDirEdit->text().toStdString(), dst = destDirEdit->text().toStdString();
  // The same checks CheckPlan makes first; the source folder's existence is not checked here.
  if (FoldersMissingOrEqual(src, dst))
    return void(ShowMessage(this, kMsgConvertFieldsMissing, MsgKind::Info));
  if (!PluginCalls::FitsField(src) || !PluginCalls::FitsField(dst))
    return void(ShowMessageText(this, kFolderTooLongText, MsgKind::Info));
  sourceFormatLabel->setText(sourceFormatBox->currentText());
  destFormatLabel->setText(destFormatBox->currentText());
  auto hasOptions = [this](int i) {
    const TFormatInfo* info = host_.FormatInfo(i);
    // A format without info, or without options, leaves its "Настройка..." button disabled.
    return info && info->HasOptions != 0;
  };
  sourceOptionsButton->setEnabled(hasOptions(sourceFormatBox->currentIndex()));
  destOptionsButton->setEnabled(hasOptions(destFormatBox->currentIndex()));
  pages->setCurrentWidget(optionsPage);
}

void ConverterDialog::OptionsBack() { pages->setCurrentWidget(formatsPage); }

void ConverterDialog::SourceOptions() {
  // fcOptions gets the folder as it stands on the first page, which may differ from the last one
  // used.
  PluginCalls(host_).FormatOptions(sourceFormatBox->currentIndex(), sourceDirEdit->text().toStdString());
}

void ConverterDialog::DestOptions() {
  PluginCalls(host_).FormatOptions(destFormatBox->currentIndex(), destDirEdit->text().toStdString());
}

void ConverterDialog::OptionsNext() {
  // Both lists are rebuilt from the source folder each time, so going back and forward again drops
  // the earlier choice.
  foundList->clear();
  chosenList->clear();
  const TickerListPtr listed =
      PluginCalls(host_).ListTickers(sourceFormatBox->currentIndex(), sourceDirEdit->text().toStdString());
  for (const std::string& t : TickerNames(listed.get())) AddLine(foundList, QString::fromStdString(t));
  pages->setCurrentWidget(rangePage);
}

void ConverterDialog::RangeBack() { pages->setCurrentWidget(optionsPage); }
void ConverterDialog::RangeNext() { pages->setCurrentWidget(tickersPage); }

void ConverterDialog::RangeChoice() {
  const bool range = rangeRadio->isChecked();
  // The pickers follow the radio only; whether each bound counts is decided by its check box in
  // WizardRange.
  for (QWidget* w : std::initializer_list<QWidget*>{fromCheck, fromEdit, toCheck, toEdit})
    w->setEnabled(range);
}

void ConverterDialog::AddSelected() { MoveLines(foundList, chosenList, true); }
void ConverterDialog::AddAll() { MoveLines(foundList, chosenList, false); }
void ConverterDialog::RemoveSelected() { MoveLines(chosenList, foundList, true); }
void ConverterDialog::RemoveAll() { MoveLines(chosenList, foundList, false); }
void ConverterDialog::TickersBack() { pages->setCurrentWidget(rangePage); }
void ConverterDialog::LogBack() { pages->setCurrentWidget(tickersPage); }

BarRange ConverterDialog::WizardRange() const {
  BarRange r;
  // All data gives a range with no bound, which keeps every bar.
  if (!rangeRadio->isChecked()) return r;
  // The dates are read even when a box is unchecked, but an unset bound ignores them. Example:
  // from checked at 01.01.2020 00:00:00 with to unchecked keeps every bar from that moment on.
  r.hasFrom = fromCheck->isChecked();
  r.from = FromQDateTime(fromEdit->dateTime());
  r.hasTo = toCheck->isChecked();
  r.to = FromQDateTime(toEdit->dateTime());
  return r;
}

ConvertPlan ConverterDialog::WizardPlan() const {
  ConvertPlan plan;
  plan.srcFormat = sourceFormatBox->currentIndex();
  plan.dstFormat = destFormatBox->currentIndex();
  plan.srcDir = sourceDirEdit->text().toStdString();
  plan.dstDir = destDirEdit->text().toStdString();
  plan.range = WizardRange();
  return plan;
}

void ConverterDialog::StartConversion() {
  // A run with no ticker is refused before the log is touched.
  if (chosenList->count() == 0) return void(ShowMessageText(this, kNoTickersChosenText, MsgKind::Info));
  logList->clear();
  progressBar->setValue(0);
  // The log page shows before the folder is made, so any error appears above it.
  pages->setCurrentWidget(logPage);
  std::string error;
  if (!MakeFolder(destDirEdit->text().toStdString(), &error))
    return void(ShowMessageText(this, QString::fromStdString(error), MsgKind::Error));
  StartRun(WizardPlan(), Lines(chosenList));
}

void ConverterDialog::WriteConvertIni() {
  ConvertJob job;
  // Names, not indexes, are stored, so the batch finds its formats by name among whatever plug-ins
  // are loaded at that time.
  job.srcFormat = sourceFormatBox->currentText().toStdString();
  job.srcDir = sourceDirEdit->text().toStdString();
  job.dstFormat = destFormatBox->currentText().toStdString();
  job.dstDir = destDirEdit->text().toStdString();
  job.allData = allDataRadio->isChecked();
  // An unchecked bound is written as 0, which BatchRange treats as no bound; with allData set, the
  // dates are ignored.
  job.dateBegin = fromCheck->isChecked() ? FromQDateTime(fromEdit->dateTime()) : 0;
  job.dateEnd = toCheck->isChecked() ? FromQDateTime(toEdit->dateTime()) : 0;
  job.tickers = Lines(chosenList);
  IniFile ini(ConvertIniPath(ctx_.programDir));
  WriteConvertJob(ini, job);
  SaveSettingsFile(ini, this);
}

// ---- the run ----

bool ConverterDialog::StartRun(ConvertPlan plan, std::vector<std::string> tickers) {
  // One run at a time; the worker is created once and reused for later runs.
  if (running_) return false;
  if (!worker_) worker_ = std::make_unique<ConversionWorker>(host_, *sink_);
  // A copy is kept because the list itself moves into the worker; OnStage and OnFinished use it to
  // name tickers by index.
  runTickers_ = tickers;
  // Log rows of this run start below any rows already there, so row = firstLogRow_ + index.
  firstLogRow_ = logList->count();
  runFailed_ = 0;
  // The maximum is at least 1, because a 0..0 range makes QProgressBar show a busy indicator.
  progressBar->setRange(0, std::max<int>(static_cast<int>(tickers.size()), 1));
  progressBar->setValue(0);
  if (tickers.empty()) {  // nothing to do: the run has ended already
    progressBar->setRange(0, 1);
    // running_ is never set for an empty run, so WaitForRun returns at once; the close is queued
    // to the event loop rather than done here.
    if (closeWhenDone_) QTimer::singleShot(0, this, [this] { accept(); });
    return true;
  }
  SetRunning(true);
  // Start refuses while a run goes on; running_ is then cleared again, so the window is not left
  // waiting.
  if (!worker_->Start(std::move(plan), std::move(tickers))) {
    SetRunning(false);
    return false;
  }
  return true;
}

void ConverterDialog::SetRunning(bool running) {
  running_ = running;
  // The close buttons stay enabled, because reject stops and waits for the run.
  for (QPushButton* b : {writeIniButton, logBackButton}) b->setEnabled(!running);
}

bool ConverterDialog::Converting() const { return running_; }

void ConverterDialog::OnStage(int index, ConvertStage stage) {
  if (index < 0 || index >= static_cast<int>(runTickers_.size())) return;
  const QString line = QString::fromStdString(LogLine(runTickers_[index], stage));
  const int row = firstLogRow_ + index;
  // The first stage of a ticker appends its row, and later stages rewrite it. Example:
  // firstLogRow_ 3, index 0: Reading appends row 3, then Writing finds 3 < 4 and replaces its
  // text. A row past the end, which would leave a gap, is ignored.
  if (row == logList->count())
    logList->addItem(line);
  else if (row < logList->count())
    logList->item(row)->setText(line);
  else
    return;
  // Keeps the current ticker's line selected and in view.
  logList->setCurrentRow(row);
}

void ConverterDialog::OnFinished(int index, TickerOutcome outcome) {
  // Moved even for a failure, so the bar's value is the number of tickers finished, which
  // ExecuteBatch depends on.
  progressBar->setValue(index + 1);
  if (!Failed(outcome)) return;
  ++runFailed_;
  if (batch_ && index >= 0 && index < static_cast<int>(runTickers_.size()))
    ErrorLine(QString::fromStdString(runTickers_[index]) + ": " + OutcomeText(outcome));
}

void ConverterDialog::OnRested() {
  // A Rested that comes when no run is marked as going on changes nothing.
  if (!running_) return;
  SetRunning(false);
  if (restedHook_) restedHook_();
  // Only a batch run that closes when done sets this flag; the wizard stays open.
  if (closeWhenDone_) accept();
}

void ConverterDialog::WaitForRun() {
  if (!running_) return;
  // OnRested clears running_ only from a posted call, so this wait has to serve posts or it would
  // never end.
  WaitServingPosts([this] { return !running_; }, restedHook_);
}

void ConverterDialog::reject() {
  // No data file is left half written: the ticker in progress ends first.
  if (running_ && worker_) {
    // Asked to stop, so the wait lasts only until the current ticker ends.
    worker_->requestStop();
    WaitForRun();
  }
  QDialog::reject();
}
