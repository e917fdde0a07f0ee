// Two small dialogs of lists and tickers, each created once with the main
// window: RenameTickerDialog gives a ticker of a list a new symbol; NewTickerDialog asks
// for one symbol, offering the source's tickers where it can list them.
#ifndef MIRABAR_APP_UI_TICKER_DIALOGS_H
#define MIRABAR_APP_UI_TICKER_DIALOGS_H

#include <QDialog>
#include <string>

struct AppContext;
struct ListData;
struct TTickerRecord;
class PluginHost;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class MainWindow;

class RenameTickerDialog : public QDialog {
 public:
  RenameTickerDialog(MainWindow* owner, AppContext& ctx);

  // node is a ticker node. True when the ticker was renamed: its data, the
  // list in "mb.ini", its record, its node and the list's update thread.
  bool Execute(QTreeWidgetItem* node);
  // Execute's steps before the showing; false for a node that is no ticker.
  bool Prepare(QTreeWidgetItem* node);
  // OK (also Enter): closes with the OK result when the symbol may be used.
  void OnOk();
  // Execute's steps after a confirmed showing; false when the symbol is unchanged.
  bool Rename();

  // Refusals of a symbol that would destroy stored data or break the list.
  static constexpr const char* kBadSymbol = "Недопустимое имя тикера!";
  static constexpr const char* kTakenSymbol = "Тикер с таким именем уже существует!";
  // The store kept the data under the old symbol: the list keeps it too.
  static QString RenameRefusedText(const std::string& from, const std::string& to);

  QLineEdit* symbolEdit;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  bool SymbolTaken(const std::string& symbol) const;
  void RewriteTickers() const;
  void RefreshNode();

  MainWindow* owner_;
  AppContext& ctx_;
  const PluginHost& host_;
  QTreeWidgetItem* node_ = nullptr;
  ListData* list_ = nullptr;
  TTickerRecord* ticker_ = nullptr;
  std::string old_, new_;
};

class NewTickerDialog : public QDialog {
 public:
  NewTickerDialog(QWidget* owner, const PluginHost& host);

  // Fills the box's list from the source, when it can list tickers.
  void FillFromSource();
  // Enter closes with the OK result, Esc with the cancel result.
  void OnKey(int key);

  QComboBox* symbolBox;
  int sourceIndex = -1;  // set by the caller before each showing
  QString platform;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const PluginHost& host_;
};

#endif
