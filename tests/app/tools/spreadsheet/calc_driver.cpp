/*
 * Spawns soffice in its own session with its standard streams on /dev/null, then polls a UNO pipe
 * connection until the office answers, keeping the remote context and desktop in the Uno holder.
 * Each cell, window and command call finds its document anew, by the name of its first sheet, by
 * walking the desktop's components, so these calls need a prior successful Start or Attach. Stop
 * asks the desktop to terminate only when this driver spawned the office, then reaps the process
 * and kills its whole group after thirty seconds.
 */
#include "tests/app/tools/spreadsheet/calc_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

using namespace com::sun::star;
using rtl::OUString;

namespace {

// Takes the bytes with their explicit length and reads them as UTF-8, so non-ASCII sheet names and
// commands reach the office unchanged.
OUString U(const std::string& s) {
  return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}

// Polls every 50 ms without blocking; true once this call reaps pid, false when the limit passes
// first, and a waitpid error also counts as not yet ended.
bool WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

struct CalcDriver::Uno {
  uno::Reference<uno::XComponentContext> remote;
  uno::Reference<frame::XDesktop2> desktop;

  // Returns the first open spreadsheet whose sheet at index 0 has this name, or an empty
  // reference; components that are not spreadsheets are skipped, and with duplicate names the
  // enumeration's order decides.
  uno::Reference<sheet::XSpreadsheetDocument> Document(const std::string& name) {
    uno::Reference<container::XEnumeration> all =
        uno::Reference<container::XEnumerationAccess>(desktop->getComponents(), uno::UNO_QUERY_THROW)
            ->createEnumeration();
    while (all->hasMoreElements()) {
      try {
        uno::Reference<sheet::XSpreadsheetDocument> doc(all->nextElement(), uno::UNO_QUERY);
        if (doc.is() &&
            uno::Reference<container::XNamed>(Sheet(doc), uno::UNO_QUERY_THROW)->getName() == U(name))
          return doc;
      } catch (const uno::Exception&) {
        // A document closing meanwhile.
      }
    }
    return {};
  }
  // Index 0 is the first sheet, the one every lookup by name compares against.
  static uno::Reference<sheet::XSpreadsheet> Sheet(const uno::Reference<sheet::XSpreadsheetDocument>& doc) {
    uno::Reference<container::XIndexAccess> sheets(doc->getSheets(), uno::UNO_QUERY_THROW);
    return uno::Reference<sheet::XSpreadsheet>(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
  }
  // Column and row are 0-based; throws when no spreadsheet carries the name.
  uno::Reference<table::XCell> Cell(const std::string& name, int column, int row) {
    uno::Reference<sheet::XSpreadsheetDocument> doc = Document(name);
    if (!doc.is()) throw std::runtime_error("no spreadsheet named " + name);
    return Sheet(doc)->getCellByPosition(column, row);
  }
};

CalcDriver::CalcDriver() = default;
// An attached office (office_ 0) is only let go here, never terminated.
CalcDriver::~CalcDriver() { Stop(); }

bool CalcDriver::Start(const std::string& officeDir, const std::string& pipe, const std::string& profileDir,
                       std::string* error, bool headless) {
  // officeDir needs its trailing slash and profileDir must be absolute, since both are
  // concatenated as they stand, e.g. "/usr/lib/libreoffice/program/" + "soffice".
  std::vector<std::string> args = {officeDir + "soffice", "--accept=pipe,name=" + pipe + ";urp;",
                                   "--norestore",         "--nologo",
                                   "--nodefault",         "-env:UserInstallation=file://" + profileDir};
  if (headless) {
    args.push_back("--headless");
    args.push_back("--invisible");
  }
  std::vector<char*> argv;
  // argv points into the strings of args, which must outlive posix_spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {0, 1, 2})  // nothing of it keeps the test's output open
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // its own group, ended as one
  // posix_spawn takes argv[0] as a path, with no search of PATH.
  const int rc = posix_spawn(&office_, argv[0], &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    // A zeroed pid keeps Stop from waiting on or signalling a process that never started.
    office_ = 0;
    *error = "cannot start " + args[0];
    return false;
  }
  // On a failed connection Stop reaps the spawned office: uno_ is null, so it waits up to 30 s and
  // then kills the group.
  if (Attach(officeDir, pipe, error)) return true;
  Stop();
  return false;
}

bool CalcDriver::Attach(const std::string& officeDir, const std::string& pipe, std::string* error) {
  // One local context for every driver of the program, never released: a
  // static destructor would run after the UNO libraries were torn down.
  static const auto* local = [&officeDir] {
    rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"), U("vnd.sun.star.pathname:" + officeDir + "fundamentalrc"));
    return new uno::Reference<uno::XComponentContext>(cppu::defaultBootstrap_InitialComponentContext());
  }();
  uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(*local);
  // Retries for up to 120 s, 100 ms apart; *error holds the last attempt's message and gets a
  // prefix if time runs out.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    try {
      // A fresh holder per attempt, reset on failure, so uno_ is either fully connected or null.
      uno_ = std::make_unique<Uno>();
      uno_->remote.set(resolver->resolve(U("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext")),
                       uno::UNO_QUERY_THROW);
      uno_->desktop = frame::Desktop::create(uno_->remote);
      return true;
    } catch (const uno::Exception& e) {
      // Not accepting yet, or still setting itself up.
      *error = rtl::OUStringToOString(e.Message, RTL_TEXTENCODING_UTF8).getStr();
      uno_.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  *error = "soffice did not answer: " + *error;
  return false;
}

void CalcDriver::Stop() {
  // Terminate only an office both connected and spawned here; an attached one merely loses its
  // references below.
  if (uno_ && office_ > 0) {
    try {
      uno_->desktop->terminate();
    } catch (const uno::Exception&) {
      // The connection ends with the office.
    }
  }
  uno_.reset();
  if (office_ > 0) {
    if (!WaitForExit(office_, std::chrono::seconds(30))) {
      // The negative pid signals the whole process group that POSIX_SPAWN_SETSID created, children
      // included.
      kill(-office_, SIGKILL);
      waitpid(office_, nullptr, 0);
    }
    office_ = 0;
  }
}

bool CalcDriver::HasDocument(const std::string& sheet) { return uno_->Document(sheet).is(); }

void CalcDriver::SetNumber(const std::string& sheet, int column, int row, double value) {
  uno_->Cell(sheet, column, row)->setValue(value);
}

void CalcDriver::SetText(const std::string& sheet, int column, int row, const std::string& text) {
  uno::Reference<text::XText>(uno_->Cell(sheet, column, row), uno::UNO_QUERY_THROW)->setString(U(text));
}

double CalcDriver::Number(const std::string& sheet, int column, int row) {
  return uno_->Cell(sheet, column, row)->getValue();
}

// Reads the cell's number format key and looks up its Type in the document's formats; DATE is
// tested as a bit, so date-time formats count as dates too.
bool CalcDriver::IsDateCell(const std::string& sheet, int column, int row) {
  sal_Int32 key = 0;
  uno::Reference<beans::XPropertySet>(uno_->Cell(sheet, column, row), uno::UNO_QUERY_THROW)
      ->getPropertyValue("NumberFormat") >>= key;
  uno::Reference<util::XNumberFormatsSupplier> formats(uno_->Document(sheet), uno::UNO_QUERY_THROW);
  sal_Int16 type = 0;
  formats->getNumberFormats()->getByKey(key)->getPropertyValue("Type") >>= type;
  return (type & util::NumberFormat::DATE) != 0;
}

void CalcDriver::DeleteRows(const std::string& sheet, int row, int count) {
  uno::Reference<sheet::XSpreadsheetDocument> doc = uno_->Document(sheet);
  // removeByIndex takes the 0-based first row and the number of rows to remove.
  uno::Reference<table::XColumnRowRange>(Uno::Sheet(doc), uno::UNO_QUERY_THROW)
      ->getRows()
      ->removeByIndex(row, count);
}

// Returns terminate's result, which is false when the office refuses to quit.
bool CalcDriver::Quit() { return uno_->desktop->terminate(); }

void CalcDriver::PlaceWindow(const std::string& sheet, int x, int y, int width, int height) {
  uno::Reference<frame::XModel> model(uno_->Document(sheet), uno::UNO_QUERY_THROW);
  // POSSIZE applies both position and size in one call.
  model->getCurrentController()->getFrame()->getContainerWindow()->setPosSize(x, y, width, height,
                                                                              awt::PosSize::POSSIZE);
}

void CalcDriver::Dispatch(const std::string& sheet, const std::string& command) {
  uno::Reference<frame::XModel> model(uno_->Document(sheet), uno::UNO_QUERY);
  if (!model.is()) throw std::runtime_error("no spreadsheet named " + sheet);
  uno::Reference<frame::XDispatchProvider> frame(model->getCurrentController()->getFrame(),
                                                 uno::UNO_QUERY_THROW);
  // Empty target frame name and zero search flags send the command to this document's own frame.
  frame::DispatchHelper::create(uno_->remote)->executeDispatch(frame, U(command), OUString(), 0, {});
}
