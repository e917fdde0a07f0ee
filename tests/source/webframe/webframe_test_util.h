// Helpers of the web source tests: a list record that owns its strings, a
// request, and a minimal vendor on the frame.
#ifndef MIRABAR_TESTS_SOURCE_WEBFRAME_WEBFRAME_TEST_UTIL_H
#define MIRABAR_TESTS_SOURCE_WEBFRAME_WEBFRAME_TEST_UTIL_H

#include <cstdlib>
#include <memory>
#include <string>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/sourcecommon/numbers.h"
#include "plugins/source/webframe/core/url_template.h"
#include "plugins/source/webframe/core/web_source.h"
#include "tests/support/info_record.h"

// A TListRecord with its strings kept alive.
struct TestList {
  TestList(std::string dir, std::string platform = "History", std::uint8_t platformIndex = 0,
           std::uint8_t timeFrame = tfDay)
      : dir_(std::move(dir)), platform_(std::move(platform)) {
    rec.Name = name_.data();
    rec.Dir = dir_.data();
    rec.Source = name_.data();
    rec.Platform = platform_.data();
    rec.Format = name_.data();
    rec.PlatformIndex = platformIndex;
    rec.TimeFrame = timeFrame;
  }
  TestList(const TestList&) = delete;
  TestList& operator=(const TestList&) = delete;

  // A request for ticker; the ticker string lives in the returned holder.
  struct Req {
    std::string ticker;
    TSourceRequest req{};
  };
  std::unique_ptr<Req> Request(const std::string& ticker, TDateTime from, TDateTime to = 0) {
    auto r = std::make_unique<Req>();
    r->ticker = ticker;
    r->req = TSourceRequest{&rec, r->ticker.data(), from, to};
    return r;
  }

  TListRecord rec{};

 private:
  std::string name_ = "list";
  std::string dir_;
  std::string platform_;
};

// A vendor with a one-argument template (%s: the encoded code) whose answer
// is a header and one close per line; bar i is dated From + i.
class PlainSource : public webframe::WebSource {
 public:
  using webframe::WebSource::WebSource;
  const sourcecommon::SourceSpec& Spec() const override {
    static const sourcecommon::SourceSpec spec{"Plain", {"History"}, {tfDay}, true, true};
    return spec;
  }
  std::string SettingsFileName() const override { return "plain.ini"; }

 protected:
  std::optional<std::string> BuildUrl(const Request& r) override {
    return webframe::FillTemplate(r.frame->Url(), {webframe::EncodeUrlArg(r.code)});
  }
  Bars ParseAnswer(const Fetched& answer, const Request& r) override {
    const webframe::AnswerLines& lines = answer.lines;
    if (lines.empty()) return std::nullopt;
    std::vector<sourcecommon::Bar> bars;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      sourcecommon::Bar b;
      b.date = r.from + static_cast<double>(i - 1);
      b.close = sourcecommon::NarrowToFloat(sourcecommon::AtofC(lines[i]));
      bars.push_back(b);
    }
    return bars;
  }
};

#endif
