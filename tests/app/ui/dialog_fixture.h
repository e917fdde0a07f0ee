// The main window with in-process plug-ins bound once per program ("Vendor"
// and "DayOnly" sources, "Store" and "Plain" formats), its "mb.ini" in a
// temporary program folder, and every message box answered by the test.
#ifndef MIRABAR_TESTS_APP_UI_DIALOG_FIXTURE_H
#define MIRABAR_TESTS_APP_UI_DIALOG_FIXTURE_H

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/app_context.h"
#include "app/ui/details_panel.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/tool_launcher.h"
#include "app/ui/update_control.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "base/ui/modal_dialogs.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vendor_plugins.h"

class QTreeWidgetItem;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Two lists: "Shares" (Vendor, Second, DAY, Store; GAZP and SBER) and
  // "Gone", whose plug-ins are not there (Missing, P, MONTH, Lost; X).
  std::string StandardIni() const;
  MainWindow& Start(const std::string& ini);
  QTreeWidgetItem* Node(int list, int ticker = -1) const;
  std::string Folder(const std::string& name) const { return dir.path() + name; }
  IniFile Ini() const { return IniFile(ctx.settingsPath); }
  // Stored bars for a ticker of a folder, one a day from first.
  void StoreDays(const std::string& folder, const std::string& ticker, TDateTime first, int days);
  // The list dialog's answer to a new list or a change: the name, the folder
  // from the chooser when asked (see SetFolderHook), then Next and OK.
  static DialogHook NameTheList(const QString& name, bool chooseFolder = false);

  struct Shown {
    QString text;
    MsgKind kind;
  };
  std::vector<Shown> shown;
  // Answers each box; Yes for questions and OK otherwise unless set.
  std::function<int(const QString& text)> answer;
  TempDir dir;
  AppContext ctx;  // the program of the test: its folder is dir
  VendorIndexes plugins;
  std::unique_ptr<MainWindow> form;
};

inline const TDateTime kDay1 = EncodeDate(2021, 1, 4);

#endif
