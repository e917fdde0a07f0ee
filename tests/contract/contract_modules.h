// The plug-in modules the build produces, as the contract suites see them:
// each loaded once per process and described by its info entries, which run
// on the main thread before any command, as the host runs them. The list
// comes from the build (every mb_add_plugin deliverable), so a new plug-in is
// covered by being built.
#ifndef MIRABAR_TESTS_CONTRACT_CONTRACT_MODULES_H
#define MIRABAR_TESTS_CONTRACT_CONTRACT_MODULES_H

#include <string>
#include <vector>

#include "plugin_api/mbapi.h"

struct ContractModule {
  std::string path;
  std::string name;  // the file stem, for test names
  bool isSource = false;
  bool isFormat = false;
};

// Every module of the build, in the order the build lists them.
const std::vector<ContractModule>& BuiltModules();
std::vector<ContractModule> BuiltSources();
std::vector<ContractModule> BuiltFormats();
std::string ModuleName(const ContractModule& m);

// A module's entries, bound once; the info entries have run (the first
// call from here) with the process in a working folder of its own, where the
// plug-ins find no settings and so reach no network.
struct BoundSource {
  TMbpsInfo info = nullptr;
  TMbpsHandle handle = nullptr;
  TSourceInfo record{};
  int infoResult = 0;
};
struct BoundFormat {
  TMbpfInfo info = nullptr;
  TMbpfHandle handle = nullptr;
  TFormatInfo record{};
  int infoResult = 0;
};
const BoundSource& BindSource(const ContractModule& m);
const BoundFormat& BindFormat(const ContractModule& m);

// The process's own working folder (ends with "/").
const std::string& ContractFolder();

// The defined dynamic symbols of a module file, by name.
std::vector<std::string> ExportedSymbols(const std::string& path);

#endif
