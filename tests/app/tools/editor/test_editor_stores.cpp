// The data editor end to end through the real store modules of the build,
// both bound as mb binds them: a ticker's bars written by its list's store,
// edited in the grid, written back through that store and read again from
// the files.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTableView>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/engine/app_context.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/data_editor_window.h"
#include "base/ui/messages.h"
#include "base/ui/modal_dialogs.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/every_store.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Store {
  const char* format;  // the list's format plug-in
  const char* label;
};

void PrintTo(const Store& s, std::ostream* os) { *os << s.label; }

class EditorOnStore : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    fs::create_directory(prog.file("data"));
    for (const BuiltStore& s : kBuiltStores)
      fs::copy_file(MB_BIN_DIR "/" + std::string(s.file), prog.file(s.file));
    ctx.settingsPath = prog.file("mb.ini");
    host.LoadFormatPlugins(prog.path());
    ASSERT_EQ(host.FormatCount(), static_cast<int>(std::size(kBuiltStores)));
    format = host.FindFormat(GetParam().format);
    ASSERT_NE(format, kNoIndex);
    SetMessageHook([](const QString&, MsgKind) { return MsgOk; });
  }
  void TearDown() override {
    SetDialogHook(nullptr);
    SetMessageHook(nullptr);
  }
  // Three daily bars with prices a store keeps exactly.
  BarSeriesPtr ThreeBars() const {
    BarSeriesPtr s(NewBarSeries(3));
    for (int k = 0; k < 3; ++k) {
      s->Date[k] = EncodeDate(2021, 1, 4 + k);
      s->Open[k] = s->High[k] = s->Low[k] = s->Close[k] = 10.5f + static_cast<float>(k);
      s->Volume[k] = 1000 + k;
    }
    return s;
  }

  TempDir prog;
  AppContext ctx;
  PluginHost& host = ctx.plugins;
  int format = kNoIndex;
};

}  // namespace

TEST_P(EditorOnStore, AnEditReachesTheStoredFiles) {
  const PluginCalls calls(host);
  const EditTarget target{"Shares", prog.file("data"), "SBER", format};
  calls.Write(format, target.dir, target.ticker, *ThreeBars());

  DataEditorWindow editor(nullptr, ctx, RegionalDates{RegionalDates::Order::DayMonthYear, ".", ":"});
  SetDialogHook([&](QDialog& d) {
    if (&d != &editor) return int(QDialog::Rejected);
    BarTableModel& m = *editor.model;
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.CellText(0, BarTableModel::DateColumn), "04.01.2021 00:00:00");
    m.setData(m.index(1, BarTableModel::CloseColumn), "12.25");
    m.Add(2);
    m.setData(m.index(3, BarTableModel::DateColumn), "07.01.2021");
    m.setData(m.index(3, BarTableModel::CloseColumn), "14");
    m.Delete(0);
    return int(QDialog::Accepted);
  });
  const std::optional<WriteBackResult> r = editor.EditTicker(target);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nodeText, "[05/01/21 00:00 - 07/01/21 00:00] SBER");
  EXPECT_EQ(r->values.LastClose, 14);

  BarSeriesPtr back = calls.Read(format, target.dir, target.ticker);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Count, 3);
  EXPECT_EQ(back->Date[0], EncodeDate(2021, 1, 5));
  EXPECT_EQ(back->Close[0], 12.25f);
  EXPECT_EQ(back->Close[1], 12.5f);
  EXPECT_EQ(back->Date[2], EncodeDate(2021, 1, 7));
  EXPECT_EQ(back->Close[2], 14);
  EXPECT_EQ(back->Volume[2], 0);
}

// An update stores ten bars (a merge, as mb /update does) while the editor
// is open: OK says so, and with Yes the store holds the edit and the ten.
TEST_P(EditorOnStore, BarsAnUpdateStoredMeanwhileSurviveOk) {
  const PluginCalls calls(host);
  const EditTarget target{"Shares", prog.file("data"), "SBER", format};
  calls.Write(format, target.dir, target.ticker, *ThreeBars());
  BarSeriesPtr newer(NewBarSeries(10));
  for (int k = 0; k < 10; ++k) {
    newer->Date[k] = EncodeDate(2021, 1, 7) + k;
    newer->Open[k] = newer->High[k] = newer->Low[k] = newer->Close[k] = 20 + static_cast<float>(k);
  }
  DataEditorWindow editor(nullptr, ctx, RegionalDates{RegionalDates::Order::DayMonthYear, ".", ":"});
  std::vector<QString> asked;
  SetMessageHook([&](const QString& text, MsgKind) {
    asked.push_back(text);
    return int(MsgYes);
  });
  SetDialogHook([&](QDialog& d) {
    if (&d != &editor) return int(QDialog::Rejected);
    BarTableModel& m = *editor.model;
    m.setData(m.index(1, BarTableModel::CloseColumn), "12.25");
    calls.Append(format, target.dir, target.ticker, *newer);
    return int(QDialog::Accepted);
  });
  const std::optional<WriteBackResult> r = editor.EditTicker(target);
  ASSERT_TRUE(r);
  EXPECT_EQ(asked, std::vector<QString>{DataEditorWindow::NewerBarsText(10)});
  BarSeriesPtr back = calls.Read(format, target.dir, target.ticker);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Count, 13);
  EXPECT_EQ(back->Close[1], 12.25f);
  EXPECT_EQ(back->Date[12], EncodeDate(2021, 1, 16));
  EXPECT_EQ(back->Close[12], 29);
  EXPECT_EQ(r->values.LastClose, 29);
}

// OK with bars out of date order (the next-to-last bar dated after the last)
// asks whether to put them in order: No writes nothing and goes back to the
// grid on the bar named, Yes writes them in order. Two bars at one time are
// refused with both named. Refused means the store's files keep every byte.
TEST_P(EditorOnStore, BarsOutOfDateOrderAreWrittenInOrderOrNotAtAll) {
  const PluginCalls calls(host);
  const struct {
    const char* name;
    const char* date;  // typed into the middle bar (№ 1)
    int answer;
    std::vector<int> order;  // the bars stored afterwards, by their first index; empty: nothing written
    std::vector<QString> named;
  } cases[] = {
      {"out of order, No",
       "07.01.2021",
       MsgNo,
       {},
       {"№ 1 — 07.01.2021 00:00:00", "№ 2 — 06.01.2021 00:00:00"}},
      {"out of order, Yes", "07.01.2021", MsgYes, {0, 2, 1}, {"№ 1 — 07.01.2021 00:00:00"}},
      {"two at one time", "06.01.2021", MsgYes, {}, {"(06.01.2021 00:00:00): № 1 и № 2"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = prog.file("data/case" + std::to_string(n++));
    fs::create_directory(dir);
    const EditTarget target{"Shares", dir, "SBER", format};
    const BarSeriesPtr before = ThreeBars();
    calls.Write(format, dir, target.ticker, *before);
    const auto files = FolderSnapshot(dir);

    DataEditorWindow editor(nullptr, ctx, RegionalDates{RegionalDates::Order::DayMonthYear, ".", ":"});
    std::vector<QString> shown;
    SetMessageHook([&](const QString& text, MsgKind) {
      shown.push_back(text);
      return c.answer;
    });
    SetDialogHook([&](QDialog& d) {
      if (&d != &editor) return int(QDialog::Rejected);
      BarTableModel& m = *editor.model;
      EXPECT_TRUE(m.setData(m.index(1, BarTableModel::DateColumn), c.date));
      editor.accept();
      if (c.order.empty()) {
        EXPECT_EQ(editor.grid->currentIndex(), m.index(2, BarTableModel::DateColumn));
      }
      return editor.result();
    });
    const std::optional<WriteBackResult> r = editor.EditTicker(target);
    ASSERT_EQ(shown.size(), 1u);
    for (const QString& name : c.named) EXPECT_TRUE(shown[0].contains(name)) << shown[0].toStdString();
    if (c.order.empty()) {
      EXPECT_FALSE(r);
      EXPECT_EQ(FolderSnapshot(dir), files);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nodeText, "[04/01/21 00:00 - 07/01/21 00:00] SBER");
    BarSeriesPtr back = calls.Read(format, dir, target.ticker);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count, 3);
    const int dates[] = {EncodeDate(2021, 1, 4), EncodeDate(2021, 1, 6), EncodeDate(2021, 1, 7)};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(back->Date[k], dates[k]);
      EXPECT_EQ(back->Close[k], before->Close[c.order[k]]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, EditorOnStore, ::testing::ValuesIn(EveryStore([](const BuiltStore& s) {
                           return Store{s.name, s.label};
                         })),
                         [](const auto& info) { return std::string(info.param.label); });
