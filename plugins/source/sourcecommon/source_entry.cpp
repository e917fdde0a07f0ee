#include "plugins/source/sourcecommon/source_entry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plugin_api/mbapi_helpers.h"

namespace sourcecommon {

namespace {

// Per module: the static library is linked into each plug-in with hidden
// symbols, so every module has its own.
std::mutex g_infoMu;
std::atomic<SourcePlugin*> g_plugin{nullptr};

// What the info record points to lives as long as the module. The record is
// packed, so its pointers sit unaligned where a leak checker cannot follow
// them; an aligned copy here keeps the blocks visibly reachable.
struct InfoBlocks {
  char* name;
  char** platforms;
  std::uint8_t* frames;
};
InfoBlocks g_infoBlocks{};
// The record as the first info call filled it.
TSourceInfo g_info{};

// The module owns its plug-in: it is destroyed when the module is unloaded
// or the process ends, so a module loaded afresh (a test's fresh start)
// makes a fresh plug-in. The host never unloads a module whose info entry
// ran, so for it the plug-in lives until the process ends.
struct PluginOwner {
  std::unique_ptr<SourcePlugin> plugin;
  ~PluginOwner() { g_plugin.store(nullptr); }  // no dispatch reaches a dying plug-in
};
PluginOwner g_owner;

char** CopyNames(const std::vector<std::string>& names) {
  auto** arr = static_cast<char**>(std::calloc(names.size() ? names.size() : 1, sizeof(char*)));
  if (!arr) return nullptr;
  for (std::size_t i = 0; i < names.size(); ++i) {
    arr[i] = MallocString(names[i]);
    if (!arr[i]) {
      for (std::size_t k = 0; k < i; ++k) std::free(arr[k]);
      std::free(arr);
      return nullptr;
    }
  }
  return arr;
}

}  // namespace

bool FillSourceInfo(TSourceInfo* info, const SourceSpec& spec) {
  if (!info || spec.platforms.size() > 255 || spec.timeFrames.size() > 255) return false;
  char* name = MallocString(spec.name);
  char** platforms = CopyNames(spec.platforms);
  auto* frames = static_cast<std::uint8_t*>(std::malloc(spec.timeFrames.size() + 1));
  if (!name || !platforms || !frames) {
    std::free(name);
    if (platforms)
      for (std::size_t i = 0; i < spec.platforms.size(); ++i) std::free(platforms[i]);
    std::free(platforms);
    std::free(frames);
    return false;
  }
  if (!spec.timeFrames.empty()) std::memcpy(frames, spec.timeFrames.data(), spec.timeFrames.size());
  g_infoBlocks = {name, platforms, frames};
  info->Kind = kSourceKind;
  info->Name = name;
  info->PlatformCount = static_cast<std::uint8_t>(spec.platforms.size());
  info->Platforms = platforms;
  info->TimeFrameCount = static_cast<std::uint8_t>(spec.timeFrames.size());
  info->TimeFrames = frames;
  info->HasSettings = spec.hasSettings ? 1 : 0;
  info->CanListTickers = spec.canListTickers ? 1 : 0;
  return true;
}

void* DispatchSourceCommand(SourcePlugin* plugin, int cmd, void* arg) noexcept {
  if (!plugin) return nullptr;
  try {
    switch (cmd) {
      case scTickerInfo:
        return arg ? plugin->TickerInfo(*static_cast<const TSourceRequest*>(arg)).release() : nullptr;
      case scGetBars:
        return arg ? plugin->GetBars(*static_cast<const TSourceRequest*>(arg)).release() : nullptr;
      case scSettings:
        plugin->Settings();
        return nullptr;
      case scTickerList:
        return arg ? plugin->ListTickers(static_cast<const char*>(arg)).release() : nullptr;
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

int SourceInfoEntry(TSourceInfo* info, SourceFactory make) noexcept {
  if (!info) return 0;
  try {
    std::lock_guard<std::mutex> lock(g_infoMu);
    if (!g_plugin.load()) {
      std::unique_ptr<SourcePlugin> made = make();
      if (!made || made->Load() == 0) return 0;
      TSourceInfo filled{};
      if (!FillSourceInfo(&filled, made->Spec())) return 0;
      g_info = filled;
      g_owner.plugin = std::move(made);
      g_plugin.store(g_owner.plugin.get());
    }
    // Later calls describe the same plug-in from the same blocks.
    *info = g_info;
    return 1;
  } catch (...) {
    return 0;
  }
}

void* SourceHandleEntry(int cmd, void* arg) noexcept {
  return DispatchSourceCommand(g_plugin.load(), cmd, arg);
}

}  // namespace sourcecommon
