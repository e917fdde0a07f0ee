/*
 * Runs one LibreOffice Calc edit through a module that is loaded once per path and shared by the
 * whole process. Start checks the series and the office, then calls the module's start on a worker
 * thread while the UI thread keeps serving posts, and keeps the session it returns. The office's
 * close and end events arrive on other threads through the static trampolines, which only post to
 * the UI thread; OnClosing and OnEnded then move state_ among Open, Asking and Idle. A modified
 * close asks the user, and a Yes reads the sheet back and hands it to the WriteBack callback.
 * Finish is the one place that drops session_, closing the document first when asked.
 */
#include "app/tools/spreadsheet/spreadsheet_session.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/engine/serve_posts.h"
#include "base/module.h"
#include "base/ui/messages.h"
#include "base/ui/post.h"
#include "plugin_api/mbapi_helpers.h"

namespace {

// The titles of row 1, as the grid editor names its columns.
const char* const kTitles[] = {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOLUME", "OP_INT"};

// A module is loaded once and never unloaded: the UNO runtime it brings in
// keeps threads and state for the rest of the process.
std::mutex g_modulesMutex;
// Keyed by module path. A path whose load failed keeps a nullptr entry, so the next call for it
// tries the load again.
std::map<std::string, const MbCalcApi*> g_modules;

const MbCalcApi* LoadModule(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  std::map<std::string, const MbCalcApi*>& loaded = g_modules;
  // A reference into the map entry, which operator[] has already created empty for a new path;
  // assigning it below stores the table.
  const MbCalcApi*& api = loaded[path];
  if (api) return api;
  // The same check as for every plug-in: code others can change never runs.
  std::string error;
  Module module = Module::Load(path, &error);
  if (!module) {
    qWarning("LibreOffice Calc: %s", error.c_str());
    return nullptr;
  }
  // The office is reached over a pipe: an office that dies must make a write
  // fail, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // The entry function hands out the module's function table. A missing symbol, or a version other
  // than this program's, fails like a failed load.
  auto entry = reinterpret_cast<MbCalcApiEntry>(module.Symbol(MB_CALC_ENTRY));
  const MbCalcApi* table = entry ? entry() : nullptr;
  if (!table || table->version != MB_CALC_API_VERSION) return nullptr;
  // The module is kept only after both checks pass.
  module.Keep();
  api = table;
  return api;
}

// A LibreOffice built without windows (Debian's libreoffice-calc-nogui) has
// no window-system plug-in: it starts and makes the sheet, but cannot show it.
bool OfficeHasWindows(const QString& officeDir) {
  // Any file matching libvclplug_* in the program folder counts as a window plug-in. A missing or
  // unreadable folder gives an empty list, and so false.
  return !QDir(officeDir).entryList({QStringLiteral("libvclplug_*")}, QDir::Files).isEmpty();
}

}  // namespace

QString SpreadsheetTarget::SheetName() const {
  if (!FileMode()) return QString::fromStdString(node.ticker);
  // Drops only the last suffix, so /data/SBER.daily.csv gives SBER.daily.
  return QFileInfo(filePath).completeBaseName();
}

// Defaults are filled at once, so modulePath and pipeName are never empty afterwards.
SpreadsheetSession::SpreadsheetSession(QWidget* owner, SpreadsheetOptions options, WriteBack writeBack)
    : owner_(owner), options_(WithDefaults(std::move(options))), writeBack_(std::move(writeBack)) {}

SpreadsheetSession::~SpreadsheetSession() {
  // The session is released without closing its document.
  if (session_) api_->release(session_);
  EndOffices();
}

void SpreadsheetSession::EndOffices() {
  // Takes the same mutex as LoadModule, so no module is added while the map is walked. Paths whose
  // load failed hold nullptr and are skipped.
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  for (const auto& [path, api] : g_modules)
    if (api) api->end_office();
}

QString SpreadsheetSession::ConnectionFailedText() {
  return QStringLiteral("Ошибка при подключении к LibreOffice Calc.");
}

QString SpreadsheetSession::ForeignPipeText(const QString& socketPath) {
  return ConnectionFailedText() + QStringLiteral(
                                      "\nКанал связи с LibreOffice %1 принадлежит другому пользователю: "
                                      "данные ему не передаются.")
                                      .arg(socketPath);
}

QString SpreadsheetSession::NoAnswerText() {
  return ConnectionFailedText() +
         QStringLiteral(
             "\nLibreOffice не отвечает. Закройте его окна с вопросами или завершите "
             "LibreOffice и попробуйте ещё раз.");
}

QString SpreadsheetSession::NoWindowsText(const QString& officeDir) {
  return QStringLiteral(
             "LibreOffice в %1 собран без окон (пакет libreoffice-calc-nogui) и не может "
             "показать таблицу.\nУстановите LibreOffice Calc с окнами (пакет "
             "libreoffice-calc; это делает make run).")
      .arg(officeDir);
}

QString SpreadsheetSession::TooLongText(int count) {
  return QStringLiteral(
             "Лист LibreOffice Calc вмещает не более %1 баров, а в ряду их %2.\n"
             "Отредактируйте эти данные в редакторе программы.")
      .arg(MB_CALC_MAX_BARS)
      .arg(count);
}

QString SpreadsheetSession::ReadFailedText(const QString& reason) {
  return QStringLiteral(
             "Не удалось прочитать данные из LibreOffice Calc: %1\n"
             "Таблица остаётся открытой, изменения не потеряны.")
      .arg(reason);
}

QString SpreadsheetSession::WriteFailedText(const QString& reason) {
  return QStringLiteral(
             "Не удалось записать данные: %1\n"
             "Таблица остаётся открытой, изменения не потеряны.")
      .arg(reason);
}

QString SpreadsheetSession::DefaultPipeName() {
  // Made once per process by the function-local static: the user id, then 64 random bits as 16
  // zero-padded hex digits. For example, uid 1000 gives mirabar_calc_1000_ followed by those
  // digits.
  static const QString perRun = QStringLiteral("mirabar_calc_%1_%2")
                                    .arg(getuid())
                                    .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  return perRun;
}

SpreadsheetOptions SpreadsheetSession::WithDefaults(SpreadsheetOptions options) {
  if (options.modulePath.isEmpty())
    options.modulePath = QCoreApplication::applicationDirPath() + "/mb_calc.so";
  // The name shows in the office's command line; the socket's owner is
  // checked before every connect, so knowing it lets nobody listen in.
  if (options.pipeName.isEmpty()) options.pipeName = DefaultPipeName();
  return options;
}

void SpreadsheetSession::SetOptions(SpreadsheetOptions options) {
  options_ = WithDefaults(std::move(options));
  // The open edit keeps the module it began with; the next one loads anew.
  if (!session_) api_ = nullptr;
}

const MbCalcApi* SpreadsheetSession::LoadApi() {
  // Cached in api_. A failed load leaves api_ null, so every later call tries again.
  if (!api_) api_ = LoadModule(options_.modulePath.toStdString());
  return api_;
}

bool SpreadsheetSession::Available() {
  // officeDir is joined directly to soffice, so it must end with '/', as the default does.
  const QString soffice = options_.officeDir + QStringLiteral("soffice");
  // LoadApi runs first, so a module that loads stays cached even when soffice is missing.
  if (LoadApi() && access(QFile::encodeName(soffice).constData(), X_OK) == 0) return true;
  ShowMessage(owner_, kMsgCalcNotInstalled, MsgKind::Error);
  return false;
}

bool SpreadsheetSession::Busy() {
  // An office that died with the sheet open said nothing: the edit is over.
  if (state_ == State::Open && !api_->alive(session_)) Finish(false);
  return IsOpen();
}

bool SpreadsheetSession::Start(const SpreadsheetTarget& target, const TBarSeries& bars) {
  if (Busy()) {
    ShowMessage(owner_, kMsgCloseOpenEdit, MsgKind::Info);
    return false;
  }
  if (!HasBars(&bars)) return false;
  // The bar limit is checked before any module loads, so a series that is too long is refused even
  // without Calc.
  if (bars.Count > MB_CALC_MAX_BARS) {
    ShowMessageText(owner_, TooLongText(bars.Count), MsgKind::Info);
    return false;
  }
  if (!LoadApi()) {
    ShowMessage(owner_, kMsgCalcNotInstalled, MsgKind::Error);
    return false;
  }
  const QString soffice = options_.officeDir + QStringLiteral("soffice");
  // The window check runs only for a visible office whose soffice exists. A missing soffice is
  // left to the module's start to report.
  if (!options_.headless && access(QFile::encodeName(soffice).constData(), X_OK) == 0 &&
      !OfficeHasWindows(options_.officeDir)) {
    ShowMessageText(owner_, NoWindowsText(options_.officeDir), MsgKind::Error);
    return false;
  }
  // These strings must outlive the start call, because args holds only their c_str pointers; all
  // of them live until Start returns.
  const std::string officeDir = options_.officeDir.toStdString();
  const std::string pipe = options_.pipeName.toStdString();
  const std::string profile = options_.profileUrl.toStdString();
  const std::string sheet = target.SheetName().toStdString();
  MbCalcStart args{};
  args.office_dir = officeDir.c_str();
  args.pipe_name = pipe.c_str();
  args.profile_url = profile.empty() ? nullptr : profile.c_str();
  args.headless = options_.headless ? 1 : 0;
  args.sheet_name = sheet.c_str();
  args.titles = kTitles;
  args.bars = &bars;
  // The events carry this object as context, so it must outlive the session.
  args.events = {this, &SpreadsheetSession::OnClosingEvent, &SpreadsheetSession::OnEndedEvent};

  args.answer_timeout_ms = options_.answerTimeoutMs;

  // Starting the office takes seconds the first time; the edit is modeless
  // from then on.
  if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  int failure = 0;
  char error[512] = {};
  // Starting holds during the blocking start, so work served meanwhile sees IsOpen and cannot
  // begin a second edit. The state falls back to Idle before the result is examined.
  state_ = State::Starting;
  MbCalcSession* session = StartOffThread(args, &failure, error, sizeof error);
  state_ = State::Idle;
  if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
  if (!session) {
    qWarning("LibreOffice Calc: %s", error);
    switch (failure) {
      case MbCalcNotInstalled:
        ShowMessage(owner_, kMsgCalcNotInstalled, MsgKind::Error);
        break;
      case MbCalcForeignPipe:
        // For a foreign pipe, the module's error text is the socket path, and ForeignPipeText
        // places it in the message.
        ShowMessageText(owner_, ForeignPipeText(QString::fromUtf8(error)), MsgKind::Error);
        break;
      case MbCalcTimedOut:
        ShowMessageText(owner_, NoAnswerText(), MsgKind::Error);
        break;
      default:
        ShowMessageText(owner_, ConnectionFailedText(), MsgKind::Error);
    }
    return false;
  }
  // Only a successful start stores the target and clears ended_.
  session_ = session;
  target_ = target;
  ended_ = false;
  state_ = State::Open;
  return true;
}

MbCalcSession* SpreadsheetSession::StartOffThread(const MbCalcStart& args, int* failure, char* error,
                                                  size_t size) {
  // Without a Qt application there is no event loop to serve, so start runs on the calling thread.
  if (!QCoreApplication::instance()) return api_->start(&args, failure, error, size);
  std::atomic<bool> done{false};
  MbCalcSession* session = nullptr;
  // The lambda captures by reference. The join below keeps args, failure, error and session alive
  // until the thread is done.
  std::thread starter([&] {
    session = api_->start(&args, failure, error, size);
    done = true;
  });
  std::function<void()> wake;
  // The UI thread serves queued posts until the starter sets done. The atomic store after the
  // assignment, together with the join, makes session visible here.
  WaitServingPosts([&done] { return done.load(); }, wake);
  starter.join();
  return session;
}

void SpreadsheetSession::OnClosingEvent(void* context, int modified) {
  auto* self = static_cast<SpreadsheetSession*>(context);
  // Runs on a bridge thread. Only the flag crosses over, and the handling happens on the UI
  // thread.
  PostToUi(self, [self, modified] { self->OnClosing(modified != 0); });
}

void SpreadsheetSession::OnEndedEvent(void* context, int) {
  auto* self = static_cast<SpreadsheetSession*>(context);
  PostToUi(self, [self] { self->OnEnded(); });
}

void SpreadsheetSession::OnClosing(bool modified) {
  // A second close while the question is shown is the same close.
  if (state_ != State::Open) return;
  if (!modified) {
    Finish(true);
    return;
  }
  // Asking marks the nested wait, so an end that arrives meanwhile only sets ended_ and does not
  // finish the session.
  state_ = State::Asking;
  if (QWidget* window = owner_ ? owner_->window() : nullptr) {
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
  // The question blocks in a nested loop, and OnEnded may run inside it.
  const int answer = ShowMessage(nullptr, kMsgSaveChanges, MsgKind::QuestionWithCancel);
  // The office went away during the question, so only the session is released.
  if (ended_) {
    Finish(false);
    return;
  }
  state_ = State::Open;
  // No drops the user's edits: Finish closes the document.
  if (answer == MsgNo) {
    Finish(true);
  } else if (answer == MsgYes) {
    // Asking again while reading back and writing, so an end that arrives during them is deferred
    // as well. A failed write finishes nothing, and the spreadsheet stays open.
    state_ = State::Asking;
    const bool written = WriteBackFromSheet();
    state_ = State::Open;
    if (ended_)
      Finish(false);
    else if (written)
      Finish(true);
  }
  // Cancel: the close was refused, the spreadsheet stays open.
}

bool SpreadsheetSession::WriteBackFromSheet() {
  char error[512] = {};
  // BarSeriesPtr owns the returned series. nullptr means the read failed, and error holds the
  // reason.
  BarSeriesPtr bars(api_->read(session_, error, sizeof error));
  if (!bars) {
    ShowMessageText(owner_, ReadFailedText(QString::fromUtf8(error)), MsgKind::Error);
    return false;
  }
  if (!HasBars(bars.get())) {
    ShowMessageText(owner_, ReadFailedText(QStringLiteral("на листе нет ни одного бара.")), MsgKind::Error);
    return false;
  }
  QString reason;
  if (!writeBack_ || !writeBack_(target_, *bars, &reason)) {
    // A missing callback is reported with an empty reason. A callback that fails with an empty
    // reason has already told the user, so nothing more is shown.
    if (!writeBack_ || !reason.isEmpty()) ShowMessageText(owner_, WriteFailedText(reason), MsgKind::Error);
    return false;
  }
  return true;
}

void SpreadsheetSession::OnEnded() {
  // While the question is up, Finish is left to OnClosing once the question returns.
  if (state_ == State::Asking) {
    ended_ = true;  // the question's answer decides nothing any more
    return;
  }
  // Idle or Starting: there is no session to end.
  if (state_ == State::Open) Finish(false);
}

void SpreadsheetSession::Finish(bool closeDocument) {
  // session_ and state_ are cleared before the module is called. A second Finish finds null and
  // returns.
  MbCalcSession* session = session_;
  session_ = nullptr;
  state_ = State::Idle;
  if (!session) return;
  // The document is closed only on request; the session is released either way.
  if (closeDocument) api_->close(session);
  api_->release(session);
}
