/*
 * Decides from stat data whether only the user (or root) can change a file or folder. It also
 * opens or creates a folder and applies those tests to exactly what was opened or created.
 */
#include "base/owner_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool OnlyOwnerCanChange(const struct stat& st, uid_t user) {
  // Any group or other write bit refuses the object, whoever owns it. An object owned by root
  // passes as well as the user's own.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return st.st_uid == user || st.st_uid == 0;
}

bool OpenFolderOnlyOwnerCanChange(const std::string& path, uid_t user, int* dirFd, std::string* error) {
  // An empty path means the current folder. The check uses fstat on the open descriptor, so it is
  // about the folder actually opened.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, path + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && OnlyOwnerCanChange(st, user);
  if (!ok) SetError(error, path + ": the folder is writable by others or not ours");
  // The descriptor goes to the caller only on success; otherwise it is closed here.
  if (ok && dirFd)
    *dirFd = fd;
  else
    ::close(fd);
  return ok;
}

bool IsPrivateFolder(const struct stat& st, uid_t user) {
  return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 077) == 0;
}

bool EnsurePrivateFolder(const std::string& path, uid_t user, std::string* error) {
  std::error_code ec;
  const std::filesystem::path folder(path);
  // Errors here are ignored: a missing parent shows up as the mkdir error below.
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, path + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !IsPrivateFolder(st, user)) {
    SetError(error, path + ": not a private folder of this user (a folder of its own, mode 0700)");
    return false;
  }
  return true;
}
