// A local socket that takes connections (the kernel queues them) and never
// says a word: a peer that accepted and then stalls.
#ifndef MIRABAR_TESTS_SUPPORT_SILENT_LISTENER_H
#define MIRABAR_TESTS_SUPPORT_SILENT_LISTENER_H

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

class SilentListener {
 public:
  explicit SilentListener(std::string path) : path_(std::move(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ::unlink(path_.c_str());
    listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 ::listen(fd_, 16) == 0;
  }
  ~SilentListener() {
    for (int c : taken_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool listening() const { return listening_; }
  const std::string& path() const { return path_; }
  // How many connections have reached it so far (they stay open, unanswered).
  int Connections() {
    for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) taken_.push_back(c);
    return static_cast<int>(taken_.size());
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
  std::vector<int> taken_;
};

#endif
