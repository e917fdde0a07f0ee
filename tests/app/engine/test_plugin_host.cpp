// Binding through real dlopen in a temporary program folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/engine/plugin_host.h"
#include "base/module.h"
#include "base/step_hook.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/foreign_owner.h"
#include "tests/support/module_probe.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Folder of the prebuilt fake modules, with its trailing slash so a file name can be appended
// directly.
const std::string kFakes = std::string(MB_TEST_PLUGIN_DIR) + "/";

// Copies a fake module into the temporary folder under its own stem, or under `as` when one is
// given, adding ".so" either way; for example Install(dir, "fake_source", "m") makes m.so.
void Install(const TempDir& dir, const std::string& plugin, const std::string& as = "") {
  fs::copy_file(kFakes + plugin + ".so", dir.file((as.empty() ? plugin : as) + ".so"));
}

// Splits the file's bytes at newlines; a last line without a newline still counts, and an empty
// file gives no lines.
std::vector<std::string> Lines(const std::string& path) {
  std::istringstream in(ReadFileBytes(path));
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Returns the base names of the bound modules in index order, for sources or for formats; a path
// without '/' gives npos + 1 == 0, so it is kept whole.
std::vector<std::string> Modules(const PluginHost& h, bool source) {
  std::vector<std::string> out;
  int n = source ? h.SourceCount() : h.FormatCount();
  for (int i = 0; i < n; ++i) {
    const std::string& m = source ? h.SourceModule(i) : h.FormatModule(i);
    out.push_back(m.substr(m.rfind('/') + 1));
  }
  return out;
}

// The expected lists come out sorted by name bytes, and a module is bound only for a kind whose
// entries it answers; fake_both and fake_throw_handle are expected in both passes.
TEST(PluginHost, BindsEachKindInByteOrderAndSkipsTheRest) {
  TempDir dir;
  for (const char* p : {"fake_source", "fake_format", "fake_both", "fake_refuse", "fake_info_only",
                        "fake_throw_info", "fake_throw_handle", "fake_neither"})
    Install(dir, p);
  fs::create_directory(dir.file("folder.so"));  // not a plain file
  Install(dir, "fake_source", ".hidden");       // a hidden file
  Install(dir, "fake_source", "mb_calc");       // the program's own module, never bound

  PluginHost host;
  std::vector<std::string> status;
  // The callback gets one line per module whose source info entry runs, bound or not; fake_format
  // and fake_neither are absent, so theirs is never called.
  host.LoadSourcePlugins(dir.path(), [&](const std::string& s) { status.push_back(s); });
  EXPECT_EQ(Modules(host, true),
            (std::vector<std::string>{"fake_both.so", "fake_source.so", "fake_throw_handle.so"}));
  // The status line shows every module whose info entry is called.
  EXPECT_EQ(status, (std::vector<std::string>{"init plugins: fake_both.so", "init plugins: fake_info_only.so",
                                              "init plugins: fake_refuse.so", "init plugins: fake_source.so",
                                              "init plugins: fake_throw_handle.so",
                                              "init plugins: fake_throw_info.so"}));
  // Modules whose info entry ran stay loaded; the others are unloaded.
  for (const char* p : {"fake_info_only", "fake_refuse", "fake_throw_info"})
    EXPECT_TRUE(ModuleIsLoaded(dir.file(std::string(p) + ".so"))) << p;
  for (const char* p : {"fake_neither", "fake_format"})
    EXPECT_FALSE(ModuleIsLoaded(dir.file(std::string(p) + ".so"))) << p;

  // The format pass scans the same folder again and binds on its own, independently of what the
  // source pass bound.
  host.LoadFormatPlugins(dir.path());
  EXPECT_EQ(Modules(host, false),
            (std::vector<std::string>{"fake_both.so", "fake_format.so", "fake_throw_handle.so"}));
  // Index 1 is fake_format.so, following the name order checked just above.
  EXPECT_STREQ(host.FormatInfo(1)->Name, "FakeFormat");
  EXPECT_STREQ(host.FormatInfo(1)->FileMask, "*.fake");
  EXPECT_EQ(host.SourceInfo(0)->PlatformCount, 2);
  // Only three sources are bound, so index 3 yields null rather than an error.
  EXPECT_EQ(host.SourceInfo(3), nullptr);
}

TEST(PluginHost, HandleCallThatThrowsGivesNull) {
  TempDir dir;
  Install(dir, "fake_source");
  Install(dir, "fake_throw_handle");
  PluginHost host;
  host.LoadSourcePlugins(dir.path());
  host.LoadFormatPlugins(dir.path());
  ASSERT_EQ(host.SourceCount(), 2);

  // A zeroed list record; the request carries it, the ticker and two zero fields.
  TListRecord list{};
  char ticker[] = "GAZP";
  TSourceRequest req{&list, ticker, 0, 0};
  CStringPtr ok(static_cast<char*>(host.CallSource(0, scTickerInfo, &req)));
  ASSERT_TRUE(ok);
  EXPECT_STREQ(ok.get(), "info GAZP");
  // Source 1 is fake_throw_handle.so, whose handle throws; the host turns that into null.
  EXPECT_EQ(host.CallSource(1, scTickerInfo, &req), nullptr);
  char folder[] = "/tmp";
  // The only format bound here is fake_throw_handle, so format 0 throws as well.
  EXPECT_EQ(host.CallFormat(0, fcListTickers, folder), nullptr);
  // No plug-in behind the index: no call.
  EXPECT_EQ(host.CallSource(kNoIndex, scTickerInfo, &req), nullptr);
  // Negative and out-of-range indexes give null, like kNoIndex, without calling any plug-in.
  EXPECT_EQ(host.CallSource(-1, scTickerInfo, &req), nullptr);
  EXPECT_EQ(host.CallFormat(5, fcListTickers, folder), nullptr);
}

TEST(PluginHost, NamesMatchWithoutCaseAndTheFirstBoundWins) {
  TempDir dir;
  // Every copy is the same fake_both module; the .name file beside each one carries the name that
  // copy is expected to report.
  const std::pair<const char*, const char*> named[] = {
      {"a1", "Finam"}, {"a2", "FINAM"}, {"b1", "ФИНАМ"}, {"b2", "Yahoo"}, {"b3", "ΔΟΜΟΣ"}};
  for (auto [stem, name] : named) {
    Install(dir, "fake_both", stem);
    WriteFileBytes(dir.file(std::string(stem) + ".name"), std::string(name) + "\n");
  }
  PluginHost host;
  host.LoadSourcePlugins(dir.path());
  host.LoadFormatPlugins(dir.path());
  ASSERT_EQ(host.SourceCount(), 5);
  // a1 and a2 both match "finam"; a1 sorts first, is bound at index 0 and wins.
  EXPECT_EQ(host.FindSource("finam"), 0);
  EXPECT_EQ(host.FindSource("FINAM"), 0);
  EXPECT_EQ(host.FindSource("финам"), 2);
  EXPECT_EQ(host.FindSource("yahoo"), 3);
  // The same rule as the plug-ins' own: letters of every script.
  EXPECT_EQ(host.FindSource("δομος"), 4);
  EXPECT_EQ(host.FindSource("Google"), kNoIndex);
  EXPECT_EQ(host.FindFormat("fInAm"), 0);
  // Source 3 is b2; its platforms are matched without case, "SECOND" finding index 1.
  EXPECT_EQ(host.FindPlatform(3, "history"), 0);
  EXPECT_EQ(host.FindPlatform(3, "SECOND"), 1);
  EXPECT_EQ(host.FindPlatform(3, "Third"), kNoIndex);
  EXPECT_EQ(host.FindPlatform(kNoIndex, "History"), kNoIndex);
}

TEST(PluginHost, BindsAtMost254AndNeverLoadsTheRest) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) {
    char stem[16];
    // Zero padding to three digits makes byte order equal number order, p000 through p299.
    std::snprintf(stem, sizeof stem, "p%03d", i);
    Install(dir, "fake_source", stem);
  }
  PluginHost host;
  host.LoadSourcePlugins(dir.path());
  EXPECT_EQ(host.SourceCount(), MaxPlugins);
  // The fake module writes its stem to fake.log when it runs, so 254 lines ending at p253 show
  // that no later copy ever ran.
  auto log = Lines(dir.file("fake.log"));
  ASSERT_EQ(log.size(), 254u);
  EXPECT_EQ(log.front(), "p000");
  EXPECT_EQ(log.back(), "p253");
  // The module after the limit is not even loaded, not merely left unbound.
  EXPECT_FALSE(ModuleIsLoaded(dir.file("p254.so")));
  // The format pass finds no format among them and keeps its own count.
  host.LoadFormatPlugins(dir.path());
  EXPECT_EQ(host.FormatCount(), 0);
}

TEST(PluginHost, SkipsModulesThatOthersCanReplace) {
  const struct {
    bool onFolder;
    fs::perms added;
    int bound;
  } cases[] = {
      {false, fs::perms::none, 1},        {false, fs::perms::others_write, 0},
      {false, fs::perms::group_write, 0}, {true, fs::perms::group_write, 0},
      {true, fs::perms::others_write, 0}, {true, fs::perms::group_read | fs::perms::others_exec, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Install(dir, "fake_source");
    // perm_options::add ORs the bits into the existing mode instead of replacing it.
    fs::permissions(c.onFolder ? fs::path(dir.path()) : fs::path(dir.file("fake_source.so")), c.added,
                    fs::perm_options::add);
    PluginHost host;
    host.LoadSourcePlugins(dir.path());
    EXPECT_EQ(host.SourceCount(), c.bound) << c.onFolder << " " << static_cast<int>(c.added);
    // fake.log appears only if the module's code ran, so a refused module never executed anything.
    EXPECT_EQ(fs::exists(dir.file("fake.log")), c.bound > 0);
  }
}

// Every module the program loads (plug-ins and its own) passes the same
// check on the very file that is then loaded.
TEST(ModuleLoad, RefusesWhatAnotherUserCouldHavePutThere) {
  enum class Make { Plain, Link, ForeignFile, ForeignFolder, Fifo };
  const struct {
    Make make;
    bool loads;
  } cases[] = {{Make::Plain, true},
               {Make::Link, false},
               {Make::ForeignFile, false},
               {Make::ForeignFolder, false},
               {Make::Fifo, false}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("m.so");
    // The current user by default; the foreign cases pick a user for whom the file, or the folder,
    // belongs to someone else.
    uid_t user = getuid();
    switch (c.make) {
      case Make::Plain:
        Install(dir, "fake_source", "m");
        break;
      case Make::Link:
        Install(dir, "fake_source", "real");
        // m.so becomes a symbolic link to a plain real.so; the link alone is expected to be
        // refused.
        fs::create_symlink(dir.file("real.so"), path);
        break;
      case Make::ForeignFile:
        Install(dir, "fake_source", "m");
        user = UserForWhomItIsForeign(path);
        break;
      case Make::ForeignFolder:
        Install(dir, "fake_source", "m");
        user = UserForWhomItIsForeign(dir.path());
        break;
      case Make::Fifo:
        // A FIFO with mode 0600 is a path that is not a regular file.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    }
    std::string error;
    Module m = Module::Load(path, &error, user);
    EXPECT_EQ(static_cast<bool>(m), c.loads) << static_cast<int>(c.make) << " " << error;
    // The error text is filled exactly when the load fails, and stays empty otherwise.
    EXPECT_EQ(error.empty(), c.loads) << static_cast<int>(c.make);
  }
}

// A module swapped in between the check and the load never runs: the file
// that was checked is the file that is loaded.
std::string g_swapFrom, g_swapTo;
// Step hook that, at the "module:checked" step, renames other.so over m.so, so the path changes
// between the check and the load.
void SwapAtCheck(const char* step) {
  if (std::string(step) == "module:checked") fs::rename(g_swapFrom, g_swapTo);
}

TEST(ModuleLoad, LoadsTheFileItCheckedEvenWhenThePathChangesMeanwhile) {
  TempDir dir;
  Install(dir, "fake_source", "m");
  Install(dir, "fake_format", "other");
  g_swapFrom = dir.file("other.so");
  g_swapTo = dir.file("m.so");
  // The hook is set only around this one load and cleared at once, so the later loads run
  // undisturbed.
  SetStepHook(SwapAtCheck);
  Module m = Module::Load(dir.file("m.so"));
  SetStepHook(nullptr);
  ASSERT_TRUE(m);
  // A source entry present and a format entry absent show that fake_source, the checked file, was
  // loaded and not the swapped-in fake_format.
  EXPECT_NE(m.Symbol(kMbpsInfoName), nullptr);
  EXPECT_EQ(m.Symbol(kMbpfInfoName), nullptr);
  // The path's module now is the other one; loading it again gives that one,
  // and the first stays what it was.
  Module again = Module::Load(dir.file("m.so"));
  ASSERT_TRUE(again);
  EXPECT_NE(again.Symbol(kMbpfInfoName), nullptr);
  EXPECT_NE(m.Symbol(kMbpsInfoName), nullptr);
}

// Loads come and go; a module unloaded never stands in for a later one that
// happens to be opened under the same descriptor number.
TEST(ModuleLoad, EachLoadGetsItsOwnModule) {
  TempDir dir;
  Install(dir, "fake_source", "a");
  Install(dir, "fake_format", "b");
  for (int round = 0; round < 3; ++round) {
    {
      // Both handles of a.so are released at the end of this block before a.so is loaded again.
      Module a = Module::Load(dir.file("a.so"));
      Module alsoA = Module::Load(dir.file("a.so"));  // the same module, counted twice
      ASSERT_TRUE(a && alsoA);
    }
    Module keptA = Module::Load(dir.file("a.so"));
    ASSERT_TRUE(keptA);
    EXPECT_TRUE(ModuleIsLoaded(dir.file("a.so")));
    Module b = Module::Load(dir.file("b.so"));
    ASSERT_TRUE(b);
    // b must expose the format entry and not the source one, even when it reuses a descriptor
    // number freed earlier.
    EXPECT_NE(b.Symbol(kMbpfInfoName), nullptr) << round;
    EXPECT_EQ(b.Symbol(kMbpsInfoName), nullptr) << round;
  }
  // Each round's b is destroyed at the end of its iteration, so b.so is no longer loaded.
  EXPECT_FALSE(ModuleIsLoaded(dir.file("b.so")));
}

// Every module we build exports exactly its entry points.
TEST(PluginExports, EachModuleListsExactlyItsEntryPoints) {
  const std::set<std::string> entries = {"_MbpsInfo", "_MbpsHandle", "_MbpfInfo", "_MbpfHandle"};
  int checked = 0;
  // Both the program's build folder and the fakes' folder are scanned.
  for (const std::string& folder : {std::string(MB_BIN_DIR) + "/", kFakes}) {
    for (const std::string& so : ListPlainFiles(folder, ".so")) {
      // fake_neither and the program's own modules are skipped.
      if (so == "fake_neither.so" || IsProgramModule(so)) continue;
      // nm -D --defined-only lists the defined dynamic symbols, and awk prints the third field,
      // the symbol name.
      std::string cmd = "nm -D --defined-only '" + folder + so + "' | awk '{print $3}'";
      FILE* p = popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::set<std::string> syms;
      char line[512];
      while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        if (!s.empty()) syms.insert(s);
      }
      pclose(p);
      EXPECT_FALSE(syms.empty()) << so;
      for (const std::string& s : syms) EXPECT_TRUE(entries.count(s)) << so << " exports " << s;
      ++checked;
    }
  }
  // Proves that at least one module was checked, so an empty folder cannot pass.
  EXPECT_GT(checked, 0);
}

}  // namespace
