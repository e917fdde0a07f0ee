// A plug-in for the host's tests, built several times with other defines:
//   FAKE_SOURCE / FAKE_FORMAT  the kinds it serves (both for a module of both kinds)
//   FAKE_REFUSE                its info entries return 0
//   FAKE_NO_HANDLE             it exports the info entries only
//   FAKE_THROW_INFO / FAKE_THROW_HANDLE  its entries throw
//   FAKE_SETTINGS              the source has settings; scSettings is logged
// Every info call appends the module's file stem to "fake.log" beside it; a
// "<stem>.name" file beside it gives the display name.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "plugin_api/mbapi_helpers.h"

namespace {

// The host loads a module through its open descriptor ("/proc/self/fd/N"),
// which leads to the file for as long as the module is loaded.
std::string ModulePath() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&ModulePath), &info);
  if (!info.dli_fname) return "";
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

std::string Folder() {
  std::string p = ModulePath();
  return p.substr(0, p.rfind('/') + 1);
}

std::string Stem() {
  std::string p = ModulePath();
  std::string name = p.substr(p.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

void Log(const std::string& line) {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::ofstream(Folder() + "fake.log", std::ios::app) << line << "\n";
}

void LogInfoCall() { Log(Stem()); }

std::string DisplayName(const char* fallback) {
  std::ifstream in(Folder() + Stem() + ".name");
  std::string name;
  if (in && std::getline(in, name) && !name.empty()) return name;
  return fallback;
}

// Kept for the life of the module: the host never frees what an info record points to.
std::string g_sourceName, g_formatName;
char g_history[] = "History";
char g_second[] = "Second";
char* g_platforms[] = {g_history, g_second};
std::uint8_t g_timeFrames[] = {tfDay, tfMin1, 42};
char g_mask[] = "*.fake";

// What every info call does first: it is logged, then throws, refuses (false)
// or goes on (true) as the module was built.
bool InfoGoesOn() {
  LogInfoCall();
#ifdef FAKE_THROW_INFO
  throw std::runtime_error("info");
#endif
#ifdef FAKE_REFUSE
  return false;
#endif
  return true;
}

[[maybe_unused]] int FillSource(TSourceInfo* info) {
  if (!InfoGoesOn()) return 0;
  g_sourceName = DisplayName("FakeSource");
  info->Kind = kSourceKind;
  info->Name = g_sourceName.data();
  info->PlatformCount = 2;
  info->Platforms = g_platforms;
  info->TimeFrameCount = 3;
  info->TimeFrames = g_timeFrames;
#ifdef FAKE_SETTINGS
  info->HasSettings = 1;
#endif
  return 1;
}

[[maybe_unused]] int FillFormat(TFormatInfo* info) {
  if (!InfoGoesOn()) return 0;
  g_formatName = DisplayName("FakeFormat");
  info->Kind = kFormatKind;
  info->Name = g_formatName.data();
  info->FileMask = g_mask;
  return 1;
}

[[maybe_unused]] void* HandleSource(int cmd, void* arg) {
#ifdef FAKE_THROW_HANDLE
  throw std::runtime_error("handle");
#endif
  auto* req = static_cast<TSourceRequest*>(arg);
  switch (cmd) {
    case scTickerInfo:
      return MallocString(std::string("info ") + req->Ticker);
    case scSettings:
      Log(Stem() + " scSettings" + (arg ? " with argument" : ""));
      return nullptr;
    case scGetBars: {
      TBarSeries* s = NewBarSeries(2);
      s->Date[0] = 39873;
      s->Date[1] = 39874;
      s->Close[0] = 1;
      s->Close[1] = 2;
      return s;
    }
    default:
      return nullptr;
  }
}

[[maybe_unused]] void* HandleFormat(int cmd, void* arg) {
#ifdef FAKE_THROW_HANDLE
  throw std::runtime_error("handle");
#endif
  if (cmd == fcListTickers) return NewTickerList({std::string(static_cast<char*>(arg)), "B"});
  if (cmd == fcDelete) {
    auto* req = static_cast<TFormatRequest*>(arg);
    Log(Stem() + " fcDelete " + std::string(FixedText(req->Dir)) + " " + std::string(FixedText(req->Ticker)));
  }
  return nullptr;
}

}  // namespace

// The entries are declared by hand (not with the noexcept macros) so that the
// throwing variants really let an exception leave the module.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#ifdef FAKE_SOURCE
FAKE_EXPORT int FakeSourceInfo(TSourceInfo* info) __asm__("_MbpsInfo");
int FakeSourceInfo(TSourceInfo* info) { return FillSource(info); }
#ifndef FAKE_NO_HANDLE
FAKE_EXPORT void* FakeSourceHandle(int cmd, void* arg) __asm__("_MbpsHandle");
void* FakeSourceHandle(int cmd, void* arg) { return HandleSource(cmd, arg); }
#endif
#endif
#ifdef FAKE_FORMAT
FAKE_EXPORT int FakeFormatInfo(TFormatInfo* info) __asm__("_MbpfInfo");
int FakeFormatInfo(TFormatInfo* info) { return FillFormat(info); }
#ifndef FAKE_NO_HANDLE
FAKE_EXPORT void* FakeFormatHandle(int cmd, void* arg) __asm__("_MbpfHandle");
void* FakeFormatHandle(int cmd, void* arg) { return HandleFormat(cmd, arg); }
#endif
#endif
