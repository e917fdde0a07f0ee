// Named points inside the stores' write paths where a test can stop the
// process, so that every moment a command can be killed at is reached in turn.
#ifndef MIRABAR_BASE_STEP_HOOK_H
#define MIRABAR_BASE_STEP_HOOK_H

// Called before each step that changes a file (staging, renaming, writing in
// place, truncating, deleting), with the step's name. Null in use.
using StepHook = void (*)(const char* step);
void SetStepHook(StepHook hook) noexcept;
void Step(const char* name) noexcept;

#endif
