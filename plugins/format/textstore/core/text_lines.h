// Reading a text data file the way text mode reads it in pieces: a CR LF pair
// becomes one LF, and each entry holds at most 299 characters, its LF included,
// so a longer physical line becomes two or more entries. A lone CR stays. The
// text of an entry ends at its first NUL, as a C string would.
//
// Three readers share the one piece rule: LineReader walks a file forward with
// a fixed buffer (no list of lines), ReverseLineReader walks it backward from
// the end (the head-and-tail paths), and LoadLines keeps every entry in memory
// (the whole-file paths).
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_LINES_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_LINES_H

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"

namespace textstore {

inline constexpr std::size_t kMaxPiece = 299;

// One entry of a file. piece: its bytes as text mode gives them; text: the
// same up to its first NUL; offset: where it starts in the file; rawLength:
// the file bytes it covers (one more than the piece when a CR was dropped).
struct LineEntry {
  std::string_view piece;
  std::string_view text;
  off_t offset = 0;
  std::size_t rawLength = 0;
};

// A line that is empty once the bytes 0..32 at both ends are removed.
bool IsBlankLine(std::string_view text) noexcept;

// The piece that starts at p, given avail bytes from p, of which all that are
// left in the file when atEnd. Returns the file bytes it covers, or 0 when more
// bytes are needed (fewer than 300 at hand and not atEnd). When it ends with
// CR LF the CR is overwritten by the LF in place, so the piece is [p, p+length).
struct PieceSize {
  std::size_t raw = 0;
  std::size_t length = 0;
};
PieceSize TakePiece(char* p, std::size_t avail, bool atEnd) noexcept;

// A file descriptor (not owned) to read at offsets, with the file's first
// bytes when they were read before: reads within them cost no call. A small
// file read whole once serves every reader of a command.
struct FileBytes {
  FileBytes(int descriptor, std::string_view first = {})
      : fd(descriptor), start(first) {}  // NOLINT: a plain descriptor is one
  // As ReadFileAt.
  ssize_t ReadAt(void* dst, std::size_t n, off_t at) const;
  int fd;
  std::string_view start;
};

// The whole file when it has at most kSmallFile bytes, else nothing: what a
// head-and-tail command reads first, in one call. Kept small: the readers copy
// what they are served, and buffers that outgrow what the heap keeps between
// calls cost a page fault per page at every call, far more than two reads.
inline constexpr off_t kSmallFile = 16 * 1024;
std::string ReadSmallFile(int fd, off_t size, bool& failed);

// Forward through a file, from its current start.
class LineReader {
 public:
  explicit LineReader(FileBytes file, off_t start = 0, std::size_t bufferSize = 1 << 20);
  // The file ends at `end` for this reader: the bytes behind it are never read.
  void StopAt(off_t end) { stop_ = end; }
  // The next entry, valid until the next call; false at the end or on a read error.
  bool Next(LineEntry& e);
  bool failed() const { return failed_; }

 private:
  [[nodiscard]] bool Refill();
  std::size_t NulFrom(std::size_t from) const;

  FileBytes file_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_, pos_ = 0, end_ = 0;
  std::size_t nul_ = 0;  // the first NUL at or after pos_, or end_
  off_t bufOffset_;      // file offset of buf_[0]
  off_t stop_ = -1;      // no end but the file's when negative
  bool atEnd_ = false, failed_ = false;
};

// Backward from the end of a file of the given size: the last entry first.
class ReverseLineReader {
 public:
  ReverseLineReader(FileBytes file, off_t size);
  // The previous entry, valid until the next call; false at the start or on a read error.
  bool Prev(LineEntry& e);
  bool failed() const { return failed_; }

 private:
  [[nodiscard]] bool LoadLine();  // the physical line that ends at cursor_
  [[nodiscard]] bool FindLineStart(off_t& start);
  [[nodiscard]] bool ReadBefore(std::size_t bytes);

  FileBytes file_;
  std::string buf_;  // the file bytes [bufStart_, cursor_)
  off_t bufStart_, cursor_;
  std::string line_;  // the current physical line, its pieces fixed in place
  off_t lineStart_ = 0;
  std::vector<PieceSize> pieces_;  // of line_, in file order; handed out from the back
  std::vector<std::size_t> pieceAt_;
  bool failed_ = false;
};

// Every entry of a file in memory.
class LineList {
 public:
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  std::string_view piece(std::size_t i) const;
  std::string_view text(std::size_t i) const;
  void pop_back();
  void push_back(std::string_view piece);

 private:
  std::string bytes_;
  std::vector<std::size_t> starts_;  // start of each entry in bytes_; the last runs to the end
};

// Nothing when the file cannot be opened or read.
[[nodiscard]] std::optional<LineList> LoadLines(const std::string& path);
// The same from an open file, read from its start.
[[nodiscard]] std::optional<LineList> LoadLines(int fd);
// Removes blank entries from the end, up to the first entry that is not blank.
void DropTrailingBlankLines(LineList& lines);

// The start of a file: the entry behind the first `skip` ones (the first data
// line) and where it starts; firstData is the file size when there is none.
struct FileHead {
  std::size_t entries = 0;  // how many entries the file starts with, up to skip + 1
  off_t firstData = 0;
  std::string text;  // of the first data line
  bool failed = false;
};
FileHead ReadFileHead(FileBytes file, off_t size, std::size_t skip);

// The files beneath the lines come through base (file_io.h).
using ::FileHandle;
using ::FileSize;
using ::ReadFileAt;
// Writing never goes through a symbolic link (errno ELOOP): it could lead out
// of the folder. Reading follows one.
[[nodiscard]] inline FileHandle OpenDataFile(const std::string& path, bool writable = false,
                                             struct stat* info = nullptr) {
  return OpenRegularFile(path, writable, !writable, info);
}
// The data file at path, found from its folder when that is open as folderFd.
[[nodiscard]] FileHandle OpenDataFileIn(int folderFd, const std::string& path, bool writable,
                                        struct stat* info);
[[nodiscard]] inline FileHandle OpenForReading(const std::string& path, struct stat* info = nullptr) {
  return OpenDataFile(path, false, info);
}

}  // namespace textstore

#endif
