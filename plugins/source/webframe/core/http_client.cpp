/*
 * One libcurl easy handle per client is reused for every request. Configure resets it and sets
 * every option anew, Get or PostForm add the method, and Perform runs it and turns libcurl's code
 * and the status into an HttpResult. A Transfer on the stack holds one request's sink, header list
 * and activity clock; its address is the user data of every callback, so it must outlive
 * curl_easy_perform.
 */
#include "plugins/source/webframe/core/http_client.h"

#include <curl/curl.h>

#include <chrono>

namespace webframe {

namespace {

using SteadyClock = std::chrono::steady_clock;

template <typename T>
void Set(CURL* h, CURLoption opt, T value) {
  curl_easy_setopt(h, opt, value);
}

}  // namespace

struct HttpClient::Transfer {
  CURL* h = nullptr;
  const HttpClient::BodySink* sink = nullptr;  // null: the body is discarded
  int readTimeoutSec = 0;
  std::uint64_t maxBody = 0;  // 0: no cap
  std::uint64_t written = 0;
  bool connected = false;
  // Moved by every header, body piece, connect or change in the progress counts; OnProgress
  // measures silence from it.
  SteadyClock::time_point lastActivity = SteadyClock::now();
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  curl_slist* headers = nullptr;

  ~Transfer() { curl_slist_free_all(headers); }
  void Touch() { lastActivity = SteadyClock::now(); }

  static size_t OnBody(char* p, size_t size, size_t n, void* ud) {
    auto* t = static_cast<Transfer*>(ud);
    const size_t len = size * n;
    t->Touch();
    if (!t->sink) return len;
    long status = 0;
    curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
    // Returning the full length keeps the transfer going while the piece is dropped.
    if (status < 200 || status >= 300) return len;  // error pages never reach the file
    t->written += len;
    // Counted after libcurl has inflated the body, so maxBody bounds what is stored; returning
    // less than len makes libcurl abort with a write error, as a false sink does.
    if (t->maxBody && t->written > t->maxBody) return 0;  // an inflated bomb: the transfer fails
    return (*t->sink)(std::string_view(p, len)) ? len : 0;
  }

  static size_t OnHeader(char*, size_t size, size_t n, void* ud) {
    static_cast<Transfer*>(ud)->Touch();
    return size * n;
  }

  static int OnConnected(void* ud, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(ud);
    // Runs once the connection is up, before the request is sent; until then the connect time-out
    // alone applies.
    t->connected = true;
    t->Touch();
    return CURL_PREREQFUNC_OK;
  }

  // libcurl has no time-out between two reads; this callback runs at least
  // once a second and aborts after readTimeoutSec without a byte.
  static int OnProgress(void* ud, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(ud);
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
      t->lastDown = dlnow;
      t->lastUp = ulnow;
      t->Touch();
    }
    if (!t->connected || t->readTimeoutSec <= 0) return 0;
    // Example: readTimeoutSec 30 and the last byte at 10 s give an abort at the first call after
    // 40 s; a nonzero return makes libcurl stop the transfer.
    return SteadyClock::now() - t->lastActivity > std::chrono::seconds(t->readTimeoutSec) ? 1 : 0;
  }
};

HttpClient::HttpClient(HttpConfig config) : config_(std::move(config)) {
  // Paired with curl_global_cleanup in the destructor; a null handle_ makes every request return a
  // default result with ok false and status 0.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  handle_ = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
  curl_global_cleanup();
}

std::string HttpClient::EncodeForm(const FormFields& fields) {
  auto escape = [](const std::string& s) {
    // Escaping keeps a '&' or '=' of a value from splitting the form: {"a b","x&y"} gives
    // "a%20b=x%26y"; a failed escape gives an empty part.
    char* e = curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += escape(name) + '=' + escape(value);
  }
  return body;
}

bool HttpClient::Configure(const std::string& url, Transfer& t) {
  CURL* h = t.h;
  // Clears the options of the previous request so that none of them carries over.
  curl_easy_reset(h);
  Set(h, CURLOPT_URL, url.c_str());
  Set(h, CURLOPT_NOSIGNAL, 1L);
  Set(h, CURLOPT_FORBID_REUSE, 1L);
  Set(h, CURLOPT_FRESH_CONNECT, 1L);
  Set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Set(h, CURLOPT_PROTOCOLS_STR, "http,https");
  Set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Set(h, CURLOPT_FOLLOWLOCATION, config_.followRedirects ? 1L : 0L);
  Set(h, CURLOPT_MAXREDIRS, 15L);
  if (!config_.acceptEncoding.empty()) Set(h, CURLOPT_ACCEPT_ENCODING, config_.acceptEncoding.c_str());
  Set(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(config_.connectTimeoutSec));
  // libcurl's low-speed check needs both values, so either at 0 leaves it off.
  if (config_.lowSpeedBytes > 0 && config_.lowSpeedWindowSec > 0) {
    Set(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(config_.lowSpeedBytes));
    Set(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(config_.lowSpeedWindowSec));
  }
  if (config_.totalLimitSec > 0) Set(h, CURLOPT_TIMEOUT, static_cast<long>(config_.totalLimitSec));
  if (!config_.userAgent.empty()) Set(h, CURLOPT_USERAGENT, config_.userAgent.c_str());
  if (!config_.referer.empty()) Set(h, CURLOPT_REFERER, config_.referer.c_str());

  auto add = [&t](const std::string& line) {
    if (curl_slist* l = curl_slist_append(t.headers, line.c_str())) t.headers = l;
  };
  if (!config_.acceptCharset.empty()) add("Accept-Charset: " + config_.acceptCharset);
  if (!config_.acceptLanguage.empty()) add("Accept-Language: " + config_.acceptLanguage);
  for (const std::string& line : config_.extraHeaders) add(line);
  if (!cookieLine_.empty()) add(cookieLine_);
  Set(h, CURLOPT_HTTPHEADER, t.headers);

  Set(h, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  Set(h, CURLOPT_WRITEDATA, &t);
  Set(h, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  Set(h, CURLOPT_HEADERDATA, &t);
  Set(h, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
  Set(h, CURLOPT_PREREQDATA, &t);
  Set(h, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  Set(h, CURLOPT_XFERINFODATA, &t);
  // Without this the progress callback, and with it the read time-out, never runs.
  Set(h, CURLOPT_NOPROGRESS, 0L);

  const ProxySettings& p = config_.proxy;
  if (!p.enabled) {
    Set(h, CURLOPT_PROXY, "");  // or http_proxy from the environment would be used
    return true;
  }
  // libcurl would quietly take port 1080 or no proxy at all for these.
  if (p.server.empty() || p.port < 1 || p.port > 65535) return false;
  Set(h, CURLOPT_PROXY, p.server.c_str());
  Set(h, CURLOPT_PROXYPORT, static_cast<long>(p.port));
  Set(h, CURLOPT_NOPROXY, "");  // no_proxy must not bypass a configured proxy
  Set(h, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
  if (!p.user.empty()) {
    Set(h, CURLOPT_PROXYUSERNAME, p.user.c_str());
    Set(h, CURLOPT_PROXYPASSWORD, p.password.c_str());
  }
  return true;
}

HttpResult HttpClient::Perform(Transfer& t) {
  HttpResult r;
  CURLcode rc = curl_easy_perform(t.h);
  curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &r.status);
  r.curlCode = rc;
  const bool success = r.status >= 200 && r.status < 300;
  // Only a complete 2xx is ok; a 2xx cut short is ok only with acceptCutBody, and any other
  // libcurl error never is.
  if (rc == CURLE_OK) {
    r.ok = success;
  } else if (rc == CURLE_PARTIAL_FILE && success) {
    r.cut = true;
    r.ok = config_.acceptCutBody;
  }
  return r;
}

HttpResult HttpClient::Get(const std::string& url, std::FILE* out) {
  if (!out) return {};
  HttpResult r = Get(url, [out](std::string_view piece) {
    // A short write stops the transfer through the sink.
    return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
  // Data still buffered may fail to reach the file, so a failed flush fails the request too.
  if (std::fflush(out) != 0) r.ok = false;
  return r;
}

HttpResult HttpClient::Get(const std::string& url, const BodySink& sink) {
  if (!handle_ || !sink) return {};
  Transfer t;
  t.h = static_cast<CURL*>(handle_);
  t.sink = &sink;
  t.readTimeoutSec = config_.readTimeoutSec;
  t.maxBody = config_.maxBodyBytes;
  if (!Configure(url, t)) return {};
  Set(t.h, CURLOPT_HTTPGET, 1L);
  return Perform(t);
}

HttpResult HttpClient::PostForm(const std::string& url, const FormFields& fields) {
  if (!handle_) return {};
  Transfer t;
  t.h = static_cast<CURL*>(handle_);
  t.readTimeoutSec = config_.readTimeoutSec;
  if (!Configure(url, t)) return {};
  const std::string body = EncodeForm(fields);
  // The size is set before COPYPOSTFIELDS, which copies that many bytes.
  Set(t.h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  Set(t.h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  HttpResult r = Perform(t);
  curl_header* hdr = nullptr;
  // Index 0 with request -1 (the last answer) gives the count of Set-Cookie headers; each is then
  // fetched by its index, whatever r says.
  if (curl_easy_header(t.h, "Set-Cookie", 0, CURLH_HEADER, -1, &hdr) == CURLHE_OK) {
    const size_t count = hdr->amount;
    for (size_t i = 0; i < count; ++i)
      if (curl_easy_header(t.h, "Set-Cookie", i, CURLH_HEADER, -1, &hdr) == CURLHE_OK)
        r.setCookies.emplace_back(hdr->value);
  }
  return r;
}

}  // namespace webframe
