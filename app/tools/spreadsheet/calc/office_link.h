// The connection of this process to a LibreOffice process over a UNO pipe.
#ifndef MIRABAR_TOOLS_SPREADSHEET_CALC_OFFICE_LINK_H
#define MIRABAR_TOOLS_SPREADSHEET_CALC_OFFICE_LINK_H

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <string>

namespace calc {

namespace uno = com::sun::star::uno;

struct OfficeLink {
  uno::Reference<com::sun::star::bridge::XBridge> bridge;
  uno::Reference<uno::XComponentContext> remoteContext;
  uno::Reference<com::sun::star::frame::XDesktop2> desktop;
};

struct OfficeStart {
  std::string officeDir;   // with its closing "/"
  std::string pipeName;
  std::string profileUrl;  // empty: the user's profile
  bool headless = false;
};

enum class LinkFailure { None, NotInstalled, NoConnection };

// Connects to the office process on the pipe; when nothing answers, starts
// soffice accepting on it and waits for it to answer. A running LibreOffice of
// the user's takes the accept over from the new soffice, which then exits.
LinkFailure ConnectOffice(const OfficeStart& start, OfficeLink* link, std::string* error);

// Ends the connection (the office process goes on).
void DisconnectOffice(OfficeLink* link) noexcept;

std::string ToUtf8(const rtl::OUString& s);
rtl::OUString FromUtf8(const std::string& s);

}  // namespace calc

#endif
