// Killing a store command before its n-th file-changing step, in a child
// process, so that a test reaches every moment a command can be killed at.
#ifndef MIRABAR_TESTS_SUPPORT_KILLED_AT_STEP_H
#define MIRABAR_TESTS_SUPPORT_KILLED_AT_STEP_H

#include <functional>

// Runs run() in a child killed before its n-th step; false when the command
// ran to its end without reaching it.
bool KilledAt(int n, const std::function<bool()>& run);

#endif
