/*
 * Finds the plug-in modules the build lists and binds their entries for the contract suites. The
 * list file is read once into a static vector, and each module is loaded to learn its kind from
 * which info symbol it exports. Binding keeps one record per module path behind a shared mutex: it
 * moves the process into its own folder first, then runs the info entry once, so every later test
 * sees that same record.
 */
#include "tests/contract/contract_modules.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/module.h"
#include "tests/support/temp_dir.h"

namespace {

// Shared by both bind functions, so no source and format info entries ever run at the same time.
std::mutex g_bindMu;

std::vector<ContractModule> ReadModuleList() {
  std::vector<ContractModule> modules;
  std::ifstream list(MB_CONTRACT_MODULE_LIST);
  std::string path;
  while (std::getline(list, path)) {
    // Blank lines are skipped; any other line is taken as a module path.
    if (path.empty()) continue;
    ContractModule m;
    m.path = path;
    m.name = std::filesystem::path(path).stem().string();
    Module mod = Module::Load(path);
    // A module exporting both info entries counts as both kinds; one that fails to load counts as
    // neither.
    m.isSource = mod && mod.Symbol(kMbpsInfoName);
    m.isFormat = mod && mod.Symbol(kMbpfInfoName);
    mod.Keep();  // its static set-up ran; the host never unloads such a module either
    modules.push_back(std::move(m));
  }
  return modules;
}

void* SymbolOf(const ContractModule& m, const char* name) {
  Module mod = Module::Load(m.path);
  void* sym = mod ? mod.Symbol(name) : nullptr;
  mod.Keep();
  return sym;
}

}  // namespace

const std::vector<ContractModule>& BuiltModules() {
  static const std::vector<ContractModule> modules = ReadModuleList();
  return modules;
}

std::vector<ContractModule> BuiltSources() {
  std::vector<ContractModule> out;
  for (const auto& m : BuiltModules())
    if (m.isSource) out.push_back(m);
  return out;
}

std::vector<ContractModule> BuiltFormats() {
  std::vector<ContractModule> out;
  for (const auto& m : BuiltModules())
    if (m.isFormat) out.push_back(m);
  return out;
}

std::string ModuleName(const ContractModule& m) {
  std::string name;
  // Gtest parameter names take only letters, digits and underscores, so a stem "a-b.c" becomes
  // "a_b_c".
  for (char c : m.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

const std::string& ContractFolder() {
  // Made at the first use and removed when the process ends. The working
  // folder moves there before any info entry runs.
  static const TempDir dir;
  // The comma expression ties the folder change to this static's one-time, thread-safe
  // initialization.
  static const bool moved = (std::filesystem::current_path(dir.path()), true);
  (void)moved;
  return dir.path();
}

const BoundSource& BindSource(const ContractModule& m) {
  static std::map<std::string, BoundSource> bound;
  std::lock_guard<std::mutex> lock(g_bindMu);
  // A default record is inserted only on a path's first call, so its info entry runs at most once;
  // std::map keeps the returned reference valid across later inserts.
  auto [it, made] = bound.try_emplace(m.path);
  if (made) {
    ContractFolder();
    BoundSource& b = it->second;
    b.info = reinterpret_cast<TMbpsInfo>(SymbolOf(m, kMbpsInfoName));
    b.handle = reinterpret_cast<TMbpsHandle>(SymbolOf(m, kMbpsHandleName));
    // Without the info symbol, infoResult stays 0, which the suites' SetUp rejects.
    if (b.info) b.infoResult = b.info(&b.record);
  }
  return it->second;
}

const BoundFormat& BindFormat(const ContractModule& m) {
  static std::map<std::string, BoundFormat> bound;
  std::lock_guard<std::mutex> lock(g_bindMu);
  auto [it, made] = bound.try_emplace(m.path);
  if (made) {
    ContractFolder();
    BoundFormat& b = it->second;
    b.info = reinterpret_cast<TMbpfInfo>(SymbolOf(m, kMbpfInfoName));
    b.handle = reinterpret_cast<TMbpfHandle>(SymbolOf(m, kMbpfHandleName));
    if (b.info) b.infoResult = b.info(&b.record);
  }
  return it->second;
}

std::vector<std::string> ExportedSymbols(const std::string& path) {
  std::vector<std::string> names;
  // The path is quoted for the shell and stderr is dropped, so a failing nm just yields no names.
  const std::string cmd = "nm -D --defined-only '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(cmd.c_str(), "r"), ::pclose);
  if (!out) return names;
  char line[512];
  while (std::fgets(line, sizeof line, out.get())) {
    std::istringstream words(line);
    std::string address, type, name;
    if (words >> address >> type >> name) names.push_back(name);
  }
  return names;
}
