// The list properties dialog: creates a list or changes one, and writes its
// section and the list names to "mb.ini". The main window loads the lists
// again afterwards. Created once with the main window.
#ifndef MIRABAR_APP_UI_LIST_PROPERTIES_DIALOG_H
#define MIRABAR_APP_UI_LIST_PROPERTIES_DIALOG_H

#include <QDialog>
#include <string>

struct ListData;
class PluginHost;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidgetItem;
class MainWindow;

class ListPropertiesDialog : public QDialog {
 public:
  enum Mode { AddMode = 1, EditMode = 2 };

  ListPropertiesDialog(MainWindow* owner, const PluginHost& host);

  // Add mode (node unused) or edit mode (node = the list's node). True when
  // the dialog was confirmed and the list written.
  bool Execute(int mode, QTreeWidgetItem* node);
  // Execute's steps before the showing: false when it refuses to open.
  bool Prepare(int mode, QTreeWidgetItem* node);
  // Execute's step after the showing: add mode remembers the folder.
  void Finish();

  void Button1Click();     // "...": the folder
  void ComboBox1Change();  // a source chosen
  void ComboBox3Change();  // a format chosen
  void Button5Click();     // "Настройка"
  void Button2Click();     // ">>": the checks of page 1, then page 2
  void Button13Click();    // "<<": back to page 1
  void Button15Click();    // ">" selected stored tickers into the list
  void Button16Click();    // ">>" all of them
  void Button17Click();    // "<" selected tickers out of the list
  void Button18Click();    // "<<" all of them
  void Button4Click();     // "M": a ticker typed or chosen from the source
  void Button11Click();    // OK: writes the list

  // Item data of the plug-in boxes: the text written to the file, and the
  // bound plug-in's index (-1 for a stored name kept while its plug-in or
  // entry is not there this run).
  static constexpr int WrittenRole = Qt::UserRole;
  static constexpr int BoundRole = Qt::UserRole + 1;
  // The marks of such kept items.
  static constexpr const char* kNotLoaded = " (not loaded)";
  static constexpr const char* kNotOffered = " (not offered)";

  QStackedWidget* Pages;
  QWidget* Panel0;
  QLineEdit* Edit3;  // list name
  QLineEdit* Edit1;  // data folder, read-only
  QPushButton* Button1;
  QComboBox* ComboBox3;  // formats
  QPushButton* Button5;
  QLabel* Label7;
  QComboBox* ComboBox1;  // sources
  QComboBox* ComboBox4;  // platforms
  QComboBox* ComboBox2;  // time frames
  QPushButton* Button2;
  QPushButton* Button3;
  QWidget* Panel1;
  QListWidget* ListBox2;  // stored in the folder, not in the list
  QListWidget* ListBox3;  // the list's tickers
  QPushButton* Button15;
  QPushButton* Button16;
  QPushButton* Button17;
  QPushButton* Button18;
  QPushButton* Button4;
  QPushButton* Button13;
  QPushButton* Button11;
  QPushButton* Button9;

  int FMode = AddMode;
  const ListData* FListRecord = nullptr;  // edit mode: the edited list

 private:
  void CreateForm();
  QWidget* CreatePage1();
  QWidget* CreatePage2();
  void FillPluginBoxes();
  void SelectStored(QComboBox* box, int boundIndex, const std::string& stored, const char* mark);
  void KeepStoredEntries();
  bool ListsOwnSourceSelected() const;
  bool NameAccepted(const std::string& name);
  void FillTickerLists();
  int SelectedFormat() const;
  int SelectedSource() const;

  MainWindow* owner_;
  const PluginHost& host_;
  std::string storedTimeFrame_;  // edit mode: the list's time_frame text as stored
};

#endif
