// The test's own hands on LibreOffice: starts a headless soffice with a
// private profile, and edits and closes the spreadsheet of a session through
// a UNO connection of its own, as a user would through the window.
#ifndef MIRABAR_TESTS_APP_TOOLS_SPREADSHEET_CALC_DRIVER_H
#define MIRABAR_TESTS_APP_TOOLS_SPREADSHEET_CALC_DRIVER_H

#include <sys/types.h>

#include <memory>
#include <string>

class CalcDriver {
 public:
  // Starts soffice accepting on pipe with the profile folder and connects to
  // it; false (with a reason) when it does not answer in time. Headless
  // unless a display is asked for (the screenshot).
  bool Start(const std::string& officeDir, const std::string& pipe, const std::string& profileDir,
             std::string* error, bool headless = true);
  // Connects to an office someone else started, accepting on pipe; Stop
  // then only lets go of it.
  bool Attach(const std::string& officeDir, const std::string& pipe, std::string* error);
  // Ends the office this driver started and waits for it; the process is
  // killed if it lingers. An attached office is only let go.
  void Stop();
  // The office process this driver started (0 when none).
  pid_t pid() const { return office_; }
  CalcDriver();
  ~CalcDriver();

  // Calls on the open spreadsheet whose first sheet has this name.
  bool HasDocument(const std::string& sheet);
  void SetNumber(const std::string& sheet, int column, int row, double value);
  void SetText(const std::string& sheet, int column, int row, const std::string& text);
  double Number(const std::string& sheet, int column, int row);
  bool IsDateCell(const std::string& sheet, int column, int row);
  // Deletes rows [row, row + count) (0-based) as the sheet's row menu does.
  void DeleteRows(const std::string& sheet, int row, int count);
  // Asks the office to quit, as its File menu's Exit does; false when refused.
  bool Quit();
  // Places the spreadsheet's window.
  void PlaceWindow(const std::string& sheet, int x, int y, int width, int height);
  // Sends a command (".uno:CloseDoc") to the spreadsheet's frame, as its
  // window or menu does.
  void Dispatch(const std::string& sheet, const std::string& command);

 private:
  struct Uno;
  std::unique_ptr<Uno> uno_;
  pid_t office_ = 0;
};

#endif
