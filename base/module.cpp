#include "module.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

Module Module::Load(const std::string& absolutePath, std::string* error) {
  if (absolutePath.empty() || absolutePath.front() != '/') {
    if (error) *error = "not an absolute path: " + absolutePath;
    return Module();
  }
  void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && error) {
    const char* e = dlerror();
    *error = e ? e : "dlopen failed";
  }
  return Module(h);
}

bool Module::IsLoaded(const std::string& absolutePath) {
  void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);  // drops only the reference RTLD_NOLOAD just took
  return true;
}

Module& Module::operator=(Module&& o) noexcept {
  if (this != &o) {
    Unload();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

void* Module::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void Module::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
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
  std::sort(names.begin(), names.end());
  return names;
}
