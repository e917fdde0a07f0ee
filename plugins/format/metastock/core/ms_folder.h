// The files of a MetaStock folder as the store finds them: names resolved
// without regard to letter case (folders made on other systems hold "F1.DAT"
// or "Master"), whole-file reads with "missing" told apart from "unreadable",
// the folder's settings; the folder lock that serialises processes and the
// kill points of the tests come from base (folder_lock.h, step_hook.h).
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_FOLDER_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_FOLDER_H

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/folder_lock.h"
#include "base/step_hook.h"
#include "plugins/format/metastock/core/ms_layout.h"

namespace metastock {

// Whether a request names a folder: with none, the files would land in the
// working directory of the process.
inline bool FolderGiven(std::string_view dir) { return !dir.empty(); }

// dir + "/" + name, with no doubled slash.
std::string FolderFile(std::string_view dir, std::string_view name);
// The folder's file of that name: the exact name when it exists, else the one
// file whose name differs from it only in ASCII letter case, else the exact
// name (for a file to be created).
std::string ResolveFile(std::string_view dir, std::string_view name);
// "F<n>.dat".
std::string DataFileName(int number);
// The numbers 1 to 255 that files of the folder take, "F<n>.dat" or "F<n>.mwd"
// in any letter case, whatever they are (a link too); false when the folder
// cannot be listed.
[[nodiscard]] bool NumbersOfFiles(std::string_view dir, std::bitset<256>& numbers);

enum class ReadResult { kOk, kMissing, kFailed };
// At most maxBytes of the file.
[[nodiscard]] ReadResult ReadFileHead(const std::string& path, std::size_t maxBytes, std::string& bytes);

// [main] time_frame, fields_num, ida_time of the folder's "_format_.ini" (the
// low byte of each), the defaults 68, 7, 60 for a missing file or key.
MsLayout ReadOptions(std::string_view dir);
// Writes the three keys and keeps every other key of the file.
[[nodiscard]] bool WriteOptions(std::string_view dir, const MsLayout& layout);

}  // namespace metastock

#endif
