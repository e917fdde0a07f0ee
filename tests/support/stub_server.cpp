#include "tests/support/stub_server.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <stdexcept>

namespace {

constexpr int kSliceMs = 20;             // how often blocked waits look at the stop flag
constexpr std::size_t kMaxHead = 65536;  // a request head larger than this is dropped

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Header names compare case-insensitively, so "content-length" equals "Content-Length".
bool SameCi(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Binds 127.0.0.1 on a free port and listens; returns the socket and the port.
int ListenLoopback(int backlog, int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port 0 asks the kernel for a free port; getsockname then reads the one it chose.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  *port = ntohs(a.sin_port);
  return fd;
}

std::string PathOf(const std::string& target) {
  std::size_t scheme = target.find("://");
  if (scheme == std::string::npos) return target;
  std::size_t slash = target.find('/', scheme + 3);
  return slash == std::string::npos ? "/" : target.substr(slash);
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool HasHeader(const StubHeaders& h, std::string_view name) {
  for (const auto& kv : h)
    if (SameCi(kv.first, name)) return true;
  return false;
}

}  // namespace

std::string StubRequest::Header(std::string_view name) const {
  for (const auto& kv : headers)
    if (SameCi(kv.first, name)) return kv.second;
  return {};
}

int StubRequest::HeaderCount(std::string_view name) const {
  int n = 0;
  for (const auto& kv : headers) n += SameCi(kv.first, name) ? 1 : 0;
  return n;
}

// Standard base64 with '=' padding: each 3 bytes give 4 characters, so 5 bytes give one full group
// plus two leftover bytes, 8 characters ending in one '='.
std::string StubBase64(std::string_view in) {
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

std::string StubCompress(std::string_view bytes, StubEncoding encoding) {
  if (encoding == StubEncoding::None) return std::string(bytes);
  // zlib's window bits select the wrapper: 15+16 writes gzip, 15 writes zlib, and -15 writes raw
  // deflate.
  int bits = encoding == StubEncoding::Gzip ? 15 + 16 : encoding == StubEncoding::Deflate ? 15 : -15;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound plus some slack holds the whole output, so one Z_FINISH call is expected to reach
  // Z_STREAM_END.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

StubServer::StubServer() {
  // The socket is bound before the accept thread starts, so url() works as soon as the constructor
  // returns.
  listenFd_ = ListenLoopback(64, &port_);
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

StubServer::~StubServer() {
  {
    // This is done under mu_ so that no connection registers after stop is set; shutdown makes
    // blocked recv and send calls in the connection threads return.
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopCv_.notify_all();
  char b = 1;
  // Wakes the accept thread out of its poll, which has no timeout.
  [[maybe_unused]] ssize_t w = ::write(wakePipe_[1], &b, 1);
  // The accept thread is joined first, so connThreads_ can no longer grow once it is swapped out
  // and joined.
  acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    threads.swap(connThreads_);
  }
  // Joined outside mu_, since each connection thread takes mu_ as it ends.
  for (std::thread& t : threads) t.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

std::string StubServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void StubServer::on(std::string pathPrefix, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handlers_[std::move(pathPrefix)] = std::move(handler);
}

void StubServer::serve(std::string pathPrefix, std::string body) {
  // The body is captured by value, and each request gets its own copy of it.
  on(std::move(pathPrefix), [body = std::move(body)](const StubRequest&) {
    StubReply r;
    r.body = body;
    return r;
  });
}

void StubServer::requireProxyAuth(std::string user, std::string password) {
  std::lock_guard<std::mutex> lock(mu_);
  // From now on, requests must carry exactly this Proxy-Authorization value.
  proxyAuth_ = "Basic " + StubBase64(user + ":" + password);
}

std::vector<StubRequest> StubServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

void StubServer::forgetRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<StubRequest>().swap(log_);
}

std::size_t StubServer::requestCount(std::string_view prefix) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::size_t n = 0;
  // Counts logged paths that start with prefix; an empty prefix counts every request.
  for (const StubRequest& r : log_) n += r.path.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

bool StubServer::WaitStop(int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  // True when stop was requested within ms, which tells stall and trickle loops to give up.
  return stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void StubServer::AcceptLoop() {
  while (!stop_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (stop_ || (fds[1].revents & POLLIN)) break;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    // Rechecked under mu_, so a connection either joins openFds_ before the destructor shuts them
    // down or is closed here.
    if (stop_) {
      ::close(fd);
      break;
    }
    // Joins threads that have finished, so the list does not grow with every past connection.
    ReapEnded();
    openFds_.insert(fd);
    ++connections_;
    connThreads_.emplace_back([this, fd] { Serve(fd); });
  }
}

std::optional<StubRequest> StubServer::ReadRequest(int fd, std::string& buf) {
  // fill waits in kSliceMs slices for more bytes, and reports false on stop, on error or when the
  // peer closes.
  auto fill = [&]() {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      int rc = ::poll(&p, 1, kSliceMs);
      if (rc == 0) continue;
      char chunk[4096];
      ssize_t n = rc > 0 ? ::recv(fd, chunk, sizeof chunk, 0) : -1;
      if (n <= 0) return false;
      buf.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  };
  std::size_t end;
  // buf persists across requests on one connection, so the bytes of a pipelined request stay for
  // the next call; a head that grows past kMaxHead without its blank line drops the connection.
  while ((end = buf.find("\r\n\r\n")) == std::string::npos)
    if (buf.size() > kMaxHead || !fill()) return std::nullopt;
  StubRequest req;
  req.received = std::chrono::steady_clock::now();
  std::string_view head(buf.data(), end);
  std::size_t lineEnd = head.find("\r\n");
  std::string_view first = head.substr(0, lineEnd);
  // The request line is method, target and version: the target lies between the first and last
  // spaces, and a line without two spaces is rejected.
  std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 <= sp1) return std::nullopt;
  req.method = first.substr(0, sp1);
  req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  req.path = PathOf(req.target);
  // Each header line runs from one CRLF to the next; the last line has no CRLF because head stops
  // before the blank line.
  while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
    std::size_t next = head.find("\r\n", lineEnd + 2);
    std::string_view line = head.substr(
        lineEnd + 2, next == std::string_view::npos ? std::string_view::npos : next - lineEnd - 2);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      req.headers.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(line.substr(colon + 1)));
    lineEnd = next;
  }
  for (auto& kv : req.headers) {  // keep trailing blanks (they are checked), drop the leading one
    if (!kv.second.empty() && kv.second.front() == ' ') kv.second.erase(0, 1);
  }
  std::size_t length = 0;
  if (std::string cl = req.Header("Content-Length"); !cl.empty()) length = std::stoul(cl);
  // Consumes the head and its blank line; what follows is the body and any later request.
  buf.erase(0, end + 4);
  while (buf.size() < length)
    if (!fill()) return std::nullopt;
  req.body = buf.substr(0, length);
  buf.erase(0, length);
  return req;
}

StubReply StubServer::Answer(const StubRequest& req) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The proxy check comes before any handler, so while proxyAuth_ is set, every request with a
    // wrong or missing value gets 407.
    if (proxyAuth_ && req.Header("Proxy-Authorization") != *proxyAuth_) {
      StubReply r;
      r.status = 407;
      r.headers = {{"Proxy-Authenticate", "Basic realm=\"t\""}};
      r.body = "proxy authentication required";
      return r;
    }
    std::size_t best = 0;
    for (const auto& [prefix, h] : handlers_) {
      // The longest prefix wins: with "/a" and "/a/b" bound, "/a/b/c" goes to "/a/b"; the >= lets
      // an empty prefix match when nothing longer has.
      if (req.path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
        best = prefix.size();
        handler = h;
      }
    }
  }
  // The handler is copied under the lock and called after it, so a handler may call on() or
  // requests() without deadlocking.
  if (!handler) {
    StubReply r;
    r.status = 404;
    r.body = "not found";
    return r;
  }
  return handler(req);
}

// answered() runs before the last byte leaves: a client may start its next
// request as soon as it holds that byte, and the count of requests in flight
// must not see that request overlap the one just answered.
bool StubServer::SendReply(int fd, const StubReply& reply, bool keepAlive,
                           const std::function<void()>& answered) {
  auto sendAll = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  const std::string body = StubCompress(reply.body, reply.encoding);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
  for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
  // A Content-Encoding that the reply sets itself is kept; zlib and raw deflate both announce
  // "deflate".
  if (reply.encoding != StubEncoding::None && !HasHeader(reply.headers, "Content-Encoding"))
    head +=
        reply.encoding == StubEncoding::Gzip ? "Content-Encoding: gzip\r\n" : "Content-Encoding: deflate\r\n";
  // With closeWithoutLength, the body ends only when the connection closes.
  if (!reply.closeWithoutLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  std::string_view out = body;
  // cutAfter sends only the first bytes of the body, while Content-Length still announces all of
  // them.
  if (reply.cutAfter) out = out.substr(0, *reply.cutAfter);
  // The last byte of all, held back until answered() has run.
  auto sendLast = [&](std::string_view bytes) {
    if (!sendAll(bytes.substr(0, bytes.size() - 1))) return false;
    answered();
    return sendAll(bytes.substr(bytes.size() - 1));
  };
  if (out.empty() && reply.stallMs <= 0) return sendLast(head);
  if (!sendAll(head)) return false;
  if (reply.stallMs > 0 && WaitStop(reply.stallMs)) return false;
  if (out.empty()) return answered(), true;
  if (reply.trickleMs <= 0) return sendLast(out);
  // Trickle sends one byte per trickleMs, and calls answered() just before the last one.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (WaitStop(reply.trickleMs)) return false;
    if (i + 1 == out.size()) answered();
    if (!sendAll(out.substr(i, 1))) return false;
  }
  return true;
}

void StubServer::ReapEnded() {
  // Runs under mu_ from AcceptLoop; ended_ holds the ids pushed by threads leaving Serve.
  for (std::thread::id id : ended_) {
    auto it = std::find_if(connThreads_.begin(), connThreads_.end(),
                           [id](const std::thread& t) { return t.get_id() == id; });
    if (it == connThreads_.end()) continue;
    it->join();  // it has left Serve; only the return is to come
    connThreads_.erase(it);
  }
  ended_.clear();
}

void StubServer::Serve(int fd) {
  std::string buffer;
  while (!stop_) {
    std::optional<StubRequest> req = ReadRequest(fd, buffer);
    if (!req) break;
    // inFlight_ counts the requests being answered; the compare-exchange loop raises maxInFlight_
    // to now unless another thread has already stored a higher value.
    int now = ++inFlight_;
    for (int seen = maxInFlight_.load(); now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      log_.push_back(*req);
    }
    bool counted = true;
    // leave lowers inFlight_ at most once per request, whether it is called through answered() or
    // after SendReply.
    auto leave = [&] {
      if (counted) counted = false, --inFlight_;
    };
    StubReply reply = Answer(*req);
    if (reply.reset) {
      // Linger on with a timeout of 0 makes close send a reset instead of a normal close.
      linger l{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      leave();
      break;
    }
    // The proxy challenge keeps the connection, so the answer can follow on it.
    const bool keepAlive = reply.status == 407 && !reply.closeWithoutLength && !reply.cutAfter;
    bool sent = SendReply(fd, reply, keepAlive, leave);
    leave();
    // Any reply except a kept-alive 407 ends the connection.
    if (!sent || !keepAlive) break;
  }
  std::lock_guard<std::mutex> lock(mu_);
  // The fd leaves openFds_ under mu_ before it is closed, so the destructor's shutdown loop never
  // touches a reused descriptor.
  openFds_.erase(fd);
  ::close(fd);
  // The thread cannot join itself, so it leaves its id for the next ReapEnded.
  ended_.push_back(std::this_thread::get_id());
}

BlackholeListener::BlackholeListener() {
  // Backlog 0 and no accept: queued connections are never taken, so clients that reach this port
  // hang.
  listenFd_ = ListenLoopback(0, &port_);
  sockaddr_in a = Loopback(port_);
  // Each connect that completes takes a queue place; once one hangs, the
  // queue is full and every later connect hangs as well.
  for (int i = 0; i < 16 && !full_; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    clients_.push_back(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
    pollfd p{fd, POLLOUT, 0};
    // A connect still pending after 200 ms marks the queue full and ends the loop; at most 16
    // clients are made.
    full_ = ::poll(&p, 1, 200) == 0;
  }
}

BlackholeListener::~BlackholeListener() {
  for (int fd : clients_) ::close(fd);
  ::close(listenFd_);
}

std::string BlackholeListener::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}
