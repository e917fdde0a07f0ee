#include "app/tools/spreadsheet/calc/office_link.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "app/tools/spreadsheet/calc/office_pipe.h"

extern char** environ;

namespace calc {

using namespace com::sun::star;
using rtl::OUString;

std::string ToUtf8(const OUString& s) { return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr(); }

OUString FromUtf8(const std::string& s) {
  return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}

namespace {

// A fresh profile makes soffice set itself up first: 4.5 to 10 s were seen.
constexpr auto kStartDeadline = std::chrono::seconds(60);
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// How long an office asked to quit may take before its processes are killed.
constexpr auto kQuitDeadline = std::chrono::seconds(10);

std::mutex g_mutex;
// The local UNO context lives until the process ends: releasing it from a
// static destructor would run after the UNO libraries were torn down.
uno::Reference<uno::XComponentContext>* g_localContext = nullptr;
// The soffice this module started last, reaped once it ends. It leads a
// process group of its own (oosplash and soffice.bin under it), so that the
// whole office can be ended when it does not quit.
pid_t g_office = 0;
std::string g_officePipe;  // the pipe it was told to accept on
// One connection serves every edit: disposing a bridge and connecting anew at
// once was seen to break the new one.
OfficeLink* g_link = nullptr;
std::string g_linkPipe;

bool Reusable(const std::string& pipe) {
  if (!g_link || g_linkPipe != pipe) return false;
  try {
    g_link->desktop->getCurrentComponent();
    return true;
  } catch (const uno::Exception&) {
    return false;
  }
}

uno::Reference<uno::XComponentContext> LocalContext(const std::string& officeDir, std::string* error) {
  if (g_localContext) return *g_localContext;
  // Without it the bootstrap crashes instead of throwing.
  rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"),
                      FromUtf8("vnd.sun.star.pathname:" + officeDir + "fundamentalrc"));
  try {
    g_localContext =
        new uno::Reference<uno::XComponentContext>(cppu::defaultBootstrap_InitialComponentContext());
  } catch (const cppu::BootstrapException& e) {
    *error = ToUtf8(e.getMessage());
    return {};
  } catch (const uno::Exception& e) {
    *error = ToUtf8(e.Message);
    return {};
  }
  return *g_localContext;
}

void ReapOffice() {
  if (g_office > 0 && waitpid(g_office, nullptr, WNOHANG) == g_office) g_office = 0;
}

bool SpawnOffice(const OfficeStart& s, std::string* error) {
  const std::string program = s.officeDir + "soffice";
  std::vector<std::string> args = {program, "--accept=pipe,name=" + s.pipeName + ";urp;", "--norestore",
                                   "--nologo", "--nodefault"};
  if (s.headless) {
    args.push_back("--headless");
    args.push_back("--invisible");
  }
  if (!s.profileUrl.empty()) args.push_back("-env:UserInstallation=" + s.profileUrl);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the office outlives a terminal's Ctrl+C aimed at mb.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    *error = program + ": " + std::to_string(rc);
    return false;
  }
  g_office = pid;
  g_officePipe = s.pipeName;
  return true;
}

// Lets go of a connection whose other side has not answered by the deadline:
// a call waiting for the answer then fails instead of waiting for ever.
class AnswerDeadline {
 public:
  AnswerDeadline(uno::Reference<connection::XConnection> conn, std::chrono::milliseconds limit)
      : conn_(std::move(conn)), thread_([this, limit] { Watch(limit); }) {}
  ~AnswerDeadline() { Finish(); }
  // True when the deadline passed and the connection was closed.
  bool Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answered_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    return expired_;
  }

 private:
  void Watch(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, limit, [this] { return answered_; })) return;
    expired_ = true;
    lock.unlock();
    try {
      conn_->close();
    } catch (const uno::Exception&) {
    }
  }

  uno::Reference<connection::XConnection> conn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool answered_ = false;
  bool expired_ = false;
  std::thread thread_;
};

enum class Attempt { Connected, NobodyThere, Foreign, NoAnswer };

// One attempt, only ever at a socket of this user's.
Attempt TryConnect(const uno::Reference<uno::XComponentContext>& local, const OfficeStart& start,
                   OfficeLink* link) {
  switch (CheckPipe(PipeSocketPath(start.pipeName, getuid()), getuid())) {
    case PipeOwner::None:
      return Attempt::NobodyThere;
    case PipeOwner::Foreign:
      return Attempt::Foreign;
    case PipeOwner::Ours:
      break;
  }
  uno::Reference<connection::XConnection> conn;
  try {
    conn = connection::Connector::create(local)->connect(FromUtf8("pipe,name=" + start.pipeName));
  } catch (const connection::NoConnectException&) {
    return Attempt::NobodyThere;
  }
  AnswerDeadline deadline(conn, start.answerTimeout);
  uno::Reference<bridge::XBridge> bridge;
  uno::Reference<uno::XComponentContext> remote;
  std::exception_ptr failure;
  try {
    bridge = bridge::BridgeFactory::create(local)->createBridge(OUString(), OUString("urp"), conn, nullptr);
    remote.set(bridge->getInstance(OUString("StarOffice.ComponentContext")), uno::UNO_QUERY);
    if (remote.is()) link->desktop = frame::Desktop::create(remote);
  } catch (const uno::Exception&) {
    failure = std::current_exception();  // a connection closed at the deadline fails this way too
  }
  const bool expired = deadline.Finish();
  if (expired || failure || !link->desktop.is()) {
    link->desktop.clear();
    if (bridge.is()) {
      try {
        uno::Reference<lang::XComponent>(bridge, uno::UNO_QUERY_THROW)->dispose();
      } catch (const uno::Exception&) {
      }
    }
    if (expired) return Attempt::NoAnswer;
    if (failure) std::rethrow_exception(failure);
    return Attempt::NobodyThere;
  }
  link->bridge = bridge;
  link->remoteContext = remote;
  return Attempt::Connected;
}

// True when a document (a model: not the Start Center) is open in the office.
bool HoldsDocuments(const uno::Reference<frame::XDesktop2>& desktop) {
  uno::Reference<container::XEnumeration> all =
      uno::Reference<container::XEnumerationAccess>(desktop->getComponents(), uno::UNO_QUERY_THROW)
          ->createEnumeration();
  while (all->hasMoreElements())
    if (uno::Reference<frame::XModel>(all->nextElement(), uno::UNO_QUERY).is()) return true;
  return false;
}

bool WaitForExit(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || r < 0) return true;  // ended (or reaped elsewhere)
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

LinkFailure ConnectOffice(const OfficeStart& start, OfficeLink* link, std::string* error) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ReapOffice();
  if (access((start.officeDir + "soffice").c_str(), X_OK) != 0 ||
      access((start.officeDir + "fundamentalrc").c_str(), R_OK) != 0) {
    *error = start.officeDir + "soffice";
    return LinkFailure::NotInstalled;
  }
  const uno::Reference<uno::XComponentContext> local = LocalContext(start.officeDir, error);
  if (!local.is()) return LinkFailure::NotInstalled;
  if (Reusable(start.pipeName)) {
    *link = *g_link;
    return LinkFailure::None;
  }
  auto keep = [&] {
    delete g_link;
    g_link = new OfficeLink(*link);
    g_linkPipe = start.pipeName;
    return LinkFailure::None;
  };
  // What an attempt that did not connect means for the whole connect.
  auto failed = [&](Attempt a) {
    if (a == Attempt::Foreign) {
      *error = PipeSocketPath(start.pipeName, getuid());
      return LinkFailure::ForeignPipe;
    }
    *error = "LibreOffice accepted on pipe " + start.pipeName + " but did not answer";
    return LinkFailure::TimedOut;
  };
  try {
    Attempt a = TryConnect(local, start, link);
    if (a == Attempt::Connected) return keep();
    if (a != Attempt::NobodyThere) return failed(a);
    if (!SpawnOffice(start, error)) return LinkFailure::NoConnection;
    const pid_t spawned = g_office;
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kRetryPause);
      a = TryConnect(local, start, link);
      if (a == Attempt::Connected) return keep();
      if (a != Attempt::NobodyThere) return failed(a);
      int status = 0;
      if (g_office == spawned && waitpid(spawned, &status, WNOHANG) == spawned) {
        g_office = 0;
        // Exit code 0: it handed the accept over to a running office; keep trying.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          *error = "soffice ended with status " + std::to_string(status);
          return LinkFailure::NoConnection;
        }
      }
    }
    *error = "soffice did not answer on pipe " + start.pipeName;
  } catch (const uno::Exception& e) {
    *error = ToUtf8(e.Message);
  }
  DisconnectOffice(link);
  return LinkFailure::NoConnection;
}

void DisconnectOffice(OfficeLink* link) noexcept {
  // The connection itself stays for the next edit.
  link->desktop.clear();
  link->remoteContext.clear();
  link->bridge.clear();
}

void EndOffice() noexcept {
  std::lock_guard<std::mutex> lock(g_mutex);
  ReapOffice();
  // Nothing started, or our soffice has ended: it handed the accept over to
  // an office the user had running, which stays theirs (or it died).
  if (g_office <= 0) return;
  // While ours still hands over (it exits at once), the pipe is served by the
  // office the user had running already: that one is theirs.
  const pid_t server = PipeServer(PipeSocketPath(g_officePipe, getuid()));
  if (server > 0 && !RunsUnder(server, g_office)) return;
  if (server > 0) {
    // Ours, and it answers. Documents in it are the user's now (an edit left
    // open, a file opened from its window): the office goes on with them, as
    // it does when they cannot be seen.
    if (!g_link || g_linkPipe != g_officePipe || !g_link->desktop.is()) return;
    try {
      if (HoldsDocuments(g_link->desktop)) return;
    } catch (const uno::Exception&) {
      return;
    }
    try {
      g_link->desktop->terminate();
    } catch (const uno::Exception&) {
      // The connection may end with the office before the answer comes.
    }
    if (WaitForExit(g_office, kQuitDeadline)) {
      g_office = 0;
      return;
    }
  }
  // Ours, and it never answered on the pipe (its start timed out), or it
  // did not end when asked.
  kill(-g_office, SIGKILL);
  waitpid(g_office, nullptr, 0);
  g_office = 0;
}

}  // namespace calc
