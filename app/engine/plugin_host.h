// The host's tables of bound plug-ins and the one way to call them.
//
// Binding runs once, on the UI thread, before any worker exists; afterwards the
// tables are read-only and every thread reads them without a lock. A table
// index is a plug-in's identity for the run: lists store it in one byte, with
// 255 for "not loaded", so a table never holds more than 254 entries.
#ifndef MIRABAR_APP_ENGINE_PLUGIN_HOST_H
#define MIRABAR_APP_ENGINE_PLUGIN_HOST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin_api/mbapi_helpers.h"

inline constexpr int MaxPlugins = 254;

// The program's own modules in its folder (mb_calc.so, loaded only when a
// spreadsheet edit starts) are not plug-ins: binding never loads them.
bool IsProgramModule(const std::string& fileName);

class PluginHost {
 public:
  // Shows the current step of binding ("init plugins: " + file name); may be empty.
  using StatusFn = std::function<void(const std::string&)>;
  // Called after a format plug-in is stored, with its index and module path.
  using FormatBoundFn = std::function<void(int index, const std::string& modulePath)>;

  // Binds every source plug-in among the "*.so" plain files of folder (which
  // ends with "/"), in byte order of the names, up to MaxPlugins.
  void LoadSourcePlugins(const std::string& folder, const StatusFn& status = {});
  // The second pass over the same files, for format plug-ins.
  void LoadFormatPlugins(const std::string& folder, const StatusFn& status = {},
                         const FormatBoundFn& bound = {});

  int SourceCount() const { return static_cast<int>(sources_.size()); }
  int FormatCount() const { return static_cast<int>(formats_.size()); }
  const TSourceInfo* SourceInfo(int i) const;
  const TFormatInfo* FormatInfo(int i) const;
  const std::string& SourceModule(int i) const { return sources_.at(i).module; }
  const std::string& FormatModule(int i) const { return formats_.at(i).module; }

  // Index by display name, compared without regard to case (Latin and
  // Cyrillic); the first bound wins; 255 when none.
  std::uint8_t FindSource(const std::string& name) const;
  std::uint8_t FindFormat(const std::string& name) const;
  // Index among the platforms of a source; 255 when the source is 255 or the
  // platform is not found.
  std::uint8_t FindPlatform(std::uint8_t source, const std::string& platform) const;

  // A command of a bound plug-in inside a catch-all: an exception that leaves
  // the plug-in, or an index that names no plug-in, gives null.
  void* CallSource(int index, int cmd, void* arg) const noexcept;
  void* CallFormat(int index, int cmd, void* arg) const noexcept;

  // Puts in-process entries into the tables, for tests that need no module files.
  int BindSourceForTest(TMbpsInfo info, TMbpsHandle handle);
  int BindFormatForTest(TMbpfInfo info, TMbpfHandle handle);

 private:
  // The host allocated the records; it releases them when it goes, at the
  // end of the program, and never what the plug-ins hung on them.
  struct SourceEntry {
    std::unique_ptr<TSourceInfo, FreeDeleter> info;
    TMbpsHandle handle;
    std::string module;
  };
  struct FormatEntry {
    std::unique_ptr<TFormatInfo, FreeDeleter> info;
    TMbpfHandle handle;
    std::string module;
  };
  std::vector<SourceEntry> sources_;
  std::vector<FormatEntry> formats_;
};

#endif
