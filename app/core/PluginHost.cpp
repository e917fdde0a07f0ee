/*
 * Binds source and format plug-ins from the ".so" files of a folder and passes calls on to them.
 * Bind skips files that others could replace, loads each remaining one and calls its info entry
 * into a zero-filled record. It stores the plug-in only when the record is usable and the module
 * exports its handle entry. Once a module's code has run it stays loaded, even when refused.
 * Lookups by name ignore letter case and give kNoIndex when nothing matches. The call wrappers
 * range-check the index and turn an exception from the plug-in into a null result.
 */
#include "PluginHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <cstdlib>

#include "module.h"

namespace {

// Code that anyone else may replace is never run: a module file writable by
// others, or owned by another user than us or root, is skipped.
bool SafeToLoad(const std::string& path) {
  struct stat st {};
  // A file that cannot be stat'ed is refused.
  if (stat(path.c_str(), &st) != 0) return false;
  if (st.st_mode & S_IWOTH) return false;
  // The owner must be the real user id of this process, or root.
  return st.st_uid == getuid() || st.st_uid == 0;
}

// An accepted record that lacks what the lookups and dialogs read counts as a refusal.
bool SourceInfoUsable(const TSourceInfo* i) {
  // A zero count may come with a null array, but a nonzero count with a null array is refused,
  // since FindPlatform indexes Platforms up to PlatformCount.
  return i->Name && (i->PlatformCount == 0 || i->Platforms) &&
         (i->TimeFrameCount == 0 || i->TimeFrames);
}
bool FormatInfoUsable(const TFormatInfo* i) { return i->Name != nullptr; }

template <typename Info, typename InfoFn>
bool CallInfo(InfoFn fn, Info* info) noexcept {
  try {
    // An exception from the entry becomes a refusal rather than leaving this noexcept function.
    return fn(info) != 0;
  } catch (...) {
    return false;
  }
}

// One binding pass: the steps are the same for both kinds, only the entry
// names, the record and the table differ.
template <typename Info, typename InfoFn, typename HandleFn, typename Store>
void Bind(const std::string& folder, const char* infoName, const char* handleName,
          bool (*usable)(const Info*), std::size_t already, const PluginHost::StatusFn& status,
          Store store) {
  for (const std::string& name : ListPlainFiles(folder, ".so")) {
    // Counting starts from the table's current size, so several passes together stay within
    // MaxPlugins; once reached, the remaining files are not even opened.
    if (already >= static_cast<std::size_t>(MaxPlugins)) return;
    const std::string path = folder + name;
    if (!SafeToLoad(path)) {
      std::fprintf(stderr, "mb: %s is writable by others or not ours; not loaded\n", path.c_str());
      continue;
    }
    std::string error;
    Module module = Module::Load(path, &error);
    if (!module) {
      std::fprintf(stderr, "mb: %s\n", error.c_str());
      continue;
    }
    auto infoFn = reinterpret_cast<InfoFn>(module.Symbol(infoName));
    if (!infoFn) continue;  // not of this kind: unloaded as the Module leaves scope
    if (status) status("init plugins: " + name);
    // Zero-filled, so fields the plug-in leaves unset read as null or zero, which the usable
    // checks rely on.
    auto* info = static_cast<Info*>(std::calloc(1, sizeof(Info)));
    if (!info) continue;
    const bool accepted = CallInfo(infoFn, info) && usable(info);
    // The handle entry is looked up only for an accepted record.
    auto handleFn = accepted ? reinterpret_cast<HandleFn>(module.Symbol(handleName)) : nullptr;
    // Code of the module has run: it stays loaded whatever the outcome, since
    // what its info entry set up may point into it.
    module.Keep();
    if (!handleFn) {
      // The refused record is freed; the module stays loaded.
      std::free(info);
      continue;
    }
    // store takes ownership of info.
    store(info, handleFn, path);
    ++already;
  }
}

}  // namespace

PluginHost& Plugins() {
  // Created on first call and shared by every caller.
  static PluginHost host;
  return host;
}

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
        // bound gets the new format's index, the last in the table, so the caller can keep
        // per-format data at the same index.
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
bool SameName(const char* a, const std::string& b) {
  // A null name never matches; names are decoded from UTF-8 and compared without case, so "CSV"
  // matches "csv".
  return a && QString::compare(QString::fromUtf8(a), QString::fromStdString(b),
                               Qt::CaseInsensitive) == 0;
}
}  // namespace

std::uint8_t PluginHost::FindSource(const std::string& name) const {
  for (int i = 0; i < SourceCount(); ++i)
    if (SameName(sources_[i].info->Name, name)) return static_cast<std::uint8_t>(i);
  return kNoIndex;
}

std::uint8_t PluginHost::FindFormat(const std::string& name) const {
  for (int i = 0; i < FormatCount(); ++i)
    if (SameName(formats_[i].info->Name, name)) return static_cast<std::uint8_t>(i);
  return kNoIndex;
}

std::uint8_t PluginHost::FindPlatform(std::uint8_t source, const std::string& platform) const {
  const TSourceInfo* info = SourceInfo(source);
  // An unknown source index gives kNoIndex as well.
  if (!info) return kNoIndex;
  const int count = info->PlatformCount;
  char** names = info->Platforms;
  for (int i = 0; i < count; ++i)
    if (SameName(names[i], platform)) return static_cast<std::uint8_t>(i);
  return kNoIndex;
}

void* PluginHost::CallSource(int index, int cmd, void* arg) const noexcept {
  // A null result cannot tell a bad index or a thrown exception from a plug-in that answered null.
  if (index < 0 || index >= SourceCount()) return nullptr;
  try {
    return sources_[index].handle(cmd, arg);
  } catch (...) {
    return nullptr;
  }
}

void* PluginHost::CallFormat(int index, int cmd, void* arg) const noexcept {
  if (index < 0 || index >= FormatCount()) return nullptr;
  try {
    return formats_[index].handle(cmd, arg);
  } catch (...) {
    return nullptr;
  }
}

// Binds entries directly, without a file, a safety check or a module; the same record checks
// apply, the path stays empty and -1 means refused.
int PluginHost::BindSourceForTest(TMbpsInfo info, TMbpsHandle handle) {
  auto* rec = static_cast<TSourceInfo*>(std::calloc(1, sizeof(TSourceInfo)));
  if (!rec || !CallInfo(info, rec) || !SourceInfoUsable(rec)) {
    std::free(rec);
    return -1;
  }
  sources_.push_back({std::unique_ptr<TSourceInfo, FreeDeleter>(rec), handle, std::string()});
  return SourceCount() - 1;
}

int PluginHost::BindFormatForTest(TMbpfInfo info, TMbpfHandle handle) {
  auto* rec = static_cast<TFormatInfo*>(std::calloc(1, sizeof(TFormatInfo)));
  if (!rec || !CallInfo(info, rec) || !FormatInfoUsable(rec)) {
    std::free(rec);
    return -1;
  }
  formats_.push_back({std::unique_ptr<TFormatInfo, FreeDeleter>(rec), handle, std::string()});
  return FormatCount() - 1;
}
