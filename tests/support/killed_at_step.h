// Killing a store command before its n-th file-changing step, in a child
// process, so that a test reaches every moment a command can be killed at;
// and killing a run of commands at random moments.
#ifndef MIRABAR_TESTS_SUPPORT_KILLED_AT_STEP_H
#define MIRABAR_TESTS_SUPPORT_KILLED_AT_STEP_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs run() in a child killed before its n-th step; false when the command
// ran to its end without reaching it.
bool KilledAt(int n, const std::function<bool()>& run);

// Kills run() before one step after another, each time from the start that
// restore() makes, until left() finds what the test wants a kill to leave (a
// record of a change in place); false when the command ends before that.
bool KilledLeaving(const std::function<void()>& restore, const std::function<bool()>& run,
                   const std::function<bool()>& left);

// The lines the stores said on stderr ("mb: ..."), of text captured there.
std::vector<std::string> SaidLines(const std::string& captured);

// A scenario's name as a test name: blanks become underscores.
inline std::string ScenarioTestName(std::string name) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// The number of random kills a suite makes: MB_KILL_TRIALS when set
// (`make test-kill`), else 20.
int KillTrials();

// What a check after a random kill found.
enum class KillFell { kNowhere, kOutside, kInside };

// Kills run() in child processes at random moments: prepare() sets the
// start before each, the child is killed at a moment up to span after it
// began its run, and check() says where the kill fell: inside the run (the
// folder in a state between its first and last), outside, or in no state the
// run passes (which ends the trials). trials kills, and while none has fallen
// inside, up to five times as many (a busy machine stretches the child's
// run). The number of kills inside, or -1 when one fell nowhere.
int KillAtRandomMoments(int trials, std::chrono::microseconds span, std::uint32_t seed,
                        const std::function<void()>& prepare, const std::function<void()>& run,
                        const std::function<KillFell(int trial)>& check);

// A run of commands on a folder killed at random moments. prepare() makes the
// start; a run nobody stops gives every state the folder passes (stateOf()
// at the start and after each command, every command succeeding); then
// KillTrials() kills fall within 1.2 times that run's length, and each folder
// a kill leaves must be in one of those states. The number of kills that fell
// inside the run, or -1 after a failure (which is recorded).
using FolderCommand = std::function<bool(const std::string& dir)>;
template <class State>
int KillRunAtRandomMoments(const std::string& dir, const std::vector<FolderCommand>& run, std::uint32_t seed,
                           const std::function<void()>& prepare, const std::function<State()>& stateOf) {
  prepare();
  std::vector<State> states{stateOf()};
  const auto began = std::chrono::steady_clock::now();
  for (const FolderCommand& command : run) {
    if (!command(dir)) {
      ADD_FAILURE() << "command " << states.size() << " of the run failed";
      return -1;
    }
    states.push_back(stateOf());
  }
  const auto took = std::chrono::steady_clock::now() - began;
  const auto span = std::max<std::chrono::microseconds>(
      std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::microseconds>(took) * 6 / 5);
  return KillAtRandomMoments(
      KillTrials(), span, seed, prepare,
      [&] {
        for (const FolderCommand& command : run) command(dir);
      },
      [&](int trial) {
        const auto at = std::find(states.begin(), states.end(), stateOf());
        if (at == states.end()) {
          ADD_FAILURE() << "trial " << trial << ": a state no command leaves";
          return KillFell::kNowhere;
        }
        const std::size_t state = static_cast<std::size_t>(at - states.begin());
        return state > 0 && state + 1 < states.size() ? KillFell::kInside : KillFell::kOutside;
      });
}

#endif
