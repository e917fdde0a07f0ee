// Whether a settings file has a section, named without regard to case as the
// file's own look-ups do; an empty section counts.
#ifndef MIRABAR_TESTS_SUPPORT_INI_PROBE_H
#define MIRABAR_TESTS_SUPPORT_INI_PROBE_H

#include <algorithm>
#include <string_view>

#include "base/encoding.h"
#include "base/ini_file.h"

inline bool HasSection(const IniFile& ini, std::string_view name) {
  const auto sections = ini.ReadSections();
  return std::any_of(sections.begin(), sections.end(),
                     [&](const std::string& s) { return SameTextCi(s, name); });
}

#endif
