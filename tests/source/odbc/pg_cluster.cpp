#include "tests/source/odbc/pg_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "plugins/source/odbc/core/connect_string.h"
#include "plugins/source/odbc/core/odbc_client.h"

namespace odbc_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDriver = "PostgreSQL Unicode";
constexpr const char* kServerUser = "nobody";

// The bin folder of the newest installed server version, "" when none.
std::string ServerBinDir() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "initdb")) found.push_back(e.path() / "bin");
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    const std::string va = a.parent_path().filename(), vb = b.parent_path().filename();
    return va.size() != vb.size() ? va.size() < vb.size() : va < vb;
  });
  return found.empty() ? std::string() : found.back().string();
}

bool DriverInstalled() {
  try {
    for (const odbc::CatalogueEntry& d : odbc::Environment().Drivers())
      if (d.name == kDriver) return true;
  } catch (const odbc::Error&) {
  }
  return false;
}

// Runs argv as the server's user (dropping root in the child when we are
// root), its output into log. A server gets SIGTERM when this program ends
// and shuts down once its clients are gone with it, so that none outlives a
// crashed test; the signal is asked for after the change of user, which
// would clear it.
pid_t Spawn(std::vector<std::string> argv, const std::string& log, bool server) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const passwd* pw = geteuid() == 0 ? getpwnam(kServerUser) : nullptr;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (pw && (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)) _exit(126);
    if (server && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)) _exit(125);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

bool RunToEnd(std::vector<std::string> argv, const std::string& log) {
  const pid_t pid = Spawn(std::move(argv), log, false);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The folder and what is in it handed to the server's user.
void GiveToServerUser(const std::string& path) {
  if (geteuid() != 0) return;
  const passwd* pw = getpwnam(kServerUser);
  if (!pw) return;
  for (const auto& e : fs::recursive_directory_iterator(path))
    if (chown(e.path().c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
  if (chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
}

}  // namespace

std::unique_ptr<PgCluster> PgCluster::Start(std::string* why) {
  const std::string bin = ServerBinDir();
  if (bin.empty()) {
    *why = "no PostgreSQL server is installed (scripts/install-deps.sh installs postgresql)";
    return nullptr;
  }
  if (!DriverInstalled()) {
    *why = std::string("the ODBC driver \"") + kDriver + "\" is not registered (odbc-postgresql)";
    return nullptr;
  }
  if (geteuid() == 0 && !getpwnam(kServerUser)) {
    *why = std::string("no user ") + kServerUser + " to run the server as";
    return nullptr;
  }
  std::unique_ptr<PgCluster> c(new PgCluster);
  // The folder must be reachable by the server's user; its contents are theirs.
  fs::permissions(c->dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string home = c->dir_.file("pg");
  fs::create_directories(home);
  c->socketDir_ = home;
  const std::string pwfile = home + "/pw", log = home + "/log";
  {
    const int fd = open(pwfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, kPassword, std::char_traits<char>::length(kPassword)) < 0) {
      *why = "the password file cannot be written";
      if (fd >= 0) close(fd);
      return nullptr;
    }
    close(fd);
  }
  GiveToServerUser(home);
  if (!RunToEnd({bin + "/initdb", "-D", home + "/data", "-U", kUser, "--pwfile=" + pwfile,
                 "--auth=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync", "--no-instructions"},
                log)) {
    *why = "initdb failed: " + ReadFileBytes(log);
    return nullptr;
  }
  c->bin_ = bin;
  c->home_ = home;
  if (!c->StartServer(why)) return nullptr;
  return c;
}

bool PgCluster::StartServer(std::string* why) {
  const std::string log = home_ + "/log";
  server_ = Spawn({bin_ + "/postgres", "-D", home_ + "/data", "-k", home_, "-c", "listen_addresses=", "-c",
                   "fsync=off", "-c", "full_page_writes=off", "-c", "max_connections=20"},
                  log, true);
  const bool up = WaitUntil(
      [&] {
        try {
          const odbc::Environment env;
          const odbc::Connection conn(env, ConnectString());
          return true;
        } catch (const odbc::Error&) {
          int status = 0;
          return waitpid(server_, &status, WNOHANG) == server_;  // it died: stop waiting
        }
      },
      std::chrono::seconds(60));
  try {
    const odbc::Environment env;
    const odbc::Connection conn(env, ConnectString());
  } catch (const odbc::Error& e) {
    *why = std::string(up ? "" : "no answer in time: ") + "the server cannot be reached: " + e.what() + "\n" +
           ReadFileBytes(log);
    return false;
  }
  return true;
}

void PgCluster::StopServer() {
  if (server_ <= 0) return;
  Resume();               // a stopped server would never see the shutdown
  kill(server_, SIGINT);  // fast shutdown: clients cut, nothing kept
  int status = 0;
  if (!WaitUntil([&] { return waitpid(server_, &status, WNOHANG) == server_; }, std::chrono::seconds(30))) {
    kill(server_, SIGKILL);
    waitpid(server_, &status, 0);
  }
  server_ = -1;
}

bool PgCluster::Restart(std::string* why) {
  StopServer();
  return StartServer(why);
}

// The server's children: its backends and helpers, each a session of its
// own, so that no signal to the server's group reaches them.
std::vector<pid_t> PgCluster::Children() const {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
    const std::string stat = ReadFileBytes(e.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == server_)
      out.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return out;
}

void PgCluster::Pause() const {
  if (server_ <= 0) return;
  kill(server_, SIGSTOP);  // first, so that it starts no backend meanwhile
  for (pid_t child : Children()) kill(child, SIGSTOP);
}

void PgCluster::Resume() const {
  if (server_ <= 0) return;
  for (pid_t child : Children()) kill(child, SIGCONT);
  kill(server_, SIGCONT);
}

PgCluster::~PgCluster() { StopServer(); }

std::string PgCluster::ConnectString(const std::string& password, const std::string& user) const {
  return odbc::ComposeConnectString({{"DRIVER", kDriver},
                                     {"Servername", socketDir_},
                                     {"Port", "5432"},
                                     {"Database", "postgres"},
                                     {"UID", user},
                                     {"PWD", password}});
}

void PgCluster::Exec(const std::string& sql) const {
  const odbc::Environment env;
  const odbc::Connection conn(env, ConnectString());
  odbc::Statement st(conn);
  st.ExecDirect(sql);
}

}  // namespace odbc_test
