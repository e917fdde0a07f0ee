// The text-file source (lakefeed): bars out of text or CSV files that lie in
// the user's folders, one ticker per file, each folder's files laid out as
// its "_format_.ini" says (the text store's layout). It only reads.
#ifndef MIRABAR_PLUGINS_SOURCE_TEXTFILES_CORE_TEXT_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_TEXTFILES_CORE_TEXT_SOURCE_H

#include <optional>
#include <string>
#include <vector>

#include "plugins/format/textstore/core/text_layout.h"
#include "plugins/source/localframe/local_source.h"

namespace textfiles {

inline constexpr const char* kSettingsFile = "text.ini";

class TextFileSource : public localframe::LocalFileSource {
 public:
  explicit TextFileSource(std::string baseDir = "");

 protected:
  std::string SettingsFileName() const override { return kSettingsFile; }
  // ".csv" when the folder's "_format_.ini" says ext_csv, else ".txt".
  std::string DataExtension(const std::string& folder) const override;
  std::optional<std::vector<sourcecommon::Bar>> ReadBars(const localframe::DataFile& file,
                                                         const localframe::Bounds& bounds) const override;
};

// The bars of one data file under a layout: the lines from the end back to
// the first one earlier than the start (never into the skipped lines), then,
// for a bounded request, those of them before the day after the end. Only the
// tail of the file is read. Nothing when the file cannot be read or holds no
// line, or when a bounded request takes no line.
std::optional<std::vector<sourcecommon::Bar>> ReadTextTail(const std::string& path,
                                                           const textstore::TextLayout& layout,
                                                           const localframe::Bounds& bounds);

}  // namespace textfiles

#endif
