// The real module's settings command: scSettings shows the Finam settings
// form modally, on the host's UI thread, and its OK reaches "finam.ini".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "base/ini_file.h"
#include "base/module.h"
#include "tests/support/info_record.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// The module is loaded from the build's binary folder. Its working folder is the temporary one
// holding finam.ini, and the file is read there afterwards.
TEST(TarnfeedSettings, SettingsCommandShowsTheFinamForm) {
  TempDir dir;
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
  ScopedWorkingDir cwd(dir.path());
  WriteFileBytes(dir.file("finam.ini"), "[main]\nauth_name=ann\n");
  std::string error;
  Module module = Module::Load(MB_BIN_DIR "/tarnfeed.so", &error);
  ASSERT_TRUE(module) << error;
  auto info = reinterpret_cast<TMbpsInfo>(module.Symbol(kMbpsInfoName));
  auto handle = reinterpret_cast<TMbpsHandle>(module.Symbol(kMbpsHandleName));
  ASSERT_TRUE(info && handle);
  TSourceInfo record{};
  // The info call must succeed and fill the record before the handle is used; the record is
  // released at the end.
  ASSERT_EQ(info(&record), 1);
  module.Keep();

  QString caption;
  QStringList pages;
  // The settings command blocks in the form's modal loop, so this timer fires from inside that
  // loop. It reads the form, replaces the edit holding "ann" with "bob" and presses OK.
  QTimer::singleShot(0, [&] {
    QWidget* form = QApplication::activeModalWidget();
    ASSERT_NE(form, nullptr);
    caption = form->windowTitle();
    auto* tabs = form->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) pages << tabs->tabText(i);
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
      if (edit->text() == "ann") edit->setText("bob");
    for (QPushButton* b : form->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  // The command returns only after OK closes the form. The checks after it see what the form
  // showed and what OK saved, and that no modal form is left open.
  EXPECT_EQ(handle(scSettings, nullptr), nullptr);
  EXPECT_EQ(caption, "FINAM");
  EXPECT_EQ(pages, (QStringList{"Основные", "Регистрация", "Псевдонимы"}));
  EXPECT_EQ(IniFile(dir.file("finam.ini")).ReadString("main", "auth_name", ""), "bob");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ReleaseInfoRecord(record);
}

}  // namespace
