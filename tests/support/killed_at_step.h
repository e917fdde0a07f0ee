// Killing a store command before its n-th file-changing step, in a child
// process, so that a test reaches every moment a command can be killed at.
#ifndef MIRABAR_TESTS_SUPPORT_KILLED_AT_STEP_H
#define MIRABAR_TESTS_SUPPORT_KILLED_AT_STEP_H

#include <functional>
#include <string>

// Runs run() in a child killed before its n-th step; false when the command
// ran to its end without reaching it.
bool KilledAt(int n, const std::function<bool()>& run);

// A scenario's name as a test name: blanks become underscores.
inline std::string ScenarioTestName(std::string name) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

#endif
