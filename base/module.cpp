/*
 * Loads a shared library only after checking that neither its folder nor the file can be changed
 * by anyone but the owner. The library is loaded through the descriptor that was checked, so a
 * file swapped in under the same name afterwards is not the one loaded. Module owns the dlopen
 * handle and that descriptor until Unload. ListPlainFiles gives sorted candidate names.
 */
#include "base/module.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "base/owner_check.h"
#include "base/step_hook.h"

namespace {

// Opening this name reaches the file the descriptor refers to, not whatever the path names by
// then.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The module's file, opened without following a link inside a folder that
// was checked through the same descriptor it is opened from.
FileHandle OpenCheckedModule(const std::string& path, uid_t user, std::string* error) {
  // Load has checked that the path is absolute, so a slash is found; a module directly under the
  // root gets the folder "/".
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  int dirFd = -1;
  if (!OpenFolderOnlyOwnerCanChange(folder, user, &dirFd, error)) return {};
  const FileHandle dir(dirFd);
  struct stat st {};
  // errno is cleared so that a refusal that sets no errno reads as "not a plain file".
  errno = 0;
  FileHandle fd = OpenRegularFileAt(dir.get(), path.substr(slash + 1), false, false, &st);
  if (!fd) {
    *error = path + ": " +
             (errno == ELOOP ? "a link, not the module itself"
              : errno        ? std::strerror(errno)
                             : "not a plain file");
    return {};
  }
  if (!OnlyOwnerCanChange(st, user)) {
    *error = path + ": writable by others or not ours";
    return {};
  }
  return fd;
}

}  // namespace

Module Module::Load(const std::string& absolutePath, std::string* error, uid_t user) {
  std::string text;
  if (!error) error = &text;
  if (absolutePath.empty() || absolutePath.front() != '/') {
    *error = "not an absolute path: " + absolutePath;
    return Module();
  }
  FileHandle fd = OpenCheckedModule(absolutePath, user, error);
  if (!fd) return Module();
  Step("module:checked");
  // RTLD_NOW resolves every symbol now, so a missing one fails here rather than at a later call;
  // RTLD_LOCAL keeps the module's symbols from libraries loaded after it.
  void* h = dlopen(FdPath(fd.get()).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    *error = absolutePath + ": " + (e ? e : "dlopen failed");
    return Module();
  }
  return Module(h, fd.release());
}

Module& Module::operator=(Module&& o) noexcept {
  if (this != &o) {
    Unload();
    handle_ = o.handle_;
    fd_ = o.fd_;
    o.handle_ = nullptr;
    o.fd_ = -1;
  }
  return *this;
}

void* Module::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

// RTLD_NOLOAD returns a handle only while the library is still loaded, and that handle is one more
// reference, which is closed again at once. The descriptor is closed only when the library is
// gone.
void Module::Unload() {
  if (!handle_) return;
  dlclose(handle_);
  handle_ = nullptr;
  // Another Module of the same file keeps it mapped, under this name too.
  if (void* still = dlopen(FdPath(fd_).c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
  } else {
    ::close(fd_);
  }
  fd_ = -1;
}

std::vector<std::string> ListPlainFiles(const std::string& folder, const std::string& extension) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    if (name.size() <= extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    std::error_code sec;
    if (!it->is_regular_file(sec)) continue;  // follows symlinks to regular files
    names.push_back(std::move(name));
  }
  // Sorted, because directory order is not fixed.
  std::sort(names.begin(), names.end());
  return names;
}
