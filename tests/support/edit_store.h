// In-process format plug-ins for the data editor's tests, bound with
// PluginHost::BindFormatForTest: "EditStore" (mask "*.bars") keeps whole
// series per folder and ticker and hands out a "file" for fcOpenFile;
// "EditPlain" (mask "*.plain") is a second, empty one. Both record every
// call, in order.
#ifndef MIRABAR_TESTS_SUPPORT_EDIT_STORE_H
#define MIRABAR_TESTS_SUPPORT_EDIT_STORE_H

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugin_api/mbapi.h"
#include "plugins/source/sourcecommon/bars.h"

class PluginHost;

// One bar, every field, as the sources hold them; a stored series is a vector
// of them.
using EditBar = sourcecommon::Bar;
using EditBars = std::vector<sourcecommon::Bar>;
// Beside Bar, so that comparisons of whole vectors find it.
namespace sourcecommon {
bool operator==(const Bar& a, const Bar& b);
}  // namespace sourcecommon

struct EditCall {
  std::string plugin;  // "EditStore" or "EditPlain"
  int cmd = 0;
  std::string dir, ticker;  // format requests; fcOpenFile: the path in dir
  bool dataSet = false;     // fcInfo: Data was not null when it came in
  int count = -1;           // fcWrite, fcSaveFile: bars handed in
};

struct EditStoreState {
  std::mutex m;
  std::map<std::string, EditBars> stored;  // "dir|ticker"
  EditBars file;                           // what fcOpenFile hands out (none when empty)
  EditBars saved;                          // what fcSaveFile got last
  bool lastValues = true;                  // fcInfo gives a last-values block
  // fcWrite and fcSaveFile keep nothing, as on a full disk.
  bool refuseWrites = false;
  // The path of the last fcOpenFile; fcSaveFile replaces that file on disk
  // (when its folder exists) with a new version.
  std::string openedPath;
  // Runs at every fcRead, on the stored bars of its ticker, before they are
  // read: another writer's change at that moment.
  std::function<void(EditBars&)> onRead;
  std::vector<EditCall> calls;

  void Reset();
  std::vector<EditCall> Calls();
  std::vector<int> Commands();  // the codes of the calls, in order
  EditBars Stored(const std::string& dir, const std::string& ticker);
  void Store(const std::string& dir, const std::string& ticker, const EditBars& bars);
};

EditStoreState& TheEditStore();

struct EditStoreIndexes {
  int store = -1, plain = -1;
};
// Binds both once per program (later calls give the same indexes).
EditStoreIndexes BindEditStores(PluginHost& host);

// The bars of a series, and a series (new'd as a plug-in hands it out) of bars.
EditBars BarsOf(const TBarSeries& s);
TBarSeries* SeriesOf(const EditBars& bars);
// n bars dated from day first, one a day; open = close = high = low = price
// + k, volume = 100 + k, open interest = 7.
EditBars DailyEditBars(TDateTime first, int n, float price);

#endif
