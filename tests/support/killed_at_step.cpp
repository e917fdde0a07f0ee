#include "killed_at_step.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "step_hook.h"

namespace {

int g_killAt = 0, g_steps = 0;
void KillAtStep(const char*) {
  if (++g_steps == g_killAt) raise(SIGKILL);
}

}  // namespace

bool KilledAt(int n, const std::function<bool()>& run) {
  const pid_t pid = fork();
  if (pid == 0) {
    g_killAt = n;
    g_steps = 0;
    SetStepHook(KillAtStep);
    _exit(run() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
