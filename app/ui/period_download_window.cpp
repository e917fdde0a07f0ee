// The period download's window: the date page, the log page and the posts
// that bring the worker's news to them.
#include "app/ui/period_download_window.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>

#include "app/engine/app_context.h"
#include "app/engine/plugin_host.h"
#include "app/engine/regional_dates.h"
#include "app/engine/serve_posts.h"
#include "app/engine/settings.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/update_control.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "base/ui/post.h"
#include "base/ui/typed_dates.h"
#include "base/ui/window_title.h"

namespace {

QLabel* TitleLabel() {
  auto* l = new QLabel;
  l->setTextFormat(Qt::PlainText);  // list and ticker names are never markup
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

QDateEdit* DatePicker() {
  auto* d = new QDateEdit;
  d->setCalendarPopup(true);
  d->setDisplayFormat(PickerDateFormat(UserDates()));
  d->setMinimumDate(QDate(1899, 12, 30));
  SelectPartOnClick(d);
  return d;
}

}  // namespace

// The worker is built after CreateForm, with this window as its sink, and takes the shared
// sleeper.
PeriodDownloadWindow::PeriodDownloadWindow(MainWindow* owner, AppContext& ctx,
                                           std::shared_ptr<Sleeper> sleeper)
    : QDialog(owner), owner_(owner), ctx_(ctx), host_(ctx.plugins) {
  CreateForm();
  KeepTitleWhole(this);
  download = std::make_unique<PeriodDownload>(host_, ctx.settings, static_cast<DownloadSink&>(*this),
                                              std::move(sleeper));
  const IniFile ini = ctx_.OpenSettingsFile();
  // Without a first day of an earlier download: the last year, rather than
  // the first day the dates can hold.
  const TDateTime lastFirst = ReadMru(ini, mru_key::kDownloadFrom);
  // A stored value below 1 counts as none.
  fromEdit->setDate(lastFirst >= 1 ? DateOf(lastFirst) : QDate::currentDate().addYears(-1));
  toEdit->setDate(QDate::currentDate());
}

// The worker ends before the window: it never outlives what it reports to.
PeriodDownloadWindow::~PeriodDownloadWindow() { download.reset(); }

// One stack holds two pages: PrepareFor shows the date page, OnDownload the log page.
void PeriodDownloadWindow::CreateForm() {
  setWindowTitle("Загрузка исторических данных");
  Pages = new QStackedWidget;
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Pages);

  datesPage = new QWidget;
  auto* dates = new QVBoxLayout(datesPage);
  datesTitle = TitleLabel();
  fromEdit = DatePicker();
  toEdit = DatePicker();
  downloadButton = new QPushButton("Загрузить");
  cancelButton = new QPushButton("Отмена");
  dates->addWidget(datesTitle);
  dates->addWidget(new QLabel("Начальная дата:"));
  dates->addWidget(fromEdit);
  dates->addWidget(new QLabel("Конечная дата:"));
  dates->addWidget(toEdit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(downloadButton);
  buttons->addWidget(cancelButton);
  dates->addLayout(buttons);
  downloadButton->setDefault(true);

  logPage = new QWidget;
  auto* log = new QVBoxLayout(logPage);
  logTitle = TitleLabel();
  progressBar = new QProgressBar;
  progressBar->setTextVisible(false);
  logText = new QPlainTextEdit;
  logText->setReadOnly(true);
  logText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logText->setMinimumSize(420, 220);
  stopCloseButton = new QPushButton(MessageText(kMsgStop));
  log->addWidget(logTitle);
  log->addWidget(progressBar);
  log->addWidget(logText, 1);
  auto* close = new QHBoxLayout;
  close->addStretch(1);
  close->addWidget(stopCloseButton);
  log->addLayout(close);

  Pages->addWidget(datesPage);
  Pages->addWidget(logPage);
  QObject::connect(downloadButton, &QPushButton::clicked, this, [this] { OnDownload(); });
  QObject::connect(cancelButton, &QPushButton::clicked, this, [this] { reject(); });
  QObject::connect(stopCloseButton, &QPushButton::clicked, this, [this] { OnStopOrClose(); });
}

// Each showing starts on the date page with Stop on the log button. list_ and ticker_ are kept for
// OnDownload.
bool PeriodDownloadWindow::PrepareFor(QTreeWidgetItem* node) {
  shownNode = node;
  Pages->setCurrentWidget(datesPage);
  stopCloseButton->setText(MessageText(kMsgStop));
  list_ = owner_->tree()->ListOf(node);
  const TTickerRecord* t = owner_->tree()->TickerOf(node);
  if (!list_) return false;
  // -1 for a list node; for a ticker node, the index stored in its TickerIndexRole data.
  ticker_ = t ? node->data(0, TickerIndexRole).toInt() : -1;
  const TListRecord& r = list_->Record;
  // Without its format plug-in nothing fetched could be kept: refused like a
  // list without its source.
  const std::string& missing = r.SourceIndex == kNoIndex ? list_->source : list_->format;
  if (r.SourceIndex == kNoIndex || r.FormatIndex == kNoIndex) {
    ShowMessage(owner_, kMsgPluginNotFound, MsgKind::Error, QString::fromStdString(missing));
    return false;
  }
  const char* source = host_.SourceInfo(r.SourceIndex)->Name;  // a copy: the record is packed
  QString title = QString::fromUtf8(source) + " : " + QString::fromStdString(list_->name);
  if (t) title += " \\ " + QString::fromUtf8(FixedText(t->Ticker).data(), FixedText(t->Ticker).size());
  datesTitle->setText(title);
  logTitle->setText(title);
  return true;
}

void PeriodDownloadWindow::ShowFor(QTreeWidgetItem* node) {
  if (PrepareFor(node)) ExecModal(*this);
}

void PeriodDownloadWindow::OnDownload() {
  const QDate from = fromEdit->date(), to = toEdit->date();
  // The end must be strictly later: equal dates are refused too.
  if (!(to > from)) {
    ShowMessageText(this, kBadRange, MsgKind::Info);
    toEdit->setFocus();
    return;
  }
  Pages->setCurrentWidget(logPage);
  logText->clear();
  progressBar->setValue(0);
  // When the start fails, the button reads Close at once so the window can be left.
  const bool started = list_ && download->StartDownload(*list_, ticker_, DateTimeOf(from), DateTimeOf(to));
  // The button tells what it does: stop while the worker runs, close once it rests.
  stopCloseButton->setText(MessageText(started ? kMsgStop : kMsgClose));
}

void PeriodDownloadWindow::OnStopOrClose() {
  // A running worker is only asked to stop; the window stays until OnRested relabels the button.
  if (Running()) {
    download->StopDownload();
    return;
  }
  const TDateTime from = DateTimeOf(fromEdit->date());
  // The first day is kept as the next default only on this path; Cancel on the date page keeps the
  // old one. A failed write does not hold back accept.
  WrittenOrTold(ctx_.ChangeSettingsFile([&](IniFile& ini) { WriteMru(ini, mru_key::kDownloadFrom, from); }),
                this);
  accept();
}

bool PeriodDownloadWindow::Running() const { return !download->isResting(); }

void PeriodDownloadWindow::reject() {
  // Escape or closing the window while the worker runs stops it, and OnRested closes the window
  // later.
  if (Running()) {
    download->StopDownload();
    closeWhenRested_ = true;
    return;
  }
  QDialog::reject();
}

void PeriodDownloadWindow::StopAndWait() {
  if (!Running()) return;
  download->StopDownload();
  WaitServingPosts([this] { return !Running(); }, restedHook_);
  // The last lines of the log, posted before the worker rested.
  QCoreApplication::sendPostedEvents(this);
}

// The worker's news reaches the widgets through PostToUi; values are captured by copy, as the
// lambda runs later.
void PeriodDownloadWindow::BeginTicker(int steps, const DownloadLog& line) {
  PostToUi(this, [this, steps, line] {
    progressBar->setValue(0);
    // At least 1, so a zero-step ticker doesn't turn the bar into its busy indicator.
    progressBar->setMaximum(std::max(steps, 1));
    ApplyLog(line);
  });
}

void PeriodDownloadWindow::ShowLog(const DownloadLog& piece) {
  PostToUi(this, [this, piece] { ApplyLog(piece); });
}

void PeriodDownloadWindow::Rested() {
  PostToUi(this, [this] { OnRested(); });
}

void PeriodDownloadWindow::ApplyLog(const DownloadLog& piece) {
  // The message of a nonzero id comes first, then the piece's own text.
  const QString text = (piece.id ? MessageText(piece.id) : QString()) + QString::fromStdString(piece.text);
  if (!text.isEmpty()) {
    // An appended piece continues the last line; any other starts a new one.
    if (piece.append) {
      QTextCursor end(logText->document());
      end.movePosition(QTextCursor::End);
      end.insertText(text);
    } else {
      logText->appendPlainText(text);
    }
  }
  // A stopped piece empties the bar; otherwise its steps are capped at the maximum.
  progressBar->setValue(piece.stopped ? 0 : std::min(piece.steps, progressBar->maximum()));
}

void PeriodDownloadWindow::OnRested() {
  if (Running()) return;  // a newer run has started since
  stopCloseButton->setText(MessageText(kMsgClose));
  if (restedHook_) restedHook_();
  // Set by reject while the worker ran; the flag is cleared before closing.
  if (closeWhenRested_) {
    closeWhenRested_ = false;
    QDialog::reject();
  }
}
