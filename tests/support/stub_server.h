// A small HTTP/1.1 server on 127.0.0.1 that stands in for a vendor in tests.
//
// It binds a random port, serves each connection on its own thread and
// answers from handlers chosen by the longest matching path prefix (404 when
// none matches). Replies can misbehave on purpose: compressed bodies, a body
// cut short against its length, a stall after the headers, a one-byte
// trickle, a close instead of a length, a reset. In proxy mode every request
// must carry the right Basic Proxy-Authorization, or it gets a 407 challenge;
// requests in absolute form are served by the same handlers, so nothing ever
// leaves the machine. Every wait is bounded; the destructor stops it all.
#ifndef MIRABAR_TESTS_SUPPORT_STUB_SERVER_H
#define MIRABAR_TESTS_SUPPORT_STUB_SERVER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using StubHeaders = std::vector<std::pair<std::string, std::string>>;

struct StubRequest {
  std::string method;
  std::string target;  // as sent: "/path?q" or, through a proxy, "http://host:port/path?q"
  std::string path;    // the target without scheme and host
  StubHeaders headers;
  std::string body;
  std::chrono::steady_clock::time_point received;  // when its head was read whole

  // The first header of that name (any case), "" when there is none.
  std::string Header(std::string_view name) const;
  int HeaderCount(std::string_view name) const;
};

enum class StubEncoding { None, Gzip, Deflate, RawDeflate };

struct StubReply {
  int status = 200;
  StubHeaders headers;
  std::string body;
  StubEncoding encoding = StubEncoding::None;  // compresses body, sets Content-Encoding
  std::optional<std::size_t> cutAfter;         // announce the whole length, send this many bytes, close
  int stallMs = 0;                             // pause after the headers, before the body
  int trickleMs = 0;                           // pause before every byte of the body
  bool closeWithoutLength = false;             // no Content-Length: the close ends the body
  bool reset = false;                          // no answer at all: the connection is reset
};

class StubServer {
 public:
  using Handler = std::function<StubReply(const StubRequest&)>;

  StubServer();
  ~StubServer();
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(std::string_view path = "") const;

  void on(std::string pathPrefix, Handler handler);
  // A fixed answer with status 200.
  void serve(std::string pathPrefix, std::string body);
  // Proxy mode: only requests with "Basic base64(user:password)" are served.
  void requireProxyAuth(std::string user, std::string password);

  std::vector<StubRequest> requests() const;
  // Requests whose path starts with prefix (every request for "").
  std::size_t requestCount(std::string_view prefix = "") const;
  // The largest number of requests that were being answered at once.
  int maxInFlight() const { return maxInFlight_.load(); }
  // Drops the request log (its memory too); counts start again from 0.
  void forgetRequests();
  // Connections accepted so far.
  int connectionCount() const { return connections_.load(); }

 private:
  void AcceptLoop();
  void Serve(int fd);
  void ReapEnded();  // under mu_
  std::optional<StubRequest> ReadRequest(int fd, std::string& buffer);
  StubReply Answer(const StubRequest& req);
  bool SendReply(int fd, const StubReply& reply, bool keepAlive, const std::function<void()>& answered);
  bool WaitStop(int ms);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;

  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  std::map<std::string, Handler> handlers_;
  std::optional<std::string> proxyAuth_;  // the expected header value
  std::vector<StubRequest> log_;
  std::set<int> openFds_;
  std::vector<std::thread> connThreads_;
  // Connection threads that have ended, joined at the next accept so that a
  // long test does not keep a thousand ended threads around.
  std::vector<std::thread::id> ended_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
  std::atomic<int> connections_{0};
};

// A port where connections are never accepted: it listens with a backlog of
// zero and its one queue place is taken, so a new connect hangs until the
// client's connect time-out.
class BlackholeListener {
 public:
  BlackholeListener();
  ~BlackholeListener();
  BlackholeListener(const BlackholeListener&) = delete;
  BlackholeListener& operator=(const BlackholeListener&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "") const;
  // False when the queue could not be filled (the test cannot run here).
  bool full() const { return full_; }

 private:
  int listenFd_ = -1;
  int port_ = 0;
  bool full_ = false;
  std::vector<int> clients_;
};

// Compresses bytes as the encoding says (Gzip, zlib Deflate or raw deflate).
std::string StubCompress(std::string_view bytes, StubEncoding encoding);
std::string StubBase64(std::string_view bytes);

#endif
