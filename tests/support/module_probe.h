// Whether this process holds a module, asked without loading it: the tests'
// view of what the host loaded and let go.
#ifndef MIRABAR_TESTS_SUPPORT_MODULE_PROBE_H
#define MIRABAR_TESTS_SUPPORT_MODULE_PROBE_H

#include <dlfcn.h>

#include <string>

inline bool ModuleIsLoaded(const std::string& absolutePath) {
  void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);  // drops only the reference RTLD_NOLOAD just took
  return true;
}

#endif
