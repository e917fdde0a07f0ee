// The options dialog and the ticker picker, offscreen; the Qt port shows them
// only on the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <future>

#include "plugins/format/metastock/ui/ms_options_dialog.h"
#include "plugins/format/metastock/ui/qt_store_dialogs.h"
#include "plugins/format/metastock/ui/ticker_picker_dialog.h"
#include "tests/support/fit_check.h"

namespace {

using namespace metastock;

// Both dialogs at the size they open with, daily and intraday, cut none of
// their texts in the desktop's font.
TEST(MsDialogs, OpenAtASizeThatShowsEveryTextWhole) {
  // Each layout is opened once daily and once intraday; CutTexts gives the texts that the widgets
  // cannot show whole, so an empty joined string means none is cut.
  for (const MsLayout& layout : {MsLayout{'D', 7, 0}, MsLayout{'I', 8, 60}}) {
    MsOptionsDialog options(layout);
    options.show();
    // Processing events after show lets the dialog lay itself out before its texts are measured.
    QApplication::processEvents();
    EXPECT_EQ(CutTexts(&options).join("\n").toStdString(), "") << layout.period;
  }
  TickerPickerDialog picker({"AFLT", "GAZP", "SBER"});
  picker.show();
  QApplication::processEvents();
  EXPECT_EQ(CutTexts(&picker).join("\n").toStdString(), "");
}

// The dialog opened on a layout, and what OK without a change gives.
struct OpenCase {
  MsLayout opened;
  bool daily;
  const char* fields;
  const char* period;
  const char* minutes;
  MsLayout ok;
};

TEST(MsOptionsDialog, OpensOnALayoutAndGivesItBackNormalised) {
  // Each case is an opened layout, then what the widgets show, then what OK gives. For example,
  // {'Q', 9, 60} opens daily on 7 fields and Day and gives {'D', 7, 0}. {'I', 4, 0} opens on the
  // 6-field intraday layout. A daily layout always comes back with 0 minutes, though the minutes
  // field may still show 60.
  const OpenCase cases[] = {
      {{'W', 5, 60}, true, "5 fields (D,H,L,C,V)", "Week", "60", {'W', 5, 0}},
      {{'I', 8, 5}, false, "8 fields (D,T,O,H,L,C,V,OI)", "Day", "5", {'I', 8, 5}},
      {{'Q', 9, 60}, true, "7 fields (D,O,H,L,C,V,OI)", "Day", "60", {'D', 7, 0}},
      {{'I', 4, 0}, false, "6 fields (D,T,H,L,C,V)", "Day", "0", {'I', 6, 0}},
      {{'Y', 6, 200}, true, "6 fields (D,O,H,L,C,V)", "Year", "60", {'Y', 6, 0}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.opened.period) + std::to_string(c.opened.fields));
    MsOptionsDialog d(c.opened);
    EXPECT_EQ(d.windowTitle(), "MetaStock format options");
    EXPECT_EQ(d.dailyRadio->isChecked(), c.daily);
    EXPECT_EQ(d.intradayRadio->isChecked(), !c.daily);
    QComboBox* fields = c.daily ? d.dailyFieldsCombo : d.intradayFieldsCombo;
    EXPECT_EQ(fields->currentText(), c.fields);
    EXPECT_EQ(d.periodCombo->currentText(), c.period);
    EXPECT_EQ(d.minutesEdit->text(), c.minutes);
    // Only the controls of the checked kind are enabled: the fields and period combos for daily,
    // the intraday fields and minutes for intraday.
    EXPECT_EQ(d.dailyFieldsCombo->isEnabled(), c.daily);
    EXPECT_EQ(d.periodCombo->isEnabled(), c.daily);
    EXPECT_EQ(d.intradayFieldsCombo->isEnabled(), !c.daily);
    EXPECT_EQ(d.minutesEdit->isEnabled(), !c.daily);
    // OK is clicked without any change, so the layout it gives shows only what the dialog
    // normalises.
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.layout(), c.ok);
  }
}

TEST(MsOptionsDialog, SwitchingBackKeepsTheDailyChoices) {
  // Intraday choices are made, then the daily radio is clicked again; the daily combos must still
  // hold Month and 6 fields. CollectLayout reads the widgets into layout() without closing the
  // dialog.
  MsOptionsDialog d(MsLayout{'M', 6, 60});
  d.intradayRadio->click();
  EXPECT_FALSE(d.periodCombo->isEnabled());
  EXPECT_TRUE(d.minutesEdit->isEnabled());
  // Index 1 of the intraday fields combo is the 7-field layout, as the expected {'I', 7, 15}
  // shows.
  d.intradayFieldsCombo->setCurrentIndex(1);
  d.minutesEdit->setText("15");
  d.CollectLayout();
  EXPECT_EQ(d.layout(), (MsLayout{'I', 7, 15}));
  d.dailyRadio->click();
  EXPECT_TRUE(d.dailyFieldsCombo->isEnabled());
  EXPECT_EQ(d.periodCombo->currentText(), "Month");
  EXPECT_EQ(d.dailyFieldsCombo->currentText(), "6 fields (D,O,H,L,C,V)");
  d.CollectLayout();
  EXPECT_EQ(d.layout(), (MsLayout{'M', 6, 0}));
}

// The minutes fit one byte: more is not taken, and an empty field lets no
// intraday layout through.
TEST(MsOptionsDialog, MinutesAreTakenFrom0To255Only) {
  MsOptionsDialog d(MsLayout{'I', 6, 30});
  d.minutesEdit->clear();
  QTest::keyClicks(d.minutesEdit, "300");
  EXPECT_FALSE(d.okButton->isEnabled());
  d.CollectLayout();
  // With 300 refused, CollectLayout keeps the opened 30 rather than 300 cut to a byte, which would
  // be 44.
  EXPECT_EQ(d.layout().minutes, 30);  // never the low byte of 300
  d.minutesEdit->setText("");
  EXPECT_FALSE(d.okButton->isEnabled());
  // An empty minutes field blocks OK only while intraday is checked.
  d.dailyRadio->click();
  EXPECT_TRUE(d.okButton->isEnabled());
  d.intradayRadio->click();
  QTest::keyClicks(d.minutesEdit, "255");
  EXPECT_TRUE(d.okButton->isEnabled());
  QTest::mouseClick(d.okButton, Qt::LeftButton);
  EXPECT_EQ(d.layout(), (MsLayout{'I', 6, 255}));
}

TEST(TickerPickerDialog, DoubleClickChoosesAndNothingSelectedIsNoChoice) {
  // The list keeps the order it is given, so row 1 is GAZP; before any click selectedTicker gives
  // no ticker.
  TickerPickerDialog d({"SBER", "GAZP", "LKOH"});
  EXPECT_EQ(d.windowTitle(), "Select Meta Stock Ticker");
  EXPECT_EQ(d.tickerList->count(), 3);
  EXPECT_FALSE(d.selectedTicker());
  QListWidgetItem* item = d.tickerList->item(1);
  d.show();
  const QPoint at = d.tickerList->visualItemRect(item).center();
  // A single click selects the item first, and the double click then accepts the dialog with that
  // selection.
  QTest::mouseClick(d.tickerList->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(d.tickerList->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.selectedTicker(), "GAZP");
}

// The port runs the dialogs modally; elsewhere than on the UI thread it
// shows nothing and answers no.
TEST(QtStoreDialogs, ShowsModallyOnTheUiThreadOnly) {
  QtStoreDialogs port;
  // A zero-delay timer fires only once the modal dialog's own event loop is running, so the lambda
  // finds the dialog as the active modal widget. Period index 3 is Year, which turns 'D' into 'Y'
  // with 0 minutes.
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<MsOptionsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->periodCombo->setCurrentIndex(3);
    d->okButton->click();
  });
  MsLayout layout{'D', 7, 60};
  EXPECT_TRUE(port.EditOptions(layout));
  EXPECT_EQ(layout, (MsLayout{'Y', 7, 0}));

  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<TickerPickerDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->tickerList->setCurrentRow(0);
    d->okButton->click();
  });
  std::string picked;
  EXPECT_TRUE(port.PickTicker({"ONE", "TWO"}, picked));
  EXPECT_EQ(picked, "ONE");

  // OK with no row selected closes the picker, yet PickTicker still answers false.
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<TickerPickerDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->okButton->click();  // OK with nothing selected
  });
  EXPECT_FALSE(port.PickTicker({"ONE"}, picked));

  // On a thread other than the UI thread, both port calls return false and OnUiThread is false, so
  // the whole expression must be false.
  auto elsewhere = std::async(std::launch::async, [&port] {
    MsLayout l;
    std::string t;
    return port.EditOptions(l) || port.PickTicker({"X"}, t) || OnUiThread();
  });
  EXPECT_FALSE(elsewhere.get());
}

}  // namespace
