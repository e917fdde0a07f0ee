// One program per program folder: the second start hands over to the first,
// through a socket that only this user can have put there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "app/ui/instance_guard.h"
#include "tests/support/foreign_owner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/silent_listener.h"
#include "tests/support/temp_dir.h"

namespace {

// Every test gets fresh runtime, cache and program folders, with XDG_RUNTIME_DIR and
// XDG_CACHE_HOME pointed at the first two so the guard's socket lands in folders the test owns.
// The TempDir members are declared first, so C++ builds them before the ScopedEnv members that
// read their paths, and destroys them only after those have been undone.
class InstanceGuardTest : public ::testing::Test {
 protected:
  TempDir runtime_, cache_, program_;
  ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path()};
  ScopedEnv cacheEnv_{"XDG_CACHE_HOME", cache_.path()};
  QString Program() const { return QString::fromStdString(program_.path()); }
};

TEST_F(InstanceGuardTest, ASecondStartOnTheSameFolderAsksTheFirstForItsWindow) {
  TempDir other;
  // The folder "sub" must exist for "sub/.." to be a real path that leads back to the program
  // folder.
  std::filesystem::create_directory(program_.file("sub"));
  InstanceGuard first(Program());
  int asked = 0;
  first.SetOnActivate([&] { ++asked; });
  ASSERT_FALSE(first.HandOverToRunning());  // nobody runs: it becomes the one

  // The same folder by another spelling of its path.
  InstanceGuard second(QString::fromStdString(program_.file("sub/..")));
  // Both spellings must give the same server name, or the second guard would look for a different
  // socket and start as a first.
  EXPECT_EQ(InstanceGuard::ServerName(QString::fromStdString(program_.file("sub/.."))),
            InstanceGuard::ServerName(Program()));
  EXPECT_TRUE(second.HandOverToRunning());
  // The activation arrives over the socket, so the Qt event loop is pumped until the first guard's
  // callback has run exactly once.
  EXPECT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return asked == 1;
  }));

  // Another folder runs a program of its own.
  InstanceGuard elsewhere(QString::fromStdString(other.path()));
  // A guard for another folder finds no server under its own name and so becomes the first for
  // that folder.
  EXPECT_FALSE(elsewhere.HandOverToRunning());
  EXPECT_NE(InstanceGuard::ServerName(QString::fromStdString(other.path())),
            InstanceGuard::ServerName(Program()));
}

// The socket goes into XDG_RUNTIME_DIR only when that folder is private to the user. When it is
// open to all, owned by another or unset, the socket falls back to "mirabar" under the cache
// folder, which must end up with mode 0700.
TEST_F(InstanceGuardTest, TheSocketLivesWhereOnlyTheUserCanMakeEntries) {
  enum class Runtime { Private, OpenToAll, Foreign, Unset };
  const struct {
    Runtime runtime;
    bool inRuntime;
  } cases[] = {{Runtime::Private, true},
               {Runtime::OpenToAll, false},
               {Runtime::Foreign, false},
               {Runtime::Unset, false}};
  for (const auto& c : cases) {
    TempDir runtime, cache;
    ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.path());
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
    uid_t user = getuid();
    // 01777 is writable by all with the sticky bit, as shared temporary folders are.
    if (c.runtime == Runtime::OpenToAll) chmod(runtime.path().c_str(), 01777);
    if (c.runtime == Runtime::Foreign) user = UserForWhomItIsForeign(runtime.path());
    if (c.runtime == Runtime::Unset) unsetenv("XDG_RUNTIME_DIR");
    if (user != getuid()) continue;  // a made-up user has no folder of its own to fall back on
    const std::string name = InstanceGuard::ServerName(Program(), user).toStdString();
    ASSERT_FALSE(name.empty()) << static_cast<int>(c.runtime);
    const std::string expectedFolder = c.inRuntime ? runtime.path() : cache.file("mirabar/");
    // rfind with a start of 0 tests for a prefix: it yields 0 only when the name begins with the
    // folder, e.g. "/tmp/c/mirabar/" against "/tmp/c/mirabar/x". The trailing slash on "mirabar/"
    // keeps a name in a sibling such as "mirabar2" from passing.
    EXPECT_EQ(name.rfind(expectedFolder, 0), 0u) << name;
    struct stat st {};
    ASSERT_EQ(stat(expectedFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << expectedFolder;
    // The runtime folder is put back to owner-only, and in the foreign case handed back to the
    // caller, before the next case starts.
    chmod(runtime.path().c_str(), 0700);
    if (c.runtime == Runtime::Foreign) chown(runtime.path().c_str(), getuid(), getgid());
  }
  // A "mirabar" folder others can write is no place for it: the guard is off.
  TempDir runtime, cache;
  ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.path());
  ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
  // Both places are made writable by others, so no folder is left for the socket: ServerName is
  // empty and the guard never finds a running instance.
  chmod(runtime.path().c_str(), 0777);
  std::filesystem::create_directory(cache.file("mirabar"));
  chmod(cache.file("mirabar").c_str(), 0777);
  EXPECT_EQ(InstanceGuard::ServerName(Program()), QString());
  InstanceGuard off(Program());
  EXPECT_FALSE(off.HandOverToRunning());
  chmod(runtime.path().c_str(), 0700);
}

// An entry at the socket path that is not the user's: as root, a listening socket that counts as
// another user's; otherwise, a plain file. The guard must neither hand over to it nor fail to
// serve later starts.
TEST_F(InstanceGuardTest, WhatIsNotTheUsersSocketNeitherTakesTheStartNorStopsTheGuard) {
  const std::string name = InstanceGuard::ServerName(Program()).toStdString();
  ASSERT_FALSE(name.empty());
  std::unique_ptr<SilentListener> intruder;
  uid_t user = getuid();
  if (getuid() == 0) {
    intruder = std::make_unique<SilentListener>(name);
    ASSERT_TRUE(intruder->listening());
    // The guards below use this user, so to them the socket made by root belongs to someone else.
    user = UserForWhomItIsForeign(name);
  } else {
    WriteFileBytes(name, "not a socket");
  }
  InstanceGuard first(Program(), user);
  int asked = 0;
  first.SetOnActivate([&] { ++asked; });
  EXPECT_FALSE(first.HandOverToRunning()) << "handed over to someone else's socket";
  if (intruder) {
    // The guard must not even connect to a socket it does not accept.
    EXPECT_EQ(intruder->Connections(), 0);
  }
  // A second start with the same user reaching the first proves that the first took over the path
  // from the stray entry.
  InstanceGuard second(Program(), user);
  EXPECT_TRUE(second.HandOverToRunning());
  EXPECT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return asked == 1;
  }));
}

}  // namespace
