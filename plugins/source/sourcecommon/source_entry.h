// The info entry and the command dispatcher shared by every source plug-in.
//
// A plug-in module defines its two exports with MB_SOURCE_INFO and
// MB_SOURCE_HANDLE and forwards them to SourceInfoEntry and SourceHandleEntry.
// The plug-in object is made inside the info entry (never by a static
// constructor: the host loads modules it may unload again) and belongs to the
// module: it lives until the module is unloaded or the process ends.
#ifndef MIRABAR_PLUGINS_SOURCE_SOURCECOMMON_SOURCE_ENTRY_H
#define MIRABAR_PLUGINS_SOURCE_SOURCECOMMON_SOURCE_ENTRY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"

namespace sourcecommon {

// What a source tells the host about itself.
struct SourceSpec {
  std::string name;
  std::vector<std::string> platforms;
  std::vector<std::uint8_t> timeFrames;
  bool hasSettings = true;
  bool canListTickers = false;
};

// The commands of a source. Results are owning types; the dispatcher hands
// them to the host, which releases them as the contract says. Every method
// may throw: the dispatcher turns that into a null result. What a source may
// leave out answers as the contract's "nothing": no info text (the host keeps
// the previous one), no settings dialog, no ticker list.
class SourcePlugin {
 public:
  virtual ~SourcePlugin() = default;
  virtual const SourceSpec& Spec() const = 0;
  // Reads the settings and sets up what the commands share; 1 = accepted.
  [[nodiscard]] virtual int Load() { return 1; }
  [[nodiscard]] virtual BarSeriesPtr GetBars(const TSourceRequest& req) = 0;
  virtual CStringPtr TickerInfo(const TSourceRequest&) { return nullptr; }
  virtual void Settings() {}
  virtual TickerListPtr ListTickers(const char* /*platform*/) { return nullptr; }
};

// Fills the info record with copies that are never released. False when
// memory runs out (the record is then left as it was).
[[nodiscard]] bool FillSourceInfo(TSourceInfo* info, const SourceSpec& spec);

// Codes 1 to 4 go to the plug-in, anything else gives 0. A null plug-in (no
// info call yet) or a null request gives 0; no exception leaves.
void* DispatchSourceCommand(SourcePlugin* plugin, int cmd, void* arg) noexcept;

// The module's one plug-in: made by make() at the first info call, loaded,
// and described in info. Later info calls describe the same object again.
using SourceFactory = std::unique_ptr<SourcePlugin> (*)();
int SourceInfoEntry(TSourceInfo* info, SourceFactory make) noexcept;
void* SourceHandleEntry(int cmd, void* arg) noexcept;

}  // namespace sourcecommon

#endif
