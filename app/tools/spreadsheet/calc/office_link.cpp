#include "office_link.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <fcntl.h>
#include <rtl/bootstrap.hxx>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace calc {

using namespace com::sun::star;
using rtl::OUString;

std::string ToUtf8(const OUString& s) {
  return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}

OUString FromUtf8(const std::string& s) {
  return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}

namespace {

// A fresh profile makes soffice set itself up first: 4.5 to 10 s were seen.
constexpr auto kStartDeadline = std::chrono::seconds(60);
constexpr auto kRetryPause = std::chrono::milliseconds(100);

std::mutex g_mutex;
// The local UNO context lives until the process ends: releasing it from a
// static destructor would run after the UNO libraries were torn down.
uno::Reference<uno::XComponentContext>* g_localContext = nullptr;
// The soffice this module started last, reaped once it ends.
pid_t g_office = 0;

uno::Reference<uno::XComponentContext> LocalContext(const std::string& officeDir,
                                                    std::string* error) {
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
  std::vector<std::string> args = {program, "--accept=pipe,name=" + s.pipeName + ";urp;",
                                   "--norestore", "--nologo", "--nodefault"};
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
  return true;
}

// One attempt; false when nothing answers on the pipe yet.
bool TryConnect(const uno::Reference<uno::XComponentContext>& local, const std::string& pipe,
                OfficeLink* link) {
  uno::Reference<connection::XConnection> conn;
  try {
    conn = connection::Connector::create(local)->connect(FromUtf8("pipe,name=" + pipe));
  } catch (const connection::NoConnectException&) {
    return false;
  }
  uno::Reference<bridge::XBridge> bridge =
      bridge::BridgeFactory::create(local)->createBridge(OUString(), OUString("urp"), conn, nullptr);
  uno::Reference<uno::XComponentContext> remote(bridge->getInstance(OUString("StarOffice.ComponentContext")),
                                                uno::UNO_QUERY);
  if (!remote.is()) {
    uno::Reference<lang::XComponent>(bridge, uno::UNO_QUERY_THROW)->dispose();
    return false;
  }
  link->bridge = bridge;
  link->remoteContext = remote;
  link->desktop = frame::Desktop::create(remote);
  return true;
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
  try {
    if (TryConnect(local, start.pipeName, link)) return LinkFailure::None;
    if (!SpawnOffice(start, error)) return LinkFailure::NoConnection;
    const pid_t spawned = g_office;
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kRetryPause);
      if (TryConnect(local, start.pipeName, link)) return LinkFailure::None;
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
  link->desktop.clear();
  link->remoteContext.clear();
  if (link->bridge.is()) {
    try {
      uno::Reference<lang::XComponent>(link->bridge, uno::UNO_QUERY_THROW)->dispose();
    } catch (const uno::Exception&) {
    }
  }
  link->bridge.clear();
}

}  // namespace calc
