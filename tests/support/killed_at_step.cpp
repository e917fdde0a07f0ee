/*
 * Forks child processes that run store commands and kills them, either at a counted step through
 * the step hook or after a random delay. KilledLeaving tries KilledAt with n = 1, 2, ... from a
 * restored start each time. KillAtRandomMoments syncs on a pipe so that each delay counts from the
 * moment the child begins its run. SaidLines picks the stores' own lines out of captured stderr.
 */
#include "tests/support/killed_at_step.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

#include "base/step_hook.h"

namespace {

// Set only in the child after fork, so the parent's counters never change.
int g_killAt = 0, g_steps = 0;
void KillAtStep(const char*) {
  // The n-th step dies before doing its work; n 1 kills at the very first step.
  if (++g_steps == g_killAt) raise(SIGKILL);
}

}  // namespace

bool KilledAt(int n, const std::function<bool()>& run) {
  const pid_t pid = fork();
  if (pid == 0) {
    g_killAt = n;
    g_steps = 0;
    SetStepHook(KillAtStep);
    // A run that ends before reaching step n exits normally, so the parent sees no SIGKILL and
    // returns false.
    _exit(run() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

int KillTrials() {
  const char* v = std::getenv("MB_KILL_TRIALS");
  const int n = v ? std::atoi(v) : 0;
  // An unset, zero, negative or non-numeric value gives 20.
  return n > 0 ? n : 20;
}

int KillAtRandomMoments(int trials, std::chrono::microseconds span, std::uint32_t seed,
                        const std::function<void()>& prepare, const std::function<void()>& run,
                        const std::function<KillFell(int trial)>& check) {
  std::mt19937 rng(seed);
  int inside = 0;
  // At least trials rounds, and while none has fallen inside, up to five times as many: 20 allows
  // at most 100.
  for (int trial = 0; trial < trials || (inside == 0 && trial < 5 * trials); ++trial) {
    prepare();
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      const char c = 'r';
      // The byte tells the parent the child is about to run, so the delay is measured from there.
      if (write(ready[1], &c, 1) != 1) _exit(2);
      run();
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    const bool began = read(ready[0], &c, 1) == 1;  // the child is at its first command
    close(ready[0]);
    // The moment to kill at, anywhere in the run.
    if (began)
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, static_cast<long>(span.count()))(rng)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // A child that never signaled is reaped first, then ends the whole series with -1.
    if (!began) return -1;
    const KillFell fell = check(trial);
    if (fell == KillFell::kNowhere) return -1;
    if (fell == KillFell::kInside) ++inside;
  }
  return inside;
}

bool KilledLeaving(const std::function<void()>& restore, const std::function<bool()>& run,
                   const std::function<bool()>& left) {
  for (int n = 1;; ++n) {
    restore();
    if (!KilledAt(n, run)) return false;
    if (left()) return true;
  }
}

std::vector<std::string> SaidLines(const std::string& captured) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < captured.size()) {
    std::size_t end = captured.find('\n', at);
    if (end == std::string::npos) end = captured.size();
    // Only lines beginning "mb: " are kept; a last line without a newline still counts.
    if (captured.compare(at, 4, "mb: ") == 0) lines.push_back(captured.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}
