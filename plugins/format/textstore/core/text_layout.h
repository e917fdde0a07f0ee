// How the lines of a folder's text data files are laid out: the text keys of
// "<folder>/_format_.ini", section [main]. The store reads them afresh at the
// start of every command that touches data files and never writes them; the
// layout dialog writes them.
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_LAYOUT_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_LAYOUT_H

#include <fcntl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textstore {

// Field letters of `columns`: D date, T time, O H L C prices, V volume,
// I open interest, N ticker, U custom text; any other character is a field
// that is read over and written empty. Separators are single bytes (a stored
// code above 127 comes back negative); 0 in del_date/del_time means fixed widths.
struct TextLayout {
  std::uint16_t columns_n = 7;
  std::string columns = "DTOHLCV";
  char del_column = ',';
  std::uint16_t spaces_n = 0;
  char del_date = '/';
  char del_time = ':';
  std::uint16_t format_date = 0;  // 0..5, see the date forms
  std::uint16_t format_time = 0;  // 0 hours:minutes, 1 with seconds
  std::string custom_col = "D";
  char del_decimal = '.';
  std::uint16_t dec_n = 5;
  bool add_header = true;
  std::uint16_t skip_line = 1;
  std::uint16_t vol_trunc = 0;
  bool ext_csv = false;

  bool operator==(const TextLayout&) const = default;
};

// The layout of a folder without a settings file. Its files skip one line
// when they are read, so they start with the header line.
TextLayout NoFileLayout();
// The value of every key a settings file lacks: fixed-width dates and times,
// four decimals, four skipped lines.
TextLayout MissingKeyLayout();

inline constexpr const char* kLayoutFileName = "_format_.ini";
inline constexpr const char* kLayoutSection = "main";

// "<folder>/_format_.ini", and whether the folder has one.
std::string LayoutFilePath(std::string_view folder);
// folderFd: the folder, open (AT_FDCWD: found by its path).
bool HasLayoutFile(std::string_view folder, int folderFd = AT_FDCWD);
// The folder's layout: NoFileLayout() without a settings file, otherwise every
// key from [main] with MissingKeyLayout() for the missing or unreadable ones.
// Nothing, with *why, when a settings file stands there but cannot be read: not
// a regular file (a FIFO, a folder), a link that leads nowhere or round in a
// loop, no right to read it, or bytes that are no text (a NUL or another
// control byte than Tab, CR and LF). Any layout guessed there would misread
// the stored lines and write new ones in another layout behind them.
[[nodiscard]] std::optional<TextLayout> ReadFolderLayout(std::string_view folder, int folderFd = AT_FDCWD,
                                                         std::string* why = nullptr);
// The same, with NoFileLayout() for a settings file that cannot be read: a
// start for the dialog, never a layout to read or write data files with.
TextLayout ReadTextLayout(std::string_view folder, int folderFd = AT_FDCWD);
// ".csv" exactly when the settings file exists and ext_csv reads true, else ".txt".
const char* DataFileExtension(std::string_view folder);
inline const char* DataFileExtension(const TextLayout& layout) { return layout.ext_csv ? ".csv" : ".txt"; }
// Writes all fifteen keys into [main], keeping every other key of the file.
// Refused, with *error, while the file stands there but cannot be read
// (ReadFolderLayout): it is never replaced by the keys alone.
[[nodiscard]] bool WriteTextLayout(std::string_view folder, const TextLayout& layout,
                                   std::string* error = nullptr);

// The letters that take part: the first columns_n of columns. Positions beyond
// the text are other letters, so they never matter and are left out.
std::string_view UsedColumns(const TextLayout& layout) noexcept;

}  // namespace textstore

#endif
