// A format plug-in for end-to-end tests: one file "<ticker>.bars" per ticker
// in the list's folder, one bar a line ("date;open;high;low;close;volume;oi",
// shortest round-trip numbers). fcWrite replaces the file; fcAppend keeps the
// stored bars before the first new date and puts the new ones after them, as
// a real store merges. One lock around every command; files are replaced
// through a temporary file.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_api/mbapi_helpers.h"

namespace {

// Holds the six values that follow a bar's date, in the order open, high, low, close, volume and
// open interest, as Merge fills them and Series reads them back.
struct Row {
  float v[6] = {};
};
using Rows = std::map<double, Row>;

// Handle holds this lock for the whole of each command, so loads, merges and saves of the same
// file never interleave.
std::mutex g_lock;
char g_name[] = "LineStore";
char g_mask[] = "*.bars";

std::string PathOf(const TFormatRequest* req) {
  return std::string(FixedText(req->Dir)) + "/" + std::string(FixedText(req->Ticker)) + ".bars";
}

// A field counts only when from_chars consumes every character of it, so an empty field or "1.5x"
// fails.
template <typename T>
bool Parse(std::string_view s, T& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// to_chars without a format writes the shortest text that reads back to the same value.
template <typename T>
void Put(std::string& line, T x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  line.append(buf, r.ptr);
}

// Lines that do not split into exactly seven fields, or whose date fails to parse, are skipped; a
// bad price field leaves that value at 0. A repeated date keeps the later line, and a missing file
// gives an empty map.
Rows Load(const std::string& path) {
  Rows rows;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string_view> f;
    std::string_view rest(line);
    for (std::size_t p; (p = rest.find(';')) != std::string_view::npos; rest.remove_prefix(p + 1))
      f.push_back(rest.substr(0, p));
    f.push_back(rest);
    double date = 0;
    Row row;
    if (f.size() != 7 || !Parse(f[0], date)) continue;
    for (int k = 0; k < 6; ++k) Parse(f[k + 1], row.v[k]);
    rows[date] = row;
  }
  return rows;
}

bool Save(const std::string& path, const Rows& rows) {
  std::string text;
  for (const auto& [date, row] : rows) {
    Put(text, date);
    for (float x : row.v) {
      text += ';';
      Put(text, x);
    }
    text += '\n';
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // If the write fails, the old file is left in place and false is returned; only a flushed
    // temporary file is renamed over the target.
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

void Merge(Rows& rows, const TBarSeries* s, bool replace) {
  if (!HasBars(s)) return;
  if (replace) rows.clear();
  // HasBars guarantees that Date[0] exists. Stored bars from the first new date onward are
  // dropped, so stored dates 1, 2, 3, 4 with new dates 3, 5 leave 1, 2, 3, 5.
  rows.erase(rows.lower_bound(s->Date[0]), rows.end());
  for (std::int32_t i = 0; i < s->Count; ++i)
    rows[s->Date[i]] = {{s->Open[i], s->High[i], s->Low[i], s->Close[i], s->Volume[i], s->OpenInt[i]}};
}

TBarSeries* Series(const Rows& rows) {
  // An empty or missing file gives a null series instead of one with a zero count.
  if (rows.empty()) return nullptr;
  TBarSeries* s = NewBarSeries(static_cast<std::int32_t>(rows.size()));
  std::int32_t i = 0;
  for (const auto& [date, row] : rows) {
    s->Date[i] = date;
    s->Open[i] = row.v[0];
    s->High[i] = row.v[1];
    s->Low[i] = row.v[2];
    s->Close[i] = row.v[3];
    s->Volume[i] = row.v[4];
    s->OpenInt[i] = row.v[5];
    ++i;
  }
  return s;
}

void* Info(TFormatRequest* req) {
  const Rows rows = Load(PathOf(req));
  if (rows.empty()) return nullptr;
  req->First = rows.begin()->first;
  req->Last = rows.rbegin()->first;
  TLastValues* v = NewLastValues();
  v->LastClose = rows.rbegin()->second.v[3];
  // Along with being returned, the last-values record is stored in req->Data, while First and Last
  // receive the earliest and latest stored dates.
  return req->Data = v;
}

void* Handle(int cmd, void* arg) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto* req = static_cast<TFormatRequest*>(arg);
  switch (cmd) {
    case fcInfo:
      return Info(req);
    case fcRead:
      return Series(Load(PathOf(req)));
    case fcWrite:
    case fcAppend: {
      Rows rows = cmd == fcAppend ? Load(PathOf(req)) : Rows{};
      Merge(rows, static_cast<const TBarSeries*>(req->Data), cmd == fcWrite);
      // An empty result, such as a write with no bars, saves nothing, so any old file stays as it
      // was.
      if (!rows.empty()) Save(PathOf(req), rows);
      return nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

MB_FORMAT_INFO(LineStoreInfo);
MB_FORMAT_HANDLE(LineStoreHandle);

int LineStoreInfo(TFormatInfo* info) noexcept {
  info->Kind = kFormatKind;
  info->Name = g_name;
  info->FileMask = g_mask;
  info->HasOptions = 0;
  return 1;
}

void* LineStoreHandle(int cmd, void* arg) noexcept {
  // Any exception from Handle becomes a null result, so none escapes the noexcept entry.
  try {
    return Handle(cmd, arg);
  } catch (...) {
    return nullptr;
  }
}
