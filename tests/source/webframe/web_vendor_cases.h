// What each web vendor brings to the tests that run over every vendor of the
// build. The list of vendors is the build's (built_plugins.h); each vendor's
// own data lives in its test folder, tests/source/<folder>/web_vendor_cases.cpp,
// which defines <folder>_cases(). A new vendor is tested by being built.
#ifndef MIRABAR_TESTS_SOURCE_WEBFRAME_WEB_VENDOR_CASES_H
#define MIRABAR_TESTS_SOURCE_WEBFRAME_WEB_VENDOR_CASES_H

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "built_plugins.h"
#include "plugin_api/date_helpers.h"
#include "plugins/source/webframe/core/web_source.h"
#include "tests/source/webframe/vendor_rig.h"

namespace vendor_cases {

inline TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// The vendor's source through the failures every vendor shares
// (test_webframe_vendors): its settings, one request and one good answer.
struct VendorAnswers {
  const char* label;
  std::function<std::unique_ptr<webframe::WebSource>(VendorRig&, const std::string& settings)> load;
  const char* settingsFile;
  std::string urlKey, query;  // the template: <urlKey>=<stub>/v<query>
  std::string moreSettings;   // lines after the template, other sections
  std::string platform;
  std::uint8_t platformIndex, timeFrame;
  const char* ticker;
  TDateTime from, to;
  std::string answer;          // a good answer: a header and two or more lines
  int bars;                    // of the good answer
  bool keepsCutLines = false;  // a cut body counts, less its unended last line
  bool followsRedirects = false;
};
inline void PrintTo(const VendorAnswers& v, std::ostream* os) { *os << v.label; }

// Loads the vendor's source S from its settings file, on a clock stopped at now.
template <class S>
std::function<std::unique_ptr<webframe::WebSource>(VendorRig&, const std::string&)> Loader(const char* file,
                                                                                           TDateTime now) {
  return [file, now](VendorRig& rig, const std::string& text) { return rig.Load<S>(file, text, now); };
}

// The vendor through the real program, "mb /update /silent"
// (test_webframe_vendors_end_to_end): its settings, and how it writes a
// header and a bar.
struct VendorRun {
  const char* list;
  const char* source;  // the display name the list names
  const char* settingsFile;
  std::string settings;  // [main] lines after the template, other sections
  std::string urlKey, query;
  std::string header;
  std::function<std::string(TDateTime, float)> line;
  bool newestFirst;
};

// What the list dialog offers for the vendor's source.
struct VendorOffer {
  const char* source;
  int platforms;
  const char* firstPlatform;
  std::vector<const char*> timeFrames;
};

struct WebVendorCases {
  VendorAnswers answers;
  std::optional<VendorRun> run;  // none: the vendor's own end-to-end test runs the program
  VendorOffer offer;
};

#define MB_DECLARE_WEB_VENDOR_CASES(folder) WebVendorCases folder##_cases();
MB_FOR_EACH_WEB_SOURCE(MB_DECLARE_WEB_VENDOR_CASES)
#undef MB_DECLARE_WEB_VENDOR_CASES

struct WebVendor {
  BuiltWebSource built;
  WebVendorCases cases;
};
// Every web vendor of the build with its cases, in the build's order.
std::vector<WebVendor> BuiltWebVendors();

// Helpers of the vendors' answer lines.
struct Ymd {
  int y, m, d;
};
inline Ymd Parts(TDateTime day) {
  Ymd p{};
  DecodeDate(static_cast<std::int32_t>(day), p.y, p.m, p.d);
  return p;
}
inline std::string Num(float v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
inline std::string Printf(const char* format, int a, int b, int c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

}  // namespace vendor_cases

#endif  // MIRABAR_TESTS_SOURCE_WEBFRAME_WEB_VENDOR_CASES_H
