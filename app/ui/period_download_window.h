// The period download's window, created once with the main window: the dates,
// then the log of the run; it turns the worker's news into queued posts.
#ifndef MIRABAR_APP_UI_PERIOD_DOWNLOAD_WINDOW_H
#define MIRABAR_APP_UI_PERIOD_DOWNLOAD_WINDOW_H

#include <QDialog>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/engine/period_download.h"

struct AppContext;
class PluginHost;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidgetItem;
class MainWindow;

class PeriodDownloadWindow : public QDialog, private DownloadSink {
 public:
  PeriodDownloadWindow(MainWindow* owner, AppContext& ctx, std::shared_ptr<Sleeper> sleeper = nullptr);
  ~PeriodDownloadWindow() override;

  // Opens the window for a list node or a ticker node; returns when it is
  // closed. A list whose source or format plug-in is not loaded is refused.
  void ShowFor(QTreeWidgetItem* node);
  // ShowFor without the showing: false when refused.
  bool PrepareFor(QTreeWidgetItem* node);
  // "Загрузить". A last day that is not after the first is refused with
  // kBadRange on the date page: nothing starts and nothing is remembered.
  void OnDownload();
  static constexpr const char* kBadRange = "Конечная дата должна быть позже начальной.";
  void OnStopOrClose();  // stop while running, else remember the first day and close
  bool Running() const;
  // Stops a running download and waits, serving the posts, until it rests.
  void StopAndWait();

  QStackedWidget* Pages;
  QWidget* datesPage;  // the dates
  QLabel* datesTitle;
  QDateEdit* fromEdit;
  QDateEdit* toEdit;
  QPushButton* downloadButton;
  QPushButton* cancelButton;
  QWidget* logPage;  // the log
  QLabel* logTitle;
  QProgressBar* progressBar;
  QPlainTextEdit* logText;
  QPushButton* stopCloseButton;

  std::unique_ptr<PeriodDownload> download;
  QTreeWidgetItem* shownNode = nullptr;  // the node the window was opened for

  // The close box, Esc and "Отмена": while a download runs it is stopped
  // first, and the window closes once the worker rests.
  void reject() override;

 private:
  void CreateForm();
  void BeginTicker(int steps, const DownloadLog& line) override;
  void ShowLog(const DownloadLog& piece) override;
  void Rested() override;
  void ApplyLog(const DownloadLog& piece);
  void OnRested();

  MainWindow* owner_;
  AppContext& ctx_;
  const PluginHost& host_;
  const ListData* list_ = nullptr;
  int ticker_ = -1;
  bool closeWhenRested_ = false;
  std::function<void()> restedHook_;
};

#endif
