// The socket behind a LibreOffice pipe name, and whether it may be spoken to.
// No UNO here, so that tests check it directly.
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_CALC_OFFICE_PIPE_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_CALC_OFFICE_PIPE_H

#include <sys/types.h>

#include <string>

namespace calc {

// Where LibreOffice puts the socket of a pipe it accepts on for user (its own
// rule: /tmp, else /var/tmp, "OSL_PIPE_" + uid + "_" + name). Empty when
// neither folder is writable (the office then uses a place we cannot check).
std::string PipeSocketPath(const std::string& pipeName, uid_t user);

enum class PipeOwner {
  None,     // nothing there: no office accepts on the name yet
  Ours,     // a socket of user's in a folder where nobody else can replace it
  Foreign,  // anything else; never connected to
};

// Whatever is at socketPath is looked at, never followed. A socket there was
// made by the process that listens on it, so its owner is who would receive
// the series and send back the values written to the store.
PipeOwner CheckPipe(const std::string& socketPath, uid_t user);

// The process that listens on the socket at socketPath (the kernel keeps who
// called listen), or 0 when nothing accepts there.
pid_t PipeServer(const std::string& socketPath);

// True when pid is ancestor, or runs under it (ancestor is its parent, or
// its parent's parent, and so on), as /proc tells now.
bool RunsUnder(pid_t pid, pid_t ancestor);

}  // namespace calc

#endif
