// In-process plug-ins whose answers a test scripts, for the update engine:
// a source and a format bound with PluginHost::Bind*ForTest, sharing one
// script. Every call is counted; scGetBars can be held on a latch.
#ifndef MIRABAR_TESTS_SUPPORT_SCRIPTED_PLUGINS_H
#define MIRABAR_TESTS_SUPPORT_SCRIPTED_PLUGINS_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/worker.h"
#include "plugin_api/mbapi.h"

class PluginHost;

struct ScriptedCall {
  int cmd;
  std::string ticker;
  TDateTime from = 0;
  std::thread::id thread = std::this_thread::get_id();  // the caller's
};

struct Script {
  std::mutex m;
  std::condition_variable cv;
  // The format: the last stored date per ticker (0 or missing: nothing stored).
  std::map<std::string, TDateTime> stored;
  // The source: bars answered per ticker; no entry means no answer.
  std::map<std::string, std::vector<TDateTime>> answers;
  std::vector<ScriptedCall> calls;
  int inGetBars = 0, maxInGetBars = 0;
  bool holdGetBars = false;  // scGetBars waits while set
  int heldGetBars = 0;       // how many wait now
  std::chrono::milliseconds getBarsDelay{0};

  void Release();
  int Count(int cmd);
  std::vector<ScriptedCall> CallsOf(int cmd);
  void Reset();
};

Script& TheScript();
// Binds the scripted source ("ScriptSource", platform "History") and format
// ("ScriptFormat") into host; returns false when the tables are full.
bool BindScriptedPlugins(PluginHost& host);

// A sleeper that records every pause and returns at once, or waits for a
// release while held (a stop request cuts it short like the real one).
class FakeSleeper : public Sleeper {
 public:
  bool sleepFor(std::chrono::milliseconds d, const std::function<bool()>& cancelled) override;
  void wake() override;
  void Hold(bool on);
  int Pauses();
  int Waiting();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool hold_ = false;
  int pauses_ = 0, waiting_ = 0;
};

#endif
