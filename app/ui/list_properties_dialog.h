// The list properties dialog: creates a list or changes one, and writes its
// section and the list names to "mb.ini". The main window loads the lists
// again afterwards. Created once with the main window.
#ifndef MIRABAR_APP_UI_LIST_PROPERTIES_DIALOG_H
#define MIRABAR_APP_UI_LIST_PROPERTIES_DIALOG_H

#include <QDialog>
#include <string>

struct AppContext;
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

  ListPropertiesDialog(MainWindow* owner, AppContext& ctx);

  // Add mode (node unused) or edit mode (node = the list's node). True when
  // the dialog was confirmed and the list written.
  bool Execute(int mode, QTreeWidgetItem* node);
  // Execute's steps before the showing: false when it refuses to open.
  bool Prepare(int mode, QTreeWidgetItem* node);
  // Execute's step after the showing: add mode remembers the folder.
  void Finish();

  void OnChooseFolder();    // "...": the folder
  void OnSourceChanged();   // a source chosen
  void OnFormatChanged();   // a format chosen
  void OnFormatOptions();   // "Настройка"
  void OnNext();            // ">>": the checks of page 1, then page 2
  void OnBack();            // "<<": back to page 1
  void OnAddSelected();     // ">" selected stored tickers into the list
  void OnAddAll();          // ">>" all of them
  void OnRemoveSelected();  // "<" selected tickers out of the list
  void OnRemoveAll();       // "<<" all of them
  void OnNewTicker();       // "M": a ticker typed or chosen from the source
  void OnOk();              // OK: writes the list

  // Item data of the plug-in boxes: the text written to the file, and the
  // bound plug-in's index (-1 for a stored name kept while its plug-in or
  // entry is not there this run).
  static constexpr int WrittenRole = Qt::UserRole;
  static constexpr int BoundRole = Qt::UserRole + 1;
  // The marks of such kept items.
  static constexpr const char* kNotLoaded = " (not loaded)";
  static constexpr const char* kNotOffered = " (not offered)";

  QStackedWidget* Pages;
  QWidget* firstPage;
  QLineEdit* nameEdit;    // list name
  QLineEdit* folderEdit;  // data folder, picked or typed
  QPushButton* chooseFolderButton;
  QComboBox* formatBox;  // formats
  QPushButton* formatOptionsButton;
  QLabel* folderNote;
  QComboBox* sourceBox;     // sources
  QComboBox* platformBox;   // platforms
  QComboBox* timeFrameBox;  // time frames
  QPushButton* nextButton;
  QPushButton* cancelButton;
  QWidget* secondPage;
  QListWidget* storedTickers;  // stored in the folder, not in the list
  QListWidget* listTickers;    // the list's tickers
  QPushButton* addSelectedButton;
  QPushButton* addAllButton;
  QPushButton* removeSelectedButton;
  QPushButton* removeAllButton;
  QPushButton* newTickerButton;
  QPushButton* backButton;
  QPushButton* okButton;
  QPushButton* cancelButton2;

  int dialogMode = AddMode;
  const ListData* editedList = nullptr;  // edit mode: the edited list

 private:
  void CreateForm();
  QWidget* CreatePage1();
  QWidget* CreatePage2();
  void FillPluginBoxes();
  void SelectStored(QComboBox* box, int boundIndex, const std::string& stored, const char* mark);
  void KeepStoredEntries();
  bool ListsOwnSourceSelected() const;
  bool NameAccepted(const std::string& name);
  // The typed or picked folder, made when it is not there yet (with its
  // parents); false, said in a box, when it cannot be.
  bool MakeDataFolder();
  void FillTickerLists();
  int SelectedFormat() const;
  int SelectedSource() const;

  MainWindow* owner_;
  AppContext& ctx_;
  const PluginHost& host_;
  std::string storedTimeFrame_;  // edit mode: the list's time_frame text as stored
};

#endif
