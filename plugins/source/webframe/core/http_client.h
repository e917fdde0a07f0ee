// The one HTTP client of a web source, on libcurl.
//
// Every request opens its own connection and closes it afterwards. Only a 2xx
// answer counts; the body of any other answer never reaches the file. gzip
// and deflate bodies are inflated before they are stored. A proxy, when
// configured, is asked first without credentials and its challenge answered
// within the same request; without one, the environment's proxy variables
// are ignored. The connect time-out covers the connection; the read
// time-out is the longest silence allowed once connected; besides, a transfer
// is bounded by a minimum speed over a window, an overall limit and a largest
// inflated body.
//
// Not thread-safe: the owner serialises requests (the plug-in's request lock).
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_HTTP_CLIENT_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_CORE_HTTP_CLIENT_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webframe {

struct ProxySettings {
  bool enabled = false;
  std::string server;
  int port = 0;
  std::string user;
  std::string password;
};

struct HttpConfig {
  int connectTimeoutSec = 30;  // 0: libcurl's default
  int readTimeoutSec = 30;     // 0: no limit
  ProxySettings proxy;         // used only when enabled
  std::string acceptCharset = "iso-8859-1,*,utf-8";
  std::string acceptLanguage = "ru,en-us,en";
  std::string acceptEncoding = "gzip, deflate";
  std::string referer;  // none when empty
  std::string userAgent = "Mirabar";
  bool followRedirects = false;  // off: a 3xx answer is a failure
  bool acceptCutBody = false;    // a body cut short against its length still counts
  // A transfer slower than lowSpeedBytes a second over lowSpeedWindowSec, or
  // longer than totalLimitSec in all, fails: a vendor that trickles must not
  // keep a run alive for ever (0 turns a bound off).
  int lowSpeedBytes = 64;
  int lowSpeedWindowSec = 60;
  int totalLimitSec = 1800;
  // The largest body, as stored after inflating; a larger one fails. A web
  // source holds the lines of its answer to the same figure, their cost in
  // memory counted in.
  std::uint64_t maxBodyBytes = std::uint64_t{512} << 20;
  std::vector<std::string> extraHeaders;  // "Name: value" lines
};

struct HttpResult {
  bool ok = false;                      // the answer was 2xx and complete (or cut and accepted)
  bool cut = false;                     // the body ended before its announced length
  long status = 0;                      // the last answer's status, 0 when none came
  int curlCode = 0;                     // CURLcode of the transfer
  std::vector<std::string> setCookies;  // Set-Cookie values of the last answer (PostForm)
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
 public:
  explicit HttpClient(HttpConfig config);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Takes the body piece by piece as it arrives; false stops the transfer,
  // which then fails.
  using BodySink = std::function<bool(std::string_view piece)>;

  // GET url, the body written to out as it arrives.
  [[nodiscard]] HttpResult Get(const std::string& url, std::FILE* out);
  [[nodiscard]] HttpResult Get(const std::string& url, const BodySink& sink);
  // POST of a form: each name and value URL-encoded, joined by '&'. The body
  // is discarded; the Set-Cookie values are read whatever the status.
  [[nodiscard]] HttpResult PostForm(const std::string& url, const FormFields& fields);

  // A "Cookie: ..." line sent with every later request; "" sends none.
  void SetCookieLine(std::string line) { cookieLine_ = std::move(line); }
  const std::string& CookieLine() const { return cookieLine_; }
  const HttpConfig& config() const { return config_; }

  // "name=value&..." with every name and value percent-encoded.
  static std::string EncodeForm(const FormFields& fields);

 private:
  struct Transfer;
  [[nodiscard]] HttpResult Perform(Transfer& t);
  [[nodiscard]] bool Configure(const std::string& url, Transfer& t);

  HttpConfig config_;
  std::string cookieLine_;
  void* handle_ = nullptr;  // CURL*
};

}  // namespace webframe

#endif
