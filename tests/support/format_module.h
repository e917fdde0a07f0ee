// A format module called as the host calls it, for end-to-end tests that
// store bars before a run of the program and read them back after it.
#ifndef MIRABAR_TESTS_SUPPORT_FORMAT_MODULE_H
#define MIRABAR_TESTS_SUPPORT_FORMAT_MODULE_H

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/module.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/series_bars.h"

// Bars as (date, close).
using DatedCloses = std::vector<std::pair<TDateTime, float>>;

class FormatModule {
 public:
  explicit FormatModule(const std::string& path) : module_(Module::Load(path)) {
    if (!module_) return;
    auto info = reinterpret_cast<TMbpfInfo>(module_.Symbol(kMbpfInfoName));
    handle_ = reinterpret_cast<TMbpfHandle>(module_.Symbol(kMbpfHandleName));
    TFormatInfo record{};
    if (!info || !handle_ || info(&record) == 0) handle_ = nullptr;
    if (record.Name) name_ = record.Name;
  }
  ~FormatModule() { module_.Keep(); }  // its code has run: it stays, as in the host
  FormatModule(const FormatModule&) = delete;
  FormatModule& operator=(const FormatModule&) = delete;

  bool ok() const { return handle_ != nullptr; }
  const std::string& name() const { return name_; }

  // fcWrite: open and close are the close, high and low the close plus and
  // minus spread, the volume 1000.
  void Write(const std::string& dir, const std::string& ticker, const DatedCloses& bars, float spread = 0) {
    BarSeriesPtr s(NewBarSeries(static_cast<std::int32_t>(bars.size())));
    for (std::size_t i = 0; i < bars.size(); ++i) {
      s->Date[i] = bars[i].first;
      s->Open[i] = s->Close[i] = bars[i].second;
      s->High[i] = bars[i].second + spread;
      s->Low[i] = bars[i].second - spread;
      s->Volume[i] = 1000;
    }
    TFormatRequest req = FormatRequest(dir, ticker);
    req.Data = s.get();
    handle_(fcWrite, &req);
  }
  // fcRead: the stored series.
  BarSeriesPtr ReadSeries(const std::string& dir, const std::string& ticker) {
    TFormatRequest req = FormatRequest(dir, ticker);
    return BarSeriesPtr(static_cast<TBarSeries*>(handle_(fcRead, &req)));
  }
  // Every stored bar as (date to the second, close), in the store's order.
  DatedCloses Read(const std::string& dir, const std::string& ticker) {
    BarSeriesPtr s = ReadSeries(dir, ticker);
    DatedCloses out;
    for (std::int32_t i = 0; s && i < s->Count; ++i)
      out.emplace_back(RoundDateTimeToSecond(s->Date[i]), s->Close[i]);
    return out;
  }
  // A command whose request carries data (fcAppend, fcWrite: bars; fcRename:
  // the new name; fcDelete: none).
  void Command(int code, const std::string& dir, const std::string& ticker, void* data = nullptr) {
    TFormatRequest req = FormatRequest(dir, ticker);
    req.Data = data;
    handle_(code, &req);
  }
  // fcInfo: the last stored date, 0 for nothing stored.
  TDateTime LastStored(const std::string& dir, const std::string& ticker) {
    TFormatRequest req = FormatRequest(dir, ticker);
    handle_(fcInfo, &req);
    std::free(req.Data);
    return req.Last;
  }

 private:
  Module module_;
  TMbpfHandle handle_ = nullptr;
  std::string name_;
};

#endif
