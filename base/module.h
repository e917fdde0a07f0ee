// Loading plug-in modules by absolute path.
#ifndef MIRABAR_BASE_MODULE_H
#define MIRABAR_BASE_MODULE_H

#include <string>
#include <vector>

class Module {
 public:
  // dlopen(RTLD_NOW | RTLD_LOCAL) of an absolute path; never a search of the
  // system library paths. Null handle (and *error) when it does not load.
  static Module Load(const std::string& absolutePath, std::string* error = nullptr);
  // True while the module at this path is mapped in the process.
  static bool IsLoaded(const std::string& absolutePath);

  Module() = default;
  Module(Module&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Module& operator=(Module&& o) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // A Module left in scope is unloaded; call Keep() to leave it loaded for the
  // rest of the run (modules whose code has run are never unloaded).
  ~Module() { Unload(); }

  explicit operator bool() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  void Unload();
  void Keep() { handle_ = nullptr; }

 private:
  explicit Module(void* h) : handle_(h) {}
  void* handle_ = nullptr;
};

// Plain files of a folder whose names end with the extension (".so"), no
// directories and no hidden files (a leading dot), sorted by byte order so
// that the order of binding is the same on every file system.
std::vector<std::string> ListPlainFiles(const std::string& folder, const std::string& extension);

#endif
