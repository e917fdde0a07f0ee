// fcRead on one data file. A first pass counts the entries and notes where
// lines start, one thread a stretch of bytes on long files; the bars are then
// read in parts from those places, one thread a part. Each part reads into a small block that stays in the
// cache and copies it on in whole pieces: stores spread over seven long
// columns cost more than the parsing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_read.h"
#include "plugins/format/textstore/core/text_store.h"

namespace textstore {

namespace {

// An entry that starts a line: a line reader can start there.
struct Restart {
  std::size_t entry;
  off_t offset;
};

struct Survey {
  std::size_t total = 0, kept = 0;  // kept: up to the last entry that is not blank
  std::vector<Restart> restarts;    // about `stride` entries apart, the first one first
  bool failed = false;
};

// The entries of the bytes [begin, end) of the file, begin being the start of
// a line; end < 0 reads to the end of the file.
Survey SurveyStretch(int fd, off_t begin, off_t end, std::size_t stride) {
  Survey s;
  LineReader reader(fd, begin);
  if (end >= 0) reader.StopAt(end);
  LineEntry e;
  bool lineStart = true;
  for (std::size_t next = 0; reader.Next(e);) {
    if (lineStart && s.total >= next) {
      s.restarts.push_back({s.total, e.offset});
      next = s.total + stride;
    }
    ++s.total;
    if (!IsBlankLine(e.text)) s.kept = s.total;
    lineStart = e.piece.back() == '\n';
  }
  s.failed = reader.failed();
  return s;
}

// The first line start at or after `at`: every LF ends an entry, so the byte
// behind one always starts the next.
off_t LineStartFrom(int fd, off_t at, off_t size) {
  if (at <= 0) return 0;
  char buf[16 * 1024];
  for (off_t p = at - 1; p < size;) {
    const ssize_t n = ReadFileAt(fd, buf, sizeof buf, p);
    if (n <= 0) break;
    if (const void* lf = std::memchr(buf, '\n', static_cast<std::size_t>(n)))
      return p + (static_cast<const char*>(lf) - buf) + 1;
    p += n;
  }
  return size;
}

template <typename F>
void RunEach(std::size_t count, F&& run) {
  std::vector<std::thread> threads;
  for (std::size_t p = 1; p < count; ++p) {
    try {
      threads.emplace_back(run, p);
    } catch (...) {
      run(p);  // no thread to be had: do it here
    }
  }
  if (count > 0) run(0);
  for (std::thread& t : threads) t.join();
}

// The file in `stretches` stretches of about equal bytes, each counted by a
// thread of its own, then joined into one survey. The last stretch reads to
// the end of the file, as a single reader would.
Survey SurveyFile(int fd, std::size_t stride, std::size_t stretches) {
  const off_t size = FileSize(fd);
  if (size < 0 || stretches <= 1) return SurveyStretch(fd, 0, -1, stride);
  std::vector<off_t> starts;
  for (std::size_t k = 0; k < stretches; ++k) {
    const off_t at = static_cast<off_t>(static_cast<unsigned long long>(size) * k / stretches);
    starts.push_back(std::max(LineStartFrom(fd, at, size), starts.empty() ? 0 : starts.back()));
  }
  std::vector<Survey> parts(stretches);
  RunEach(stretches, [&](std::size_t k) {
    parts[k] = SurveyStretch(fd, starts[k], k + 1 < stretches ? starts[k + 1] : -1, stride);
  });
  Survey s = std::move(parts[0]);
  for (std::size_t k = 1; k < stretches; ++k) {
    const Survey& p = parts[k];
    for (const Restart& r : p.restarts) s.restarts.push_back({s.total + r.entry, r.offset});
    if (p.kept) s.kept = s.total + p.kept;
    s.total += p.total;
    s.failed = s.failed || p.failed;
  }
  return s;
}

// Entries [from, to) become bars [from - skip, to - skip), read from `start`.
struct Part {
  Restart start;
  std::size_t from, to;
};

std::vector<Part> Parts(const std::vector<Restart>& restarts, std::size_t from, std::size_t to,
                        std::size_t count) {
  std::vector<Part> parts{{restarts.front(), from, to}};
  for (std::size_t p = 1; p < count; ++p) {
    const std::size_t target = from + (to - from) * p / count;
    auto r = std::upper_bound(restarts.begin(), restarts.end(), target,
                              [](std::size_t t, const Restart& x) { return t < x.entry; });
    if (r == restarts.begin() || (--r)->entry <= parts.back().from) continue;
    parts.back().to = r->entry;
    parts.push_back({*r, r->entry, to});
  }
  return parts;
}

void CopyBars(const TBarSeries& from, std::int32_t n, TBarSeries& to, std::size_t at) {
  auto copy = [n, at](auto* dst, const auto* src) {
    std::memcpy(dst + at, src, static_cast<std::size_t>(n) * sizeof *src);
  };
  copy(to.Date, from.Date);
  copy(to.Open, from.Open);
  copy(to.High, from.High);
  copy(to.Low, from.Low);
  copy(to.Close, from.Close);
  copy(to.Volume, from.Volume);
  copy(to.OpenInt, from.OpenInt);
}

bool ReadPart(int fd, const Part& part, std::size_t skip, const TextLayout& layout,
              TBarSeries& bars) noexcept {
  try {
    // This part's rows are made present here, beside the others' in theirs.
    PopulateBarRows(bars, static_cast<std::int32_t>(part.from - skip),
                    static_cast<std::int32_t>(part.to - skip));
    LineReader reader(fd, part.start.offset);
    LineEntry e;
    for (std::size_t k = part.start.entry; k < part.from; ++k)
      if (!reader.Next(e)) return false;
    constexpr std::int32_t kBlock = 2048;
    BarSeriesPtr block(NewBarSeriesToFill(kBlock));
    for (std::size_t k = part.from; k < part.to;) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(kBlock, part.to - k));
      for (std::int32_t j = 0; j < n; ++j) {
        if (!reader.Next(e)) return false;  // the file shrank under us
        BarFromLine(e.text, layout, *block, j);
      }
      CopyBars(*block, n, bars, k - skip);
      k += static_cast<std::size_t>(n);
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::size_t PartCount(std::size_t bars, const ReadSplit& split) {
  const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = bars / std::max<std::size_t>(split.barsPerPart, 1);
  return std::clamp<std::size_t>(wanted, 1, std::min(split.maxParts, machine));
}

// Before the bars are counted, the bytes tell how many may share the count: a
// line of a bar has at least this many.
constexpr std::size_t kShortestBarLine = 16;

}  // namespace

BarSeriesPtr ReadBarsFile(const std::string& path, const TextLayout& layout, ReadSplit split) {
  FileHandle fd = OpenForReading(path);
  if (!fd) return nullptr;
  const std::size_t skip = layout.skip_line;
  const off_t size = FileSize(fd.get());
  const std::size_t stretches =
      size < 0 ? 1 : PartCount(static_cast<std::size_t>(size) / kShortestBarLine, split);
  const Survey survey = SurveyFile(fd.get(), std::max<std::size_t>(split.barsPerPart / 4, 1), stretches);
  if (survey.failed || survey.total == 0 || survey.kept < skip) return nullptr;
  const std::size_t count = survey.kept - skip;
  if (count > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  BarSeriesPtr bars(NewBarSeriesToFill(static_cast<std::int32_t>(count), false));
  const std::vector<Part> parts = Parts(survey.restarts, skip, skip + count, PartCount(count, split));
  std::vector<char> ok(parts.size(), 0);
  RunEach(parts.size(), [&](std::size_t p) { ok[p] = ReadPart(fd.get(), parts[p], skip, layout, *bars); });
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return nullptr;
  return bars;
}

}  // namespace textstore
