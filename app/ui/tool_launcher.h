// The main window's way to the tools: the converter and data editor buttons,
// which lead to what main.cpp wires in, and the program settings and the
// about box with their buttons.
#ifndef MIRABAR_APP_UI_TOOL_LAUNCHER_H
#define MIRABAR_APP_UI_TOOL_LAUNCHER_H

#include <QObject>
#include <functional>

#include "app/engine/lists.h"

struct AppContext;
class AboutBox;
class ListTree;
class MainWindow;
class QToolBar;
class QToolButton;
class SettingsDialog;
class UpdateControl;

class ToolLauncher : public QObject {
 public:
  ToolLauncher(AppContext& ctx, MainWindow& window, ListTree& tree, UpdateControl& updates);

  // The converter's and the editor's buttons; until the calls are wired in
  // they are shown but not usable.
  void AddToolButtons(QToolBar* bar);
  void AddSettingsButton(QToolBar* bar);
  void AddAboutButton(QToolBar* bar);
  // The settings dialog (after the plug-ins, whose names it shows) and the
  // about box, each once.
  void CreateDialogs();

  // The converter (app/tools), wired in by main.cpp: the wizard when batch is
  // false; the run of "convert.ini" when true, which gives whether every
  // ticker was converted. Until it is set the converter button stays disabled.
  using ConverterFn = std::function<bool(bool batch, bool closeAfter)>;
  void SetConverter(ConverterFn converter);
  // The converter's run; false when there is no converter.
  bool Convert(bool batch, bool closeAfter);
  void OnConverterButton();  // the converter's wizard

  // What main.cpp wires in for the data editor; the main window knows the tool
  // only through these. Unset, the editor buttons do nothing.
  struct EditorCalls {
    std::function<void()> editFile;
    std::function<void(const ListData& list, const TTickerRecord& ticker)> editTicker;
  };
  void SetEditor(EditorCalls calls);
  void OnEditFile();    // the data editor for a file
  void OnEditTicker();  // the data editor for the selected ticker

  void OnSettings();  // the settings dialog, modal; the schedule follows it
  void OnAbout();     // the about box, modal

  SettingsDialog* settingsDialog() const { return settingsDialog_; }
  AboutBox* aboutBox() const { return aboutBox_; }
  QToolButton* converterButton() const { return converterButton_; }
  QToolButton* editorButton() const { return editorButton_; }
  QToolButton* settingsButton() const { return settingsButton_; }
  QToolButton* aboutButton() const { return aboutButton_; }

 private:
  AppContext& ctx_;
  MainWindow& window_;
  ListTree& tree_;
  UpdateControl& updates_;
  QToolButton* converterButton_ = nullptr;
  QToolButton* editorButton_ = nullptr;  // data editor for a file
  QToolButton* settingsButton_ = nullptr;
  QToolButton* aboutButton_ = nullptr;
  SettingsDialog* settingsDialog_ = nullptr;
  AboutBox* aboutBox_ = nullptr;
  EditorCalls editor_;
  ConverterFn converter_;
};

#endif
