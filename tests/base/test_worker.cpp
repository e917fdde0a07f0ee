#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdexcept>
#include <vector>

#include "base/worker.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 10s;

// Tickets handed from one thread to another: take() waits for one.
class Tickets {
 public:
  void give(int n = 1) {
    {
      std::lock_guard<std::mutex> lock(m_);
      count_ += n;
    }
    cv_.notify_all();
  }
  bool take() {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, kDeadline, [this] { return count_ > 0; })) return false;
    --count_;
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int count_ = 0;
};

class FnWorker : public RestableWorker {
 public:
  using Body = std::function<void(FnWorker&)>;
  explicit FnWorker(Body body = nullptr, std::shared_ptr<Sleeper> sleeper = nullptr)
      : RestableWorker(std::move(sleeper)), body_(std::move(body)) {}
  ~FnWorker() override { terminateAndJoin(); }

  using RestableWorker::pause;
  using RestableWorker::stopRequested;
  std::atomic<int> runs{0};
  std::atomic<int> starts{0};

 protected:
  void Run() override {
    ++runs;
    if (body_) body_(*this);
  }
  void onStarting() override { ++starts; }

 private:
  Body body_;
};

// Runs f on another thread; true when it returned within the deadline.
bool ReturnsInTime(const std::function<void()>& f) {
  auto done = std::async(std::launch::async, f);
  return done.wait_for(kDeadline) == std::future_status::ready;
}

TEST(RestableWorker, StartedWorkerIsRunningUntilItsRunEnds) {
  Tickets release;
  FnWorker w([&](FnWorker&) { release.take(); });
  EXPECT_TRUE(w.isResting());
  for (int i = 1; i <= 100; ++i) {
    ASSERT_TRUE(w.start());
    EXPECT_FALSE(w.isResting()) << "run " << i;
    EXPECT_FALSE(w.start()) << "a start while running is refused";
    release.give();
    ASSERT_TRUE(w.waitResting(kDeadline));
  }
  EXPECT_EQ(w.runs, 100);
  EXPECT_EQ(w.starts, 100);
}

TEST(RestableWorker, NoStartIsLostBetweenQuickRuns) {
  FnWorker w;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(w.start()) << i;
    ASSERT_TRUE(w.waitResting(kDeadline)) << i;
  }
  EXPECT_EQ(w.runs, 2000);
}

TEST(RestableWorker, StartsFromManyThreadsEachRunOnce) {
  FnWorker w;
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (w.start()) ++accepted;
      }
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(w.runs, accepted);
}

TEST(RestableWorker, OnRestedRunsRestingOnTheWorkerAndMayRestart) {
  FnWorker w;
  std::atomic<int> rested{0};
  std::atomic<bool> sawRunning{false};
  std::atomic<bool> onTestThread{false};
  const auto testThread = std::this_thread::get_id();
  w.setOnRested([&] {
    if (!w.isResting()) sawRunning = true;
    if (std::this_thread::get_id() == testThread) onTestThread = true;
    if (++rested < 50) w.start();
  });
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(WaitUntil([&] { return rested == 50; }));
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_EQ(w.runs, 50);
  EXPECT_FALSE(sawRunning);
  EXPECT_FALSE(onTestThread);
}

// A run claimed and handed to a lane, as the update sequencer hands them.
bool StartOn(RestableWorker& w, RunLane& lane) {
  if (!w.claim()) return false;
  lane.post([&w] { w.runClaimed(); });
  return true;
}

// Runs handed to a lane: one thread for them all, in order, with the same
// states as a start; each worker's own thread takes none of them.
TEST(RestableWorker, RunsOnALaneShareItsThreadInOrder) {
  std::mutex m;
  std::vector<std::pair<int, std::thread::id>> ran;
  Tickets release;
  auto body = [&](int id) {
    return [&, id](FnWorker&) {
      if (id == 0) release.take();
      std::lock_guard<std::mutex> lock(m);
      ran.emplace_back(id, std::this_thread::get_id());
    };
  };
  FnWorker a(body(0)), b(body(1)), c(body(2));
  RunLane lane;
  ASSERT_TRUE(StartOn(a, lane));
  ASSERT_TRUE(StartOn(b, lane));
  EXPECT_FALSE(a.start());  // running: neither kind of start is taken
  EXPECT_FALSE(StartOn(a, lane));
  EXPECT_FALSE(b.isResting());  // queued behind a: already running
  c.setOnRested([&] {           // the callback may start it again, once, on its own thread
    if (c.runs == 1) c.start();
  });
  ASSERT_TRUE(StartOn(c, lane));
  release.give();
  ASSERT_TRUE(WaitUntil([&] { return c.runs == 2; }));
  ASSERT_TRUE(a.waitResting(kDeadline) && b.waitResting(kDeadline) && c.waitResting(kDeadline));
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(ran.size(), 4u);
  EXPECT_EQ(ran[0].first, 0);
  EXPECT_EQ(ran[1].first, 1);
  EXPECT_EQ(ran[2].first, 2);
  EXPECT_EQ(ran[0].second, ran[1].second);
  EXPECT_EQ(ran[1].second, ran[2].second);
  EXPECT_NE(ran[3].second, ran[2].second);  // the restart ran on c's own thread
}

// The threads of this process, as the system counts them.
std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A program with a hundred lists runs them one after another on one lane: the
// workers that only ever run there hold no thread, and one started on its own
// makes its thread then.
TEST(RestableWorker, AThreadIsMadeOnlyForAWorkersOwnStart) {
  RunLane lane;
  const std::size_t before = ThreadCount();
  std::vector<std::unique_ptr<FnWorker>> workers;
  for (int i = 0; i < 100; ++i) workers.push_back(std::make_unique<FnWorker>());
  for (auto& w : workers) {
    ASSERT_TRUE(StartOn(*w, lane));
    ASSERT_TRUE(w->waitResting(kDeadline));
  }
  EXPECT_EQ(ThreadCount(), before);
  ASSERT_TRUE(workers[0]->start());
  ASSERT_TRUE(WaitUntil([&] { return workers[0]->runs == 2; }));
  EXPECT_EQ(ThreadCount(), before + 1);
  workers.clear();  // each is joined, the one with a thread too
  // A joined thread may be listed for a moment after the join.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == before; }));
}

// Ending a worker whose run is on a lane stops the run and waits until the
// lane has let go of it; ending a lane lets the runs handed to it finish.
TEST(RestableWorker, EndingAWorkerOrALaneWithARunInHand) {
  Tickets entered;
  std::atomic<bool> slept{true};
  RunLane lane;
  {
    FnWorker w([&](FnWorker& self) {
      entered.give();
      slept = self.pause(std::chrono::hours(1));
    });
    w.setOnRested([&] { w.terminateAndJoin(); });  // from the lane's thread: only marks it
    ASSERT_TRUE(StartOn(w, lane));
    ASSERT_TRUE(entered.take());
    EXPECT_TRUE(ReturnsInTime([&] { w.terminateAndJoin(); }));
    EXPECT_FALSE(slept);
  }  // destroyed here: a lane that still touched it would fail under the sanitizers
  std::atomic<int> finished{0};
  Tickets release;
  FnWorker held([&](FnWorker&) {
    release.take();
    ++finished;
  });
  FnWorker queued([&](FnWorker&) { ++finished; });
  EXPECT_TRUE(ReturnsInTime([&] {
    RunLane shortLived;
    StartOn(held, shortLived);
    StartOn(queued, shortLived);
    release.give();
  }));
  EXPECT_EQ(finished, 2);
  EXPECT_TRUE(held.isResting());
  EXPECT_TRUE(queued.isResting());
}

TEST(RestableWorker, StopCutsALongPauseShort) {
  Tickets entered;
  std::atomic<bool> slept{true};
  std::atomic<bool> sawStop{false};
  FnWorker w([&](FnWorker& self) {
    entered.give();
    slept = self.pause(std::chrono::hours(1));
    sawStop = self.stopRequested();
  });
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(entered.take());
  w.requestStop();
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_FALSE(slept);
  EXPECT_TRUE(sawStop);
}

TEST(RestableWorker, PauseWithoutStopRunsItsTime) {
  std::atomic<bool> slept{false};
  FnWorker w([&](FnWorker& self) { slept = self.pause(1ms); });
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_TRUE(slept);
}

TEST(RestableWorker, StopWhileRestingIsIgnoredAndStartClearsIt) {
  Tickets entered;
  Tickets release;
  std::vector<bool> seen;  // written by runs, read after waitResting
  FnWorker w([&](FnWorker& self) {
    entered.give();
    release.take();
    seen.push_back(self.stopRequested());
  });
  w.requestStop();  // resting: no effect
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(entered.take());
  w.requestStop();
  release.give();
  ASSERT_TRUE(w.waitResting(kDeadline));
  ASSERT_TRUE(w.start());  // the stop of the last run does not carry over
  release.give();
  ASSERT_TRUE(entered.take());
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(RestableWorker, ThrowingRunLeavesTheThreadAlive) {
  std::atomic<int> call{0};
  FnWorker w([&](FnWorker&) {
    switch (++call) {
      case 1:
        throw std::runtime_error("boom");
      case 2:
        throw 42;
      default:
        break;
    }
  });
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_EQ(w.lastRunError(), "boom");
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_EQ(w.lastRunError(), "unknown exception");
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_EQ(w.lastRunError(), "");
  EXPECT_EQ(w.runs, 3);
}

TEST(RestableWorker, TerminateOfARestingWorkerReturnsAndIsFinal) {
  FnWorker w;
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_TRUE(ReturnsInTime([&] { w.terminateAndJoin(); }));
  EXPECT_TRUE(ReturnsInTime([&] { w.terminateAndJoin(); }));  // idempotent
  EXPECT_FALSE(w.start());
  EXPECT_TRUE(w.isResting());
  EXPECT_EQ(w.runs, 1);
}

TEST(RestableWorker, TerminateOfARunningWorkerStopsItFirst) {
  Tickets entered;
  std::atomic<bool> slept{true};
  FnWorker w([&](FnWorker& self) {
    entered.give();
    slept = self.pause(std::chrono::hours(1));
  });
  std::atomic<bool> restarted{false};
  w.setOnRested([&] { restarted = w.start(); });  // refused once terminating
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(entered.take());
  EXPECT_TRUE(ReturnsInTime([&] { w.terminateAndJoin(); }));
  EXPECT_FALSE(slept);
  EXPECT_FALSE(restarted);
  EXPECT_EQ(w.runs, 1);
}

TEST(RestableWorker, DestructionWhileRestingOrRunning) {
  EXPECT_TRUE(ReturnsInTime([] { FnWorker never; }));
  EXPECT_TRUE(ReturnsInTime([] {
    FnWorker rested;
    rested.start();
    rested.waitResting(kDeadline);
  }));
  Tickets entered;
  EXPECT_TRUE(ReturnsInTime([&] {
    FnWorker running([&](FnWorker& self) {
      entered.give();
      self.pause(std::chrono::hours(1));
    });
    running.start();
    entered.take();
  }));
}

TEST(RestableWorker, WaitRestingTimesOutWhileRunning) {
  Tickets release;
  FnWorker w([&](FnWorker&) { release.take(); });
  ASSERT_TRUE(w.start());
  EXPECT_FALSE(w.waitResting(1ms));
  release.give();
  EXPECT_TRUE(w.waitResting(kDeadline));
}

// A sleeper that waits for the test instead of the clock.
class FakeSleeper : public Sleeper {
 public:
  bool sleepFor(std::chrono::milliseconds d, const std::function<bool()>& cancelled) override {
    std::unique_lock<std::mutex> lock(m_);
    requested_.push_back(d);
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_ > 0 || cancelled(); });
    if (cancelled()) return false;
    --released_;
    return true;
  }
  void wake() override {
    { std::lock_guard<std::mutex> lock(m_); }
    cv_.notify_all();
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      ++released_;
    }
    cv_.notify_all();
  }
  bool waitForSleeps(std::size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, kDeadline, [&] { return requested_.size() >= n; });
  }
  std::vector<std::chrono::milliseconds> requested() {
    std::lock_guard<std::mutex> lock(m_);
    return requested_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::chrono::milliseconds> requested_;
  int released_ = 0;
};

TEST(RestableWorker, PausesGoThroughTheInjectedSleeper) {
  auto sleeper = std::make_shared<FakeSleeper>();
  std::vector<bool> results;
  FnWorker w(
      [&](FnWorker& self) {
        results.push_back(self.pause(5s));
        results.push_back(self.pause(7s));
      },
      sleeper);
  ASSERT_TRUE(w.start());
  ASSERT_TRUE(sleeper->waitForSleeps(1));
  sleeper->release();  // the first pause passes in full
  ASSERT_TRUE(sleeper->waitForSleeps(2));
  w.requestStop();  // the second is cut short through wake()
  ASSERT_TRUE(w.waitResting(kDeadline));
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
  EXPECT_EQ(sleeper->requested(), (std::vector<std::chrono::milliseconds>{5s, 7s}));
}

}  // namespace
