/*
 * Keeps one process-wide hook atomically; Step calls it only while one is set.
 */
#include "base/step_hook.h"

#include <atomic>

namespace {
std::atomic<StepHook> g_stepHook{nullptr};
}  // namespace

void SetStepHook(StepHook hook) noexcept { g_stepHook.store(hook); }

void Step(const char* name) noexcept {
  if (StepHook hook = g_stepHook.load()) hook(name);
}
