// Loading modules (plug-ins and the program's own) by absolute path.
#ifndef MIRABAR_BASE_MODULE_H
#define MIRABAR_BASE_MODULE_H

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

class Module {
 public:
  // dlopen(RTLD_NOW | RTLD_LOCAL) of an absolute path; never a search of the
  // system library paths. Code that anyone else may replace is never run: the
  // module must be a plain file (not a link) that neither it nor its folder
  // lets others change, owned by user or root (owner_check.h). The file is
  // opened once and that very file is loaded, so nothing can be swapped in
  // between the check and the load. Null handle (and *error) otherwise.
  static Module Load(const std::string& absolutePath, std::string* error = nullptr, uid_t user = ::getuid());

  Module() = default;
  Module(Module&& o) noexcept : handle_(o.handle_), fd_(o.fd_) {
    o.handle_ = nullptr;
    o.fd_ = -1;
  }
  Module& operator=(Module&& o) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // A Module left in scope is unloaded; call Keep() to leave it loaded for the
  // rest of the run (modules whose code has run are never unloaded).
  ~Module() { Unload(); }

  explicit operator bool() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  void Unload();
  void Keep() {
    handle_ = nullptr;
    fd_ = -1;  // the loaded file's descriptor stays open with it
  }

 private:
  Module(void* h, int fd) : handle_(h), fd_(fd) {}
  void* handle_ = nullptr;
  // The descriptor the module was loaded through ("/proc/self/fd/N" is its
  // name in the loader). It stays open while the loader may still hold that
  // name, or a later module opened as the same number would be taken for it.
  int fd_ = -1;
};

// Plain files of a folder whose names end with the extension (".so"), no
// directories and no hidden files (a leading dot), sorted by byte order so
// that the order of binding is the same on every file system.
std::vector<std::string> ListPlainFiles(const std::string& folder, const std::string& extension);

#endif
