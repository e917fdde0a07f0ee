/*
 * Creates the FIFO and runs the call on its own thread; the result is whether the call returned
 * before the deadline, or false when mkfifo fails.
 */
#include "tests/support/fifo_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/temp_dir.h"

bool ReturnsBesideFifo(const std::string& path, const std::function<void()>& call,
                       std::chrono::milliseconds deadline) {
  if (::mkfifo(path.c_str(), 0600) != 0) return false;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    call();
    done = true;
  });
  const bool returned = WaitUntil([&] { return done.load(); }, deadline);
  // A nonblocking writer open releases a reader blocked opening the FIFO, so join cannot hang.
  while (!done) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    std::this_thread::yield();
  }
  caller.join();
  return returned;
}
