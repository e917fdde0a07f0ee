// Several host threads inside web plug-ins at once: one request in flight per
// plug-in, plug-ins in parallel with their own files, and TickerInfo never
// waiting behind a download.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/source/webframe/webframe_test_util.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

using namespace webframe;

namespace {

namespace fs = std::filesystem;
constexpr TDateTime kMar5 = 39877;

std::unique_ptr<PlainSource> LoadPlain(const TempDir& base, const std::string& url) {
  WriteFileBytes(base.file("plain.ini"), "[main]\nurl=" + url + "\n");
  auto s = std::make_unique<PlainSource>(base.path(), std::make_shared<FixedClock>(kMar5));
  s->Load();
  return s;
}

StubReply Slow(std::string body) {
  StubReply r;
  r.body = std::move(body);
  r.trickleMs = 5;  // a few dozen milliseconds per answer, so that calls overlap
  return r;
}

TEST(WebConcurrency, OnePlugInSendsOneRequestAtATime) {
  TempDir base;
  fs::create_directory(base.file("list"));
  StubServer srv;
  srv.on("/hist", [](const StubRequest&) { return Slow("Close\n1\n2\n"); });
  auto s = LoadPlain(base, srv.url("/hist?s=%s"));
  TestList list(base.file("list"));
  std::vector<std::future<bool>> done;
  for (int i = 0; i < 4; ++i)
    done.push_back(std::async(std::launch::async, [&] {
      auto r = list.Request("IBM", kMar5);  // same folder, same ticker
      BarSeriesPtr bars(s->GetBars(r->req));
      return HasBars(bars.get()) && bars->Count == 2;
    }));
  for (auto& d : done) EXPECT_TRUE(d.get());
  EXPECT_EQ(srv.requestCount(), 4u);
  EXPECT_EQ(srv.maxInFlight(), 1);
}

TEST(WebConcurrency, TwoPlugInsRunInParallelAndKeepTheirAnswersApart) {
  TempDir baseA, baseB, data;
  StubServer srv;
  // Each answer waits until the other request has arrived, so both are in
  // flight at once; both write a temporary file for "IBM" in one folder.
  srv.on("/a", [&](const StubRequest&) {
    WaitUntil([&] { return srv.requestCount("/b") > 0; });
    return Slow("Close\n1\n");
  });
  srv.on("/b", [&](const StubRequest&) {
    WaitUntil([&] { return srv.requestCount("/a") > 0; });
    return Slow("Close\n2\n");
  });
  auto a = LoadPlain(baseA, srv.url("/a?s=%s"));
  auto b = LoadPlain(baseB, srv.url("/b?s=%s"));
  TestList list(data.path());
  auto fa = std::async(std::launch::async, [&] {
    auto r = list.Request("IBM", kMar5);
    BarSeriesPtr bars(a->GetBars(r->req));
    return HasBars(bars.get()) ? bars->Close[0] : -1.0f;
  });
  auto fb = std::async(std::launch::async, [&] {
    auto r = list.Request("IBM", kMar5);
    BarSeriesPtr bars(b->GetBars(r->req));
    return HasBars(bars.get()) ? bars->Close[0] : -1.0f;
  });
  EXPECT_EQ(fa.get(), 1.0f);
  EXPECT_EQ(fb.get(), 2.0f);
  EXPECT_EQ(srv.maxInFlight(), 2);
  EXPECT_TRUE(fs::is_empty(data.path()));
}

TEST(WebConcurrency, TickerInfoDoesNotWaitForADownload) {
  TempDir base;
  StubServer srv;
  std::atomic<bool> release{false};
  srv.on("/hist", [&](const StubRequest&) {
    WaitUntil([&] { return release.load(); });
    return Slow("Close\n1\n");
  });
  auto s = LoadPlain(base, srv.url("/hist?s=%s"));
  TestList list(base.path());
  auto download = std::async(std::launch::async, [&] {
    auto r = list.Request("IBM", kMar5);
    BarSeriesPtr bars(s->GetBars(r->req));
    return HasBars(bars.get());
  });
  ASSERT_TRUE(WaitUntil([&] { return srv.requestCount() == 1; }));
  auto r = list.Request("IBM", 0);
  CStringPtr info(s->TickerInfo(r->req));  // would hang here behind a request lock
  EXPECT_STREQ(info.get(), "IBM");
  FrameSettings f = *s->Frame();
  f.notDelTemp = true;
  s->ReplaceFrame(f);  // the form's OK, likewise
  release = true;
  EXPECT_TRUE(download.get());
}

}  // namespace
