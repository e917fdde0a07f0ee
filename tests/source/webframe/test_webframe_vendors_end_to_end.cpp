// The web vendors end to end: the real program, run as "mb /update
// /silent" in a program folder with copies of mb, the vendors' modules and a
// format module, brings one list per vendor up to date against the stub
// server. Each list holds bars up to five days ago; the vendor has new bars
// from the day the program asks for up to today, and exactly those join the
// stored ones.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/source/webframe/web_vendor_cases.h"
#include "tests/support/format_module.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

using vendor_cases::Num;
using vendor_cases::Parts;
using vendor_cases::Ymd;

namespace {

namespace fs = std::filesystem;

TDateTime Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// One vendor of the build: its module and what it brings (its test folder's
// web_vendor_cases.cpp).
struct Vendor : vendor_cases::VendorRun {
  const char* module;
};

std::vector<Vendor> Vendors() {
  std::vector<Vendor> all;
  for (const vendor_cases::WebVendor& v : vendor_cases::BuiltWebVendors())
    if (v.cases.run) all.push_back({*v.cases.run, v.built.file});
  return all;
}

TEST(WebVendorsEndToEnd, TheProgramStoresExactlyEachVendorsNewBars) {
  TempDir prog;
  std::vector<Vendor> vendors = Vendors();
  for (const Vendor& v : vendors) fs::copy_file(MB_BIN_DIR "/" + std::string(v.module), prog.file(v.module));
  fs::copy_file(MB_BIN_DIR "/mb", prog.file("mb"));
  fs::copy_file(MB_TEST_PLUGIN_DIR "/line_store.so", prog.file("line_store.so"));
  StubServer srv;
  const TDateTime today = Today(), firstNew = today - 6;  // the last stored day less one
  FormatModule store(prog.file("line_store.so"));
  ASSERT_TRUE(store.ok());
  std::string lists, sections;
  std::map<std::string, DatedCloses> expected;
  for (std::size_t k = 0; k < vendors.size(); ++k) {
    const Vendor& v = vendors[k];
    const std::string dir = prog.file("data/" + std::string(v.list));
    fs::create_directories(dir);
    // Stored: days -20 to -5 at price 1; the vendor: days -6 to 0 at its own prices.
    DatedCloses old, fresh;
    for (TDateTime d = today - 20; d <= today - 5; d += 1) old.emplace_back(d, 1.0f);
    for (TDateTime d = firstNew; d <= today; d += 1)
      fresh.emplace_back(d, 10.0f * static_cast<float>(k + 1) + 0.25f * static_cast<float>(today - d));
    store.Write(dir, "XYZ", old);
    DatedCloses& want = expected[v.list];
    for (const auto& b : old)
      if (b.first < firstNew) want.push_back(b);
    want.insert(want.end(), fresh.begin(), fresh.end());

    std::string body = v.header + "\n";
    if (v.newestFirst)
      for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) body += v.line(it->first, it->second) + "\n";
    else
      for (const auto& b : fresh) body += v.line(b.first, b.second) + "\n";
    const std::string path = "/" + std::string(v.list);
    srv.serve(path, body);
    if (v.urlKey == "url1") {  // Yahoo's quote of today: the day's bar again
      const Ymd t = Parts(today);
      const std::string p = Num(fresh.back().second);
      srv.serve("/quote", "\"XYZ\",\"" + std::to_string(t.m) + "/" + std::to_string(t.d) + "/" +
                              std::to_string(t.y) + "\"," + p + "," + p + "," + p + "," + p + ",1000\n");
    }
    WriteFileBytes(prog.file(v.settingsFile), "[main]\n" + v.urlKey + "=" + srv.url(path + v.query) +
                                                  "\nurl2=" + srv.url("/quote?s=%s") + "\n" + v.settings);
    lists += (k ? "," : "") + std::string(v.list);
    sections += "[" + std::string(v.list) + "]\ndir=" + dir + "\nsource=" + v.source +
                "\nplatform=History\ntime_frame=DAY\nformat=LineStore\ntikers=XYZ\n";
  }
  WriteFileBytes(prog.file("mb.ini"), "[main]\nrequest_delay=0\nmax_down_err=1\nupdate_back_day=1\nlists=" +
                                          lists + "\n" + sections);

  ScopedWorkingDir cwd(prog.path());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(prog.file("mb").c_str(), "mb", "/update", "/silent", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  for (const Vendor& v : vendors) {
    const std::string dir = prog.file("data/" + std::string(v.list));
    EXPECT_EQ(store.Read(dir, "XYZ"), expected[v.list]) << v.source;
    BarSeriesPtr stored = store.ReadSeries(dir, "XYZ");
    for (std::int32_t i = 0; stored && i < stored->Count; ++i) {
      EXPECT_EQ(stored->Open[i], stored->Close[i]) << v.source;
      EXPECT_EQ(stored->Volume[i], 1000.0f) << v.source;
    }
    EXPECT_EQ(srv.requestCount("/" + std::string(v.list)), 1u) << v.source;
  }
  EXPECT_EQ(srv.requestCount("/quote"), 1u);  // Yahoo's, for a range up to today
}

}  // namespace
