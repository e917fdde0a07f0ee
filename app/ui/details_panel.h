// The details beside the tree: the list panel and the ticker panel on top of
// each other, each with its fields and its group of four buttons. What the
// buttons do is wired by the window that owns the panel.
#ifndef MIRABAR_APP_UI_DETAILS_PANEL_H
#define MIRABAR_APP_UI_DETAILS_PANEL_H

#include <QStackedWidget>

struct ListData;
struct TTickerRecord;
class QLabel;
class QPushButton;

class DetailsPanel : public QStackedWidget {
 public:
  enum Field {
    // The list panel's.
    ListSource,
    ListPlatform,
    ListTimeFrame,
    ListDir,
    ListFormat,
    ListTickers,
    // The ticker panel's.
    Ticker,
    TickerInfo,
    TickerLast,
    kFieldCount
  };
  enum Button {
    // The list panel's.
    UpdateList,
    ListProperties,
    DeleteList,
    DownloadList,
    // The ticker panel's.
    TickerEditor,
    RenameTicker,
    DeleteTicker,
    DownloadTicker,
    kButtonCount
  };

  DetailsPanel();

  // The list panel with the list's values.
  void ShowList(const ListData& l);
  // The ticker panel with the ticker's values.
  void ShowTicker(const TTickerRecord& t);
  // The list panel with no values: nothing is selected (no list is left).
  void ShowNothing();
  // The list panel's buttons act on a list: without one they are greyed as a
  // group, each keeping its own state (a run's greying) for when lists come.
  void SetListButtonsUsable(bool usable);

  QLabel* field(Field f) const { return fields_[f]; }
  QPushButton* button(Button b) const { return buttons_[b]; }
  QWidget* listPanel() const { return listPanel_; }
  QWidget* tickerPanel() const { return tickerPanel_; }

 private:
  QLabel* fields_[kFieldCount];
  QPushButton* buttons_[kButtonCount];
  QWidget* listPanel_;
  QWidget* tickerPanel_;
};

#endif
