// The converter's window: the five-page wizard, and the log of a batch run of
// "convert.ini". The work itself is the engine's (converter.h), on a thread of
// its own, so the window keeps answering and shows its progress.
#ifndef MIRABAR_APP_TOOLS_CONVERTER_CONVERTER_DIALOG_H
#define MIRABAR_APP_TOOLS_CONVERTER_CONVERTER_DIALOG_H

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tools/converter/converter.h"

struct AppContext;
class PluginHost;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class ConverterDialog : public QDialog {
 public:
  ConverterDialog(QWidget* parent, AppContext& ctx);
  ~ConverterDialog() override;

  // The wizard, modal; the [mru] keys of "mb.ini" are read before and written after.
  void ExecuteWizard();

  // How a batch run ended.
  struct BatchResult {
    bool refused = false;  // nothing converted: no plug-in, bad folders, no folder made
    int failed = 0;        // tickers not converted
    bool Ok() const { return !refused && failed == 0; }
  };
  // The batch run of "convert.ini". Hidden: no window, the run waits here for
  // its end. Otherwise the log page is shown modally and the run starts once
  // it shows; with closeWhenDone the window closes at the end, else it stays
  // until the user closes it. Every failure is one line on stderr, a refusal
  // naming what was not found; a refusal is also shown in a message box, but
  // only to a run that stays (neither hidden nor closeWhenDone), as a run that
  // ends by itself must not wait for a click.
  BatchResult ExecuteBatch(bool hidden, bool closeWhenDone);

  // ---- the pages and their controls, by role ----
  QStackedWidget* pages;
  QWidget* formatsPage;
  QWidget* optionsPage;
  QWidget* rangePage;
  QWidget* tickersPage;
  QWidget* logPage;
  // formats and folders
  QComboBox* sourceFormatBox;
  QLineEdit* sourceDirEdit;
  QPushButton* chooseSourceButton;
  QComboBox* destFormatBox;
  QLineEdit* destDirEdit;
  QPushButton* chooseDestButton;
  QPushButton* formatsNextButton;
  // format options
  QLabel* sourceFormatLabel;
  QLineEdit* sourceDirCopy;
  QPushButton* sourceOptionsButton;
  QLabel* destFormatLabel;
  QLineEdit* destDirCopy;
  QPushButton* destOptionsButton;
  QPushButton* optionsBackButton;
  QPushButton* optionsNextButton;
  // time range
  QRadioButton* allDataRadio;
  QRadioButton* rangeRadio;
  QCheckBox* fromCheck;
  QDateTimeEdit* fromEdit;
  QCheckBox* toCheck;
  QDateTimeEdit* toEdit;
  QPushButton* rangeBackButton;
  QPushButton* rangeNextButton;
  // ticker choice
  QListWidget* foundList;
  QListWidget* chosenList;
  QPushButton* addButton;
  QPushButton* addAllButton;
  QPushButton* removeButton;
  QPushButton* removeAllButton;
  QPushButton* tickersBackButton;
  QPushButton* startButton;
  // log
  QListWidget* logList;
  QProgressBar* progressBar;
  QPushButton* writeIniButton;
  QPushButton* logBackButton;
  std::vector<QPushButton*> closeButtons;  // one "Закрыть" per page

  // ---- handlers ----
  void ChooseSourceFolder();
  void ChooseDestFolder();
  void FormatsNext();  // check the folders, on to the options
  void OptionsBack();
  void SourceOptions();  // fcOptions of the source format with the source folder
  void DestOptions();
  void OptionsNext();  // the tickers of the source folder, on to the range
  void RangeBack();
  void RangeNext();
  void RangeChoice();  // the pickers follow "Диапазон данных:"
  void AddSelected();
  void AddAll();
  void RemoveSelected();
  void RemoveAll();
  void TickersBack();
  void StartConversion();  // "Начать": the manual conversion
  void LogBack();
  void WriteConvertIni();  // "-> convert.ini"
  // A press on a button of the wizard within this many milliseconds of a
  // page change is ignored (the double-click interval unless a test sets it).
  int clickGuardMs = 0;
  // True while a conversion runs.
  bool Converting() const;
  // Waits (serving the worker's news) until the run in progress has ended.
  void WaitForRun();

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateForm();
  QWidget* Page(QWidget* content, const std::vector<QPushButton*>& buttons);
  ConvertPlan WizardPlan() const;
  BarRange WizardRange() const;
  // Starts the run of tickers, the log lines added below those there.
  bool StartRun(ConvertPlan plan, std::vector<std::string> tickers);
  void OnStage(int index, ConvertStage stage);
  void OnFinished(int index, TickerOutcome outcome);
  void OnRested();
  void SetRunning(bool running);

  AppContext& ctx_;
  const PluginHost& host_;
  class Sink;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<ConversionWorker> worker_;
  std::vector<std::string> runTickers_;
  int firstLogRow_ = 0;
  int runFailed_ = 0;
  bool running_ = false;
  bool closeWhenDone_ = false;
  bool batch_ = false;  // failures go to stderr too
  std::function<void()> restedHook_;
  QElapsedTimer pageChanged_;  // since the last page change
};

// "Начать" with no ticker chosen.
inline constexpr const char* kNoTickersChosenText =
    "Не выбраны тикеры для конвертирования: перенесите их в правый список кнопками «>» или «>>».";

#endif
