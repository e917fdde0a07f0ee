#include "app/engine/plugin_host.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

#include "app/engine/program_paths.h"
#include "base/encoding.h"
#include "base/module.h"

namespace {

// An accepted record that lacks what the lookups and dialogs read counts as a refusal.
bool SourceInfoUsable(const TSourceInfo* i) {
  return i->Name && (i->PlatformCount == 0 || i->Platforms) && (i->TimeFrameCount == 0 || i->TimeFrames);
}
bool FormatInfoUsable(const TFormatInfo* i) { return i->Name != nullptr; }

template <typename Info, typename InfoFn>
bool CallInfo(InfoFn fn, Info* info) noexcept {
  try {
    return fn(info) != 0;
  } catch (...) {
    return false;
  }
}

// One binding pass: the steps are the same for both kinds, only the entry
// names, the record and the table differ.
template <typename Info, typename InfoFn, typename HandleFn, typename Store>
void Bind(const std::string& folder, const char* infoName, const char* handleName,
          bool (*usable)(const Info*), std::size_t already, const PluginHost::StatusFn& status, Store store) {
  for (const std::string& name : ListPlainFiles(folder, ".so")) {
    if (already >= static_cast<std::size_t>(MaxPlugins)) return;
    if (IsProgramModule(name)) continue;
    const std::string path = folder + name;
    // Code that anyone else may replace is never run: Load refuses a module
    // that others (the group included) can write, that sits in a folder they
    // can write, or that belongs to another user than us or root.
    std::string error;
    Module module = Module::Load(path, &error);
    if (!module) {
      std::fprintf(stderr, "mb: %s; not loaded\n", error.c_str());
      continue;
    }
    auto infoFn = reinterpret_cast<InfoFn>(module.Symbol(infoName));
    if (!infoFn) continue;  // not of this kind: unloaded as the Module leaves scope
    if (status) status("init plugins: " + name);
    auto* info = static_cast<Info*>(std::calloc(1, sizeof(Info)));
    if (!info) continue;
    const bool accepted = CallInfo(infoFn, info) && usable(info);
    auto handleFn = accepted ? reinterpret_cast<HandleFn>(module.Symbol(handleName)) : nullptr;
    // Code of the module has run: it stays loaded whatever the outcome, since
    // what its info entry set up may point into it.
    module.Keep();
    if (!handleFn) {
      std::free(info);
      continue;
    }
    store(info, handleFn, path);
    ++already;
  }
}

}  // namespace

bool IsProgramModule(const std::string& fileName) { return fileName == "mb_calc.so"; }

void PluginHost::LoadSourcePlugins(const std::string& folder, const StatusFn& status) {
  Bind<TSourceInfo, TMbpsInfo, TMbpsHandle>(
      folder, kMbpsInfoName, kMbpsHandleName, SourceInfoUsable, sources_.size(), status,
      [this](TSourceInfo* info, TMbpsHandle h, const std::string& path) {
        sources_.push_back({std::unique_ptr<TSourceInfo, FreeDeleter>(info), h, path});
      });
}

void PluginHost::LoadFormatPlugins(const std::string& folder, const StatusFn& status,
                                   const FormatBoundFn& bound) {
  Bind<TFormatInfo, TMbpfInfo, TMbpfHandle>(
      folder, kMbpfInfoName, kMbpfHandleName, FormatInfoUsable, formats_.size(), status,
      [this, &bound](TFormatInfo* info, TMbpfHandle h, const std::string& path) {
        formats_.push_back({std::unique_ptr<TFormatInfo, FreeDeleter>(info), h, path});
        if (bound) bound(FormatCount() - 1, path);
      });
}

const TSourceInfo* PluginHost::SourceInfo(int i) const {
  return i >= 0 && i < SourceCount() ? sources_[i].info.get() : nullptr;
}

const TFormatInfo* PluginHost::FormatInfo(int i) const {
  return i >= 0 && i < FormatCount() ? formats_[i].info.get() : nullptr;
}

namespace {

bool SameName(const char* a, const std::string& b) { return a && SameTextCi(a, b); }

// The first of count names equal to name, without regard to case; 255 when none.
template <typename NameAt>
std::uint8_t FirstNamed(int count, NameAt nameAt, const std::string& name) {
  for (int i = 0; i < count; ++i)
    if (SameName(nameAt(i), name)) return static_cast<std::uint8_t>(i);
  return kNoIndex;
}

// A handle call inside a catch-all: an exception that leaves the plug-in is no result.
template <typename Table>
void* Guarded(const Table& table, int index, int cmd, void* arg) noexcept {
  if (index < 0 || index >= static_cast<int>(table.size())) return nullptr;
  try {
    return table[index].handle(cmd, arg);
  } catch (...) {
    return nullptr;
  }
}

// Binds in-process entries the same way as a module's, for tests.
template <typename Info, typename InfoFn, typename HandleFn, typename Table>
int BindInProcess(InfoFn info, HandleFn handle, bool (*usable)(const Info*), Table& table) {
  auto* rec = static_cast<Info*>(std::calloc(1, sizeof(Info)));
  if (!rec || !CallInfo(info, rec) || !usable(rec)) {
    std::free(rec);
    return -1;
  }
  table.push_back({std::unique_ptr<Info, FreeDeleter>(rec), handle, std::string()});
  return static_cast<int>(table.size()) - 1;
}

}  // namespace

std::uint8_t PluginHost::FindSource(const std::string& name) const {
  return FirstNamed(
      SourceCount(), [this](int i) { return sources_[i].info->Name; }, name);
}

std::uint8_t PluginHost::FindFormat(const std::string& name) const {
  return FirstNamed(
      FormatCount(), [this](int i) { return formats_[i].info->Name; }, name);
}

std::uint8_t PluginHost::FindPlatform(std::uint8_t source, const std::string& platform) const {
  const TSourceInfo* info = SourceInfo(source);
  if (!info) return kNoIndex;
  char** names = info->Platforms;
  return FirstNamed(
      info->PlatformCount, [names](int i) { return names[i]; }, platform);
}

void* PluginHost::CallSource(int index, int cmd, void* arg) const noexcept {
  return Guarded(sources_, index, cmd, arg);
}

void* PluginHost::CallFormat(int index, int cmd, void* arg) const noexcept {
  return Guarded(formats_, index, cmd, arg);
}

int PluginHost::BindSourceForTest(TMbpsInfo info, TMbpsHandle handle) {
  return BindInProcess<TSourceInfo>(info, handle, SourceInfoUsable, sources_);
}

int PluginHost::BindFormatForTest(TMbpfInfo info, TMbpfHandle handle) {
  return BindInProcess<TFormatInfo>(info, handle, FormatInfoUsable, formats_);
}
