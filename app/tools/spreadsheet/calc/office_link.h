// The connection of this process to a LibreOffice process over a UNO pipe.
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_CALC_OFFICE_LINK_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_CALC_OFFICE_LINK_H

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <chrono>
#include <string>

namespace calc {

namespace uno = com::sun::star::uno;

struct OfficeLink {
  uno::Reference<com::sun::star::bridge::XBridge> bridge;
  uno::Reference<uno::XComponentContext> remoteContext;
  uno::Reference<com::sun::star::frame::XDesktop2> desktop;
};

struct OfficeStart {
  std::string officeDir;  // with its closing "/"
  std::string pipeName;
  std::string profileUrl;  // empty: the user's profile
  bool headless = false;
  std::chrono::milliseconds answerTimeout{20000};
};

enum class LinkFailure { None, NotInstalled, NoConnection, ForeignPipe, TimedOut };

// Connects to the office process on the pipe; when nothing answers, starts
// soffice accepting on it and waits for it to answer. A running LibreOffice of
// the user's takes the accept over from the new soffice, which then exits.
// Only a socket of this user's is ever connected to (ForeignPipe otherwise),
// and an office that accepts but does not answer in time is let go (TimedOut).
LinkFailure ConnectOffice(const OfficeStart& start, OfficeLink* link, std::string* error);

// Lets go of the link; the connection stays open for the next edit.
void DisconnectOffice(OfficeLink* link) noexcept;

// Ends the office process this module started, when it still runs and holds
// no document: asks it to quit, waits for it up to a deadline, then kills its
// process group. An office the user had running (it took the accept over and
// our soffice exited) and one that holds documents are left alone.
void EndOffice() noexcept;

std::string ToUtf8(const rtl::OUString& s);
rtl::OUString FromUtf8(const std::string& s);

}  // namespace calc

#endif
