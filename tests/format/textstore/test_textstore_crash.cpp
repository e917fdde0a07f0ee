// What a killed process or a full disk leaves in a text folder, and two
// processes on one folder. A process is killed before every step of each
// write path (merge in place, merge rewriting, whole write, rename, delete),
// in the middle of a merge's write, and at random moments of a run of
// commands; the next command then finds every file with its old content or
// with the old and the new, and the next rewrite leaves no work file.
//
// MB_KILL_TRIALS sets the number of random kills (`make test-kill` runs many).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/file_io.h"
#include "base/grow_in_place.h"
#include "base/step_hook.h"
#include "plugins/format/textstore/core/text_store.h"
#include "plugins/format/textstore/core/text_write.h"
#include "tests/format/textstore/textstore_test_util.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/foreign_owner.h"
#include "tests/support/killed_at_step.h"
#include "tests/support/temp_dir.h"

namespace {

using Files = std::map<std::string, std::string>;

// The data files of the folder after the next command has looked at each.
Files Seen(const std::string& dir) {
  for (const std::string& t : StoreTickers(dir)) (void)StoreInfo(dir, t);
  Files files = FolderSnapshot(dir);
  std::erase_if(files, [](const auto& f) { return f.first.front() == '.'; });
  return files;
}

const double kStart = At(2024, 1, 2, 10);

double Minute(int n) { return kStart + n / 1440.0; }

// Bars as another program writes them: CR LF or LF line ends, no note of ours.
std::string Lines(const std::vector<SeriesBar>& bars, bool crlf) {
  std::string out = "<DATE>,<TIME>\r\n";
  const TextLayout layout = NoFileLayout();  // the formatter keeps a reference
  LineFormatter fmt(layout, "T", true);
  BarSeriesPtr s = SeriesOfBars(bars);
  for (std::int32_t i = 0; i < s->Count; ++i) fmt.AppendBar(*s, i, out);
  if (!crlf) std::erase(out, '\r');
  return out;
}

// A: written by the store; B: the same lines written by another program;
// C: a file edited elsewhere with LF line ends, which a merge mends.
Files StartFolder() {
  TempDir scratch;
  EXPECT_TRUE(StoreWrite(scratch.path(), "A", SeriesOfBars(MinuteBars(kStart, 400)).get()));
  Files f = FolderSnapshot(scratch.path());
  f["B.txt"] = Lines(MinuteBars(kStart, 300, 20), true);
  f["C.txt"] = Lines(MinuteBars(kStart, 200, 30), false);
  return f;
}

bool Append(const std::string& dir, const char* ticker, std::vector<SeriesBar> bars) {
  return StoreAppend(dir, ticker, SeriesOfBars(bars).get());
}

std::vector<SeriesBar> Changed(std::vector<SeriesBar> bars) {
  for (SeriesBar& b : bars) b.close += 0.25f;
  return bars;
}

// The answer of an update that asks some days back: A's last 100 bars again,
// the last of them with another close (it was stored while it formed), then 60 new.
std::vector<SeriesBar> RepeatedWithLastChanged() {
  std::vector<SeriesBar> bars = MinuteBars(kStart, 460);
  bars.erase(bars.begin(), bars.begin() + 300);
  bars[99].close += 0.25f;
  return bars;
}

struct Scenario {
  const char* name;
  std::function<bool(const std::string&)> run;
  const char* inPlace = nullptr;  // the file a merge changes in place
};

std::vector<Scenario> Scenarios() {
  return {
      {"append in place",
       [](const std::string& d) { return Append(d, "A", MinuteBars(Minute(400), 60, 50)); }, "A.txt"},
      {"append in place after a look",
       [](const std::string& d) { return Append(d, "B", MinuteBars(Minute(300), 60, 50)); }, "B.txt"},
      {"append mending line ends",
       [](const std::string& d) { return Append(d, "C", MinuteBars(Minute(200), 10, 50)); }},
      {"append replacing the tail",
       [](const std::string& d) { return Append(d, "A", Changed(MinuteBars(Minute(380), 40))); }, "A.txt"},
      {"append repeating many lines with the last changed",
       [](const std::string& d) { return Append(d, "A", RepeatedWithLastChanged()); }, "A.txt"},
      {"append replacing the tail by less",
       [](const std::string& d) { return Append(d, "A", Changed(MinuteBars(Minute(390), 3))); }},
      {"append replacing many lines",
       [](const std::string& d) { return Append(d, "A", Changed(MinuteBars(Minute(100), 400))); }},
      {"write",
       [](const std::string& d) {
         return StoreWrite(d, "A", SeriesOfBars(MinuteBars(kStart, 900, 7)).get());
       }},
      {"rename",
       [](const std::string& d) {
         StoreRename(d, "A", "Z");
         return true;
       }},
      {"delete",
       [](const std::string& d) {
         StoreDelete(d, "A");
         return true;
       }},
  };
}

// A folder before and after the scenario's command.
struct Prepared {
  explicit Prepared(const Scenario& s) : scenario(s) {
    start = StartFolder();
    RestoreFolder(dir.path(), start);
    oldFiles = Seen(dir.path());
    EXPECT_TRUE(scenario.run(dir.path()));
    newFiles = Seen(dir.path());
    EXPECT_NE(oldFiles, newFiles);
    RestoreFolder(dir.path(), start);
  }
  bool Run() { return scenario.run(dir.path()); }
  void ExpectOldOrNew(const std::string& when) {
    SCOPED_TRACE(when);
    const Files seen = Seen(dir.path());
    EXPECT_TRUE(seen == oldFiles || seen == newFiles);
  }

  const Scenario& scenario;
  TempDir dir;
  Files start, oldFiles, newFiles;
};

const std::vector<Scenario>& AllScenarios() {
  static const std::vector<Scenario> all = Scenarios();
  return all;
}

class TextCrash : public ::testing::TestWithParam<std::size_t> {
 protected:
  Prepared f{AllScenarios()[GetParam()]};
};

TEST_P(TextCrash, AKillBeforeAnyStepLeavesTheOldOrTheNewFiles) {
  int n = 1;
  for (; n < 20; ++n) {
    RestoreFolder(f.dir.path(), f.start);
    if (!KilledAt(n, [this] { return f.Run(); })) break;
    f.ExpectOldOrNew("killed before step " + std::to_string(n));
    // and the store goes on from there; the rewrite also clears the work file
    f.Run();
    EXPECT_EQ(Seen(f.dir.path()), f.newFiles) << "run again after the kill at step " << n;
    EXPECT_EQ(HiddenFiles(f.dir.path()), std::vector<std::string>{}) << n;
  }
  EXPECT_GT(n, 1) << "the command passed no step";
}

TEST_P(TextCrash, AFullDiskLeavesTheFilesAsTheyWere) {
  for (std::size_t limit : {0, 60, 3000, 20000, 30000, 45000}) {
    RestoreFolder(f.dir.path(), f.start);
    const int result = RunWithFileSizeLimit(limit, [this] { return f.Run(); });
    ASSERT_GE(result, 0) << limit;
    EXPECT_EQ(HiddenFiles(f.dir.path()), std::vector<std::string>{}) << limit;
    const Files seen = Seen(f.dir.path());
    EXPECT_TRUE(seen == (result == 1 ? f.newFiles : f.oldFiles)) << limit;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, TextCrash, ::testing::Range<std::size_t>(0, AllScenarios().size()),
                         [](const auto& info) { return ScenarioTestName(AllScenarios()[info.param].name); });

// The write of a merge in place cut short where the process dies: a file-size
// limit with the signal's default action ends it in the middle of the write,
// as a kill would. A replaced tail dies with part of its new bytes over the
// old ones.
TEST(TextCrashInWrite, AMergeDyingInItsWriteIsUndone) {
  for (const Scenario& scenario : AllScenarios()) {
    if (!scenario.inPlace) continue;
    SCOPED_TRACE(scenario.name);
    Prepared f(scenario);
    const std::string file = scenario.inPlace;
    const std::size_t size = f.oldFiles.at(file).size(), grown = f.newFiles.at(file).size();
    for (std::size_t k :
         {std::size_t{1}, std::size_t{2}, std::size_t{37}, (grown - size) / 2, grown - size - 1}) {
      RestoreFolder(f.dir.path(), f.start);
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_DUMPABLE, 0);  // no core file
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{size + k, size + k};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(f.Run() ? 0 : 1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << k;
      EXPECT_EQ(ReadFileBytes(f.dir.file(file)).size(), size + k) << "the torn state itself";
      EXPECT_EQ(Seen(f.dir.path()), f.oldFiles) << k;
      ASSERT_TRUE(f.Run());
      EXPECT_EQ(Seen(f.dir.path()), f.newFiles) << k;
    }
  }
}

// ---- random moments

// A run of commands over every write path, on files large enough that a kill
// often falls inside a write.
std::vector<FolderCommand> CommandRun() {
  using D = const std::string&;
  return {
      [](D d) { return Append(d, "A", MinuteBars(Minute(400), 4000, 60)); },
      [](D d) { return Append(d, "B", MinuteBars(Minute(300), 600, 61)); },
      [](D d) { return Append(d, "A", Changed(MinuteBars(Minute(3000), 1200, 62))); },
      [](D d) { return StoreWrite(d, "C", SeriesOfBars(MinuteBars(kStart, 4000, 63)).get()); },
      [](D d) {
        StoreRename(d, "C", "D");
        return true;
      },
      [](D d) { return Append(d, "D", MinuteBars(Minute(4000), 300, 64)); },
      [](D d) {
        StoreDelete(d, "B");
        return true;
      },
      [](D d) { return Append(d, "A", MinuteBars(Minute(4200), 1600, 65)); },
      [](D d) { return StoreWrite(d, "B", SeriesOfBars(MinuteBars(kStart, 1000, 66)).get()); },
      [](D d) {
        StoreRename(d, "D", "C");
        return true;
      },
      [](D d) { return Append(d, "C", Changed(MinuteBars(Minute(3990), 200, 67))); },
  };
}

TEST(TextKill, AKillAtAnyMomentLeavesTheOldOrTheNewFiles) {
  TempDir dir;
  const Files start = StartFolder();
  const int inside = KillRunAtRandomMoments<Files>(
      dir.path(), CommandRun(), 20261215, [&] { RestoreFolder(dir.path(), start); },
      [&] { return Seen(dir.path()); });
  EXPECT_GT(inside, 0);
  // Work files of killed rewrites go with the next rewrite in the folder.
  ASSERT_TRUE(StoreWrite(dir.path(), "E", SeriesOfBars(MinuteBars(kStart, 10)).get()));
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// ---- records a merge left on a file

// Whether the file carries a record of a merge in place.
bool RecordOn(const std::string& path) {
  const FileHandle fd = OpenRegularFile(path);
  return fd && CarriesRecord(fd.get());
}

// One byte of the line that ends at end (before its CR LF) made another
// digit: a close corrected, or a line that differs from the merge's own.
std::string Corrected(std::string text, std::size_t end) {
  char& c = text[end - 3];
  c = c == '1' ? '2' : '1';
  return text;
}

// A merge in place killed once its record is on A.txt and before a byte of
// it is written; then the user changes the file in place: a bar appended
// behind the old end, the last line's close corrected. The next command must
// keep what the user did, drop the record, and say so once.
TEST(TextLeftRecord, AChangeMadeSinceTheKillIsKeptAndTheRecordDropped) {
  struct Case {
    const char* scenario;
    std::function<std::string(const std::string& before, const std::string& merged)> userChange;
  };
  const Case cases[] = {
      {"append in place",
       [](const std::string& before, const std::string& merged) {
         // A line of its own where the merge's first line would go.
         const std::size_t end = merged.find('\n', before.size()) + 1;
         return Corrected(merged.substr(0, end), end);
       }},
      {"append replacing the tail",
       [](const std::string& before, const std::string&) { return Corrected(before, before.size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const Scenario& scenario =
        *std::find_if(AllScenarios().begin(), AllScenarios().end(),
                      [&](const Scenario& s) { return std::string(s.name) == c.scenario; });
    Prepared f(scenario);
    const std::string file = f.dir.file("A.txt");
    ASSERT_TRUE(KilledLeaving([&] { RestoreFolder(f.dir.path(), f.start); }, [&] { return f.Run(); },
                              [&] { return RecordOn(file) && ReadFileBytes(file) == f.start.at("A.txt"); }));
    const std::string users = c.userChange(f.start.at("A.txt"), f.newFiles.at("A.txt"));
    {
      std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
      out << users;
    }
    ASSERT_EQ(ReadFileBytes(file), users);

    ::testing::internal::CaptureStderr();
    BarSeriesPtr read(StoreRead(f.dir.path(), "A"));
    const Files seen = Seen(f.dir.path());
    const std::vector<std::string> said = SaidLines(::testing::internal::GetCapturedStderr());
    EXPECT_NE(read, nullptr);
    EXPECT_EQ(seen.at("A.txt"), users) << "what the user did is kept";
    EXPECT_FALSE(RecordOn(file));
    EXPECT_EQ(said.size(), 1u);
    if (!said.empty()) {
      EXPECT_NE(said[0].find(file), std::string::npos) << said[0];
    }
  }
}

// Records that someone who may write the user's file put on it, in the form
// of an older build and of this one: the file is not the user's own, so no
// record on it is acted on; a read leaves it whole, a merge is refused, and
// one line names the file.
TEST(TextLeftRecord, ARecordOnAFileNotTheUsersOwnIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<std::string(int fd, const std::string& bytes)> record;
  };
  const Case cases[] = {
      {"a growth from nothing", [](int, const std::string&) { return std::string("grow 0 999999"); }},
      {"a tail of the whole file put back as nothing",
       [](int fd, const std::string& bytes) { return TailRecordFor(fd, 0, "", bytes); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    RestoreFolder(dir.path(), StartFolder());
    const std::string file = dir.file("A.txt");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const std::string bytes = ReadFileBytes(file);
    {
      const FileHandle fd = OpenRegularFile(file, true);
      ASSERT_TRUE(SetFileNote(fd.get(), c.record(fd.get(), bytes)));
    }
    const uid_t user = UserForWhomItIsForeign(file);
    ::testing::internal::CaptureStderr();
    if (user == ::geteuid()) {
      BarSeriesPtr read(StoreRead(dir.path(), "A"));
      EXPECT_NE(read, nullptr);
      (void)StoreInfo(dir.path(), "A");
      EXPECT_FALSE(Append(dir.path(), "A", MinuteBars(Minute(400), 5)));
    } else {
      const FileHandle fd = OpenRegularFile(file, true);
      const SettledFile settled = SettleInterruptedGrowth(fd.get(), file, user);
      EXPECT_FALSE(settled.ok);
      EXPECT_TRUE(settled.refused);
    }
    const std::vector<std::string> said = SaidLines(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(ReadFileBytes(file), bytes);
    EXPECT_TRUE(RecordOn(file)) << "left alone";
    EXPECT_EQ(said.size(), 1u);
    if (!said.empty()) {
      EXPECT_NE(said[0].find(file), std::string::npos) << said[0];
    }
  }
}

// ---- two processes

// Each child notes, at the first step of each of its merges, which merge now
// holds the folder; replaying the merges in that order gives the same file.
int g_process = 0, g_round = -1, g_noted = -1, g_log = -1;
void NoteTurn(const char*) {
  if (g_noted == g_round) return;
  g_noted = g_round;
  const std::string line = std::to_string(g_process) + " " + std::to_string(g_round) + "\n";
  if (write(g_log, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

// Batches of the two processes alternate in time, so that merges of one cut
// lines of the other as well as append behind them.
std::vector<SeriesBar> Batch(int process, int round) {
  return MinuteBars(kStart + (2 * round + process) / 24.0 - (round % 3) / 24.0, 30,
                    static_cast<float>(10 * process + round % 7));
}

TEST(TextProcesses, TwoProcessesOnOneFileTakeTurns) {
  TempDir dir, replay;
  constexpr int kRounds = 60;
  const std::string log = dir.file(".turns");
  ASSERT_TRUE(StoreWrite(dir.path(), "T", SeriesOfBars(MinuteBars(kStart - 1, 100)).get()));
  ASSERT_TRUE(StoreWrite(replay.path(), "T", SeriesOfBars(MinuteBars(kStart - 1, 100)).get()));
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    if (children[p] == 0) {
      g_process = p;
      g_log = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      SetStepHook(NoteTurn);
      for (g_round = 0; g_round < kRounds; ++g_round)
        if (!Append(dir.path(), "T", Batch(p, g_round))) _exit(1);
      _exit(0);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream turns(ReadFileBytes(log));
  int p = 0, r = 0, merges = 0;
  while (turns >> p >> r) {
    ASSERT_TRUE(Append(replay.path(), "T", Batch(p, r)));
    ++merges;
  }
  EXPECT_EQ(merges, 2 * kRounds);
  EXPECT_EQ(ReadFileBytes(dir.file("T.txt")), ReadFileBytes(replay.file("T.txt")));
}

}  // namespace
