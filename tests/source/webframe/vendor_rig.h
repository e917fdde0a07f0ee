// A web source under test: a folder of its own with its settings file and a
// list folder, the stub server in the vendor's place, and a fixed clock.
#ifndef MIRABAR_TESTS_SOURCE_WEBFRAME_VENDOR_RIG_H
#define MIRABAR_TESTS_SOURCE_WEBFRAME_VENDOR_RIG_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/source/webframe/webframe_test_util.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

struct VendorRig {
  VendorRig() { std::filesystem::create_directory(listDir); }

  // Writes the settings file and loads a fresh source from the folder.
  template <class Source>
  std::unique_ptr<Source> Load(const std::string& settingsFile, const std::string& text, TDateTime now) {
    WriteFileBytes(base.file(settingsFile), text);
    auto s = std::make_unique<Source>(base.path(), std::make_shared<FixedClock>(now));
    EXPECT_EQ(s->Load(), 1);
    return s;
  }

  // The bars of one request of a list with this time frame.
  BarSeriesPtr GetBars(webframe::WebSource& source, const std::string& ticker, TDateTime from,
                       TDateTime to = 0, std::uint8_t timeFrame = tfDay) {
    TestList list(listDir, "History", 0, timeFrame);
    auto req = list.Request(ticker, from, to);
    return source.GetBars(req->req);
  }
  std::string TickerInfo(webframe::WebSource& source, const std::string& ticker) {
    TestList list(listDir);
    auto req = list.Request(ticker, 0);
    CStringPtr text = source.TickerInfo(req->req);
    return text ? text.get() : "(null)";
  }

  // The target of every request the stub saw, in order.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const StubRequest& r : srv.requests()) out.push_back(r.target);
    return out;
  }

  TempDir base;
  std::string listDir = base.file("list");
  StubServer srv;
};

// An answer of this status (and headers) with no body.
inline StubReply Status(int status, StubHeaders headers = {}) {
  StubReply r;
  r.status = status;
  r.headers = std::move(headers);
  return r;
}

// The bars of a series as (date, open, high, low, close, volume) rows.
struct BarRow {
  TDateTime date;
  float open, high, low, close, volume;
  bool operator==(const BarRow&) const = default;
};
inline std::vector<BarRow> Rows(const TBarSeries* s) {
  std::vector<BarRow> out;
  for (std::int32_t i = 0; s && i < s->Count; ++i)
    out.push_back({s->Date[i], s->Open[i], s->High[i], s->Low[i], s->Close[i], s->Volume[i]});
  return out;
}
inline void PrintTo(const BarRow& b, std::ostream* os) {
  *os << "{" << b.date << ", " << b.open << ", " << b.high << ", " << b.low << ", " << b.close << ", "
      << b.volume << "}";
}

#endif
