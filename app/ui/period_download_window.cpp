// The period download's window: the date page, the log page and the posts
// that bring the worker's news to them.
#include "period_download_window.h"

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

#include "dialog_support.h"
#include "main_window.h"
#include "plugin_host.h"
#include "settings.h"
#include "ini_file.h"
#include "messages.h"
#include "post.h"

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
  d->setDisplayFormat("dd.MM.yyyy");
  d->setMinimumDate(QDate(1899, 12, 30));
  return d;
}

}  // namespace

PeriodDownloadWindow::PeriodDownloadWindow(MainWindow* owner, const PluginHost& host, std::shared_ptr<Sleeper> sleeper)
    : QDialog(owner), owner_(owner), host_(host) {
  CreateForm();
  FDownload = std::make_unique<PeriodDownload>(host, static_cast<DownloadSink&>(*this), std::move(sleeper));
  const IniFile ini = OpenSettingsFile();
  DateTimePicker1->setDate(DateOf(ini.ReadFloat("mru", "date_down1", 0)));
  DateTimePicker2->setDate(QDate::currentDate());
}

// The worker ends before the window: it never outlives what it reports to.
PeriodDownloadWindow::~PeriodDownloadWindow() { FDownload.reset(); }

void PeriodDownloadWindow::CreateForm() {
  setWindowTitle("Загрузка исторических данных");
  Pages = new QStackedWidget;
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Pages);

  Panel1 = new QWidget;
  auto* dates = new QVBoxLayout(Panel1);
  Label3 = TitleLabel();
  DateTimePicker1 = DatePicker();
  DateTimePicker2 = DatePicker();
  Button5 = new QPushButton("Загрузить");
  Button4 = new QPushButton("Отмена");
  dates->addWidget(Label3);
  dates->addWidget(new QLabel("Начальная дата:"));
  dates->addWidget(DateTimePicker1);
  dates->addWidget(new QLabel("Конечная дата:"));
  dates->addWidget(DateTimePicker2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button5);
  buttons->addWidget(Button4);
  dates->addLayout(buttons);
  Button5->setDefault(true);

  Panel2 = new QWidget;
  auto* log = new QVBoxLayout(Panel2);
  Label4 = TitleLabel();
  ProgressBar1 = new QProgressBar;
  ProgressBar1->setTextVisible(false);
  Memo1 = new QPlainTextEdit;
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setMinimumSize(420, 220);
  Button2 = new QPushButton(MessageText(111));
  log->addWidget(Label4);
  log->addWidget(ProgressBar1);
  log->addWidget(Memo1, 1);
  auto* close = new QHBoxLayout;
  close->addStretch(1);
  close->addWidget(Button2);
  log->addLayout(close);

  Pages->addWidget(Panel1);
  Pages->addWidget(Panel2);
  QObject::connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  QObject::connect(Button4, &QPushButton::clicked, this, [this] { reject(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

bool PeriodDownloadWindow::PrepareFor(QTreeWidgetItem* node) {
  FNode = node;
  Pages->setCurrentWidget(Panel1);
  Button2->setText(MessageText(111));
  list_ = owner_->ListOf(node);
  const TTickerRecord* t = owner_->TickerOf(node);
  if (!list_) return false;
  ticker_ = t ? node->data(0, TickerIndexRole).toInt() : -1;
  const TListRecord& r = list_->Record;
  // Without its format plug-in nothing fetched could be kept: refused like a
  // list without its source.
  const std::string& missing = r.SourceIndex == kNoIndex ? list_->source : list_->format;
  if (r.SourceIndex == kNoIndex || r.FormatIndex == kNoIndex) {
    ShowMessage(owner_, 112, MsgKind::Error, QString::fromStdString(missing));
    return false;
  }
  const char* source = host_.SourceInfo(r.SourceIndex)->Name;  // a copy: the record is packed
  QString title = QString::fromUtf8(source) + " : " + QString::fromStdString(list_->name);
  if (t) title += " \\ " + QString::fromUtf8(FixedText(t->Ticker).data(), FixedText(t->Ticker).size());
  Label3->setText(title);
  Label4->setText(title);
  return true;
}

void PeriodDownloadWindow::ShowFor(QTreeWidgetItem* node) {
  if (PrepareFor(node)) ExecModal(*this);
}

void PeriodDownloadWindow::Button5Click() {
  Pages->setCurrentWidget(Panel2);
  Memo1->clear();
  ProgressBar1->setValue(0);
  const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
  const bool started = list_ && to > from &&
                       FDownload->StartDownload(*list_, ticker_, DateTimeOf(from), DateTimeOf(to));
  // The button tells what it does: stop while the worker runs, close once it rests.
  Button2->setText(MessageText(started ? 111 : 118));
}

void PeriodDownloadWindow::Button2Click() {
  if (Running()) {
    FDownload->StopDownload();
    return;
  }
  IniFile ini = OpenSettingsFile();
  ini.WriteFloat("mru", "date_down1", DateTimeOf(DateTimePicker1->date()));
  SaveSettingsFile(ini, this);
  accept();
}

bool PeriodDownloadWindow::Running() const { return !FDownload->isResting(); }

void PeriodDownloadWindow::reject() {
  if (Running()) {
    FDownload->StopDownload();
    closeWhenRested_ = true;
    return;
  }
  QDialog::reject();
}

void PeriodDownloadWindow::StopAndWait() {
  if (!Running()) return;
  FDownload->StopDownload();
  WaitServingPosts([this] { return !Running(); }, restedHook_);
  // The last lines of the log, posted before the worker rested.
  QCoreApplication::sendPostedEvents(this);
}

void PeriodDownloadWindow::BeginTicker(int steps, const DownloadLog& line) {
  PostToUi(this, [this, steps, line] {
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(std::max(steps, 1));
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
  const QString text =
      (piece.id ? MessageText(piece.id) : QString()) + QString::fromStdString(piece.text);
  if (!text.isEmpty()) {
    if (piece.append) {
      QTextCursor end(Memo1->document());
      end.movePosition(QTextCursor::End);
      end.insertText(text);
    } else {
      Memo1->appendPlainText(text);
    }
  }
  ProgressBar1->setValue(piece.stopped ? 0 : std::min(piece.steps, ProgressBar1->maximum()));
}

void PeriodDownloadWindow::OnRested() {
  if (Running()) return;  // a newer run has started since
  Button2->setText(MessageText(118));
  if (restedHook_) restedHook_();
  if (closeWhenRested_) {
    closeWhenRested_ = false;
    QDialog::reject();
  }
}
