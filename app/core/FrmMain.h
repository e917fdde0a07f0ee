// The main window: the tree of lists and tickers, the details panels, the
// toolbar and the status bar with the progress bar.
#ifndef MIRABAR_APP_CORE_FRMMAIN_H
#define MIRABAR_APP_CORE_FRMMAIN_H

#include <QIcon>
#include <QList>
#include <QMainWindow>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

class TFormMain : public QMainWindow {
 public:
  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  // Binding, once, in this order, from the constructor.
  void LoadSourcePlugins();
  void LoadFormatPlugins();

  // The tree's fixed images: 0 list, 1 selected list, 2 list without format.
  QList<QIcon> TreeImages;
  // One image per bound format plug-in, at its format index.
  QList<QIcon> ImageListFormat;

  QToolBar* ToolBar1;
  QToolButton* ToolButton1;   // full update or stop
  QToolButton* ToolButton2;   // automatic update on/off
  QToolButton* ToolButton5;   // converter
  QToolButton* ToolButton8;   // data editor for a file
  QToolButton* ToolButton4;   // new list
  QToolButton* ToolButton6;   // program settings
  QToolButton* ToolButton16;  // about
  QTreeWidget* TreeView1;
  QStackedWidget* PanelDetails;  // the list panel and the ticker panel on top of each other
  QWidget* PanelList;
  QWidget* PanelTicker;
  QPushButton* BitBtn01;
  QPushButton* BitBtn02;
  QPushButton* BitBtn03;
  QPushButton* BitBtn04;
  QPushButton* BitBtn11;
  QPushButton* BitBtn12;
  QPushButton* BitBtn13;
  QPushButton* BitBtn14;
  QWidget* Panel6;        // "Please wait..." while the lists reload
  QLabel* Panel6Status;   // the StatusLabel after start-up
  QStatusBar* StatusBar1;
  QLabel* StatusMode;
  QLabel* StatusClock;
  QProgressBar* ProgressBar1;

 private:
  void CreateForm();
  QIcon FormatIcon(const std::string& modulePath) const;
};

#endif
