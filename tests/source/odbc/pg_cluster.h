// A PostgreSQL server of the test's own: a fresh cluster in a temporary
// folder, run by an unprivileged user (nobody, when the test runs as root,
// since the server refuses root), reached only through a socket in that
// folder, with a password login. It stops with this object, and with the
// test program if that dies first.
#ifndef MIRABAR_TESTS_SOURCE_ODBC_PG_CLUSTER_H
#define MIRABAR_TESTS_SOURCE_ODBC_PG_CLUSTER_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace odbc_test {

class PgCluster {
 public:
  // Null, with *why, where PostgreSQL or its ODBC driver is not installed or
  // the server does not come up.
  static std::unique_ptr<PgCluster> Start(std::string* why);
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  static constexpr const char* kUser = "mirabar";
  static constexpr const char* kPassword = "Pa;ss w0rd";

  // The string of the ODBC driver, with the given password and user.
  std::string ConnectString(const std::string& password = kPassword, const std::string& user = kUser) const;
  void Exec(const std::string& sql) const;
  // The folder of the server's socket (psql -h), and of its programs.
  const std::string& SocketDir() const { return socketDir_; }
  const std::string& BinDir() const { return bin_; }

  // The server and its backends stopped where they are (a hung server: its
  // socket still takes connections, nothing answers), and let go on.
  void Pause() const;
  void Resume() const;
  // A fast shutdown and a new start on the same data; false, with *why, when
  // it does not come up again.
  bool Restart(std::string* why);

 private:
  PgCluster() = default;
  bool StartServer(std::string* why);
  void StopServer();
  std::vector<pid_t> Children() const;

  TempDir dir_;
  std::string bin_, home_;
  std::string socketDir_;
  pid_t server_ = -1;
};

}  // namespace odbc_test

#endif
