// One program per program folder: the second start hands over to the first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "instance_guard.h"
#include "temp_dir.h"

namespace {

TEST(InstanceGuard, ASecondStartOnTheSameFolderAsksTheFirstForItsWindow) {
  TempDir folder, other;
  std::filesystem::create_directory(folder.file("sub"));
  InstanceGuard first(QString::fromStdString(folder.path()));
  int asked = 0;
  first.SetOnActivate([&] { ++asked; });
  ASSERT_FALSE(first.HandOverToRunning());  // nobody runs: it becomes the one

  // The same folder by another spelling of its path.
  InstanceGuard second(QString::fromStdString(folder.file("sub/..")));
  EXPECT_EQ(InstanceGuard::ServerName(QString::fromStdString(folder.file("sub/.."))),
            InstanceGuard::ServerName(QString::fromStdString(folder.path())));
  EXPECT_TRUE(second.HandOverToRunning());
  EXPECT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return asked == 1;
  }));

  // Another folder runs a program of its own.
  InstanceGuard elsewhere(QString::fromStdString(other.path()));
  EXPECT_FALSE(elsewhere.HandOverToRunning());
  EXPECT_NE(InstanceGuard::ServerName(QString::fromStdString(other.path())),
            InstanceGuard::ServerName(QString::fromStdString(folder.path())));
}

}  // namespace
