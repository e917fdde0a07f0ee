/*
 * Sets up and tears down a MainWindow for dialog tests. SetUp points the context at a temp folder,
 * binds the vendor plug-ins and requires exactly one plain one. It also installs a message hook
 * that records each message and answers it. Start writes the settings file, builds and wires the
 * window, then overrides the timing settings it read. The remaining helpers find tree nodes, store
 * test days in the vendor, and script the list-properties dialog.
 */
#include "tests/app/ui/dialog_fixture.h"

#include <QLineEdit>
#include <QTreeWidget>

#include "app/tool_wiring.h"
#include "app/ui/list_properties_dialog.h"
#include "base/ui/dialog_support.h"

void DialogTest::SetUp() {
  ctx.SetProgramDir(dir.path());
  plugins = BindVendorPlugins(ctx.plugins);
  ASSERT_EQ(plugins.plain, 1);
  TheVendor().Reset();
  SetMessageHook([this](const QString& text, MsgKind kind) {
    shown.push_back({text, kind});
    // A test's answer callback takes priority; otherwise questions get Yes and every other kind
    // gets Ok.
    if (answer) return answer(text);
    return kind == MsgKind::Question ? int(MsgYes) : int(MsgOk);
  });
}

void DialogTest::TearDown() {
  TheVendor().Release();
  form.reset();
  // The hook captures this, so clearing it keeps later tests from calling into a finished fixture.
  SetMessageHook({});
  SetDialogHook({});
  SetFolderHook({});
}

std::string DialogTest::StandardIni() const {
  // Two lists: Shares with tickers GAZP and SBER from source Vendor, and Gone with source Missing.
  return "[main]\nlists=Shares,Gone\n"
         "[Shares]\ndir=" +
         Folder("shares") +
         "\nsource=Vendor\nplatform=Second\ntime_frame=DAY\nformat=Store\ntikers=GAZP,SBER\n"
         "[Gone]\ndir=" +
         Folder("gone") + "\nsource=Missing\nplatform=P\ntime_frame=MONTH\nformat=Lost\ntikers=X\n";
}

MainWindow& DialogTest::Start(const std::string& ini) {
  WriteFileBytes(ctx.settingsPath, ini);
  form = std::make_unique<MainWindow>(ctx);
  WireEditor(*form, ctx);
  // The window read the settings from the file; the tests want no pauses.
  ctx.settings.request_delay = 0;
  ctx.settings.max_down_err = 3;
  ctx.settings.down_step_day = 100;
  // What loading the lists asked of the plug-ins is not the test's business.
  std::lock_guard<std::mutex> lock(TheVendor().m);
  TheVendor().calls.clear();
  return *form;
}

QTreeWidgetItem* DialogTest::Node(int list, int ticker) const {
  QTreeWidgetItem* l = form->tree()->topLevelItem(list);
  // A negative ticker returns the list item itself; a missing list item returns null.
  return ticker < 0 || !l ? l : l->child(ticker);
}

void DialogTest::StoreDays(const std::string& folder, const std::string& ticker, TDateTime first, int days) {
  Vendor& v = TheVendor();
  std::lock_guard<std::mutex> lock(v.m);
  auto& bars = v.stored[folder + "|" + ticker];
  // Each day stores its own day number as its value, as first 100 with 3 days gives 100, 101 and
  // 102 under "folder|ticker".
  for (int k = 0; k < days; ++k) bars[first + k] = static_cast<float>(first + k);
}

DialogHook DialogTest::NameTheList(const QString& name, bool chooseFolder) {
  return [name, chooseFolder](QDialog& d) {
    // A dialog of any other type throws std::bad_cast here.
    auto& g = dynamic_cast<ListPropertiesDialog&>(d);
    g.nameEdit->setText(name);
    if (chooseFolder) g.OnChooseFolder();
    g.OnNext();
    g.OnOk();
    return g.result();
  };
}
