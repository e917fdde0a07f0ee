#include "app/tools/spreadsheet/calc/office_pipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace calc {

std::string PipeSocketPath(const std::string& pipeName, uid_t user) {
  const char* dir = ::access("/tmp", W_OK) == 0       ? "/tmp"
                    : ::access("/var/tmp", W_OK) == 0 ? "/var/tmp"
                                                      : nullptr;
  if (!dir) return {};
  return std::string(dir) + "/OSL_PIPE_" + std::to_string(user) + "_" + pipeName;
}

PipeOwner CheckPipe(const std::string& socketPath, uid_t user) {
  if (socketPath.empty()) return PipeOwner::Foreign;
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) != 0) return errno == ENOENT ? PipeOwner::None : PipeOwner::Foreign;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != user) return PipeOwner::Foreign;
  // In a folder others can write, only the sticky bit keeps them from
  // putting their own socket in the place of ours.
  const std::string dir = socketPath.substr(0, socketPath.rfind('/'));
  struct stat folder {};
  if (::lstat(dir.empty() ? "/" : dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return PipeOwner::Foreign;
  if (folder.st_uid != 0 && folder.st_uid != user) return PipeOwner::Foreign;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !(folder.st_mode & S_ISVTX)) return PipeOwner::Foreign;
  return PipeOwner::Ours;
}

}  // namespace calc
