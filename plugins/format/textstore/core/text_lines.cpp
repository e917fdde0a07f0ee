/*
 * Splits a data file into text-mode entries through one rule, TakePiece, and serves them forward,
 * backward or all at once. LineReader keeps a sliding buffer: Next takes pieces from it, and
 * Refill moves the unread tail to the front and reads behind it, so a piece is never cut by a
 * buffer edge. ReverseLineReader reads blocks in front of what it holds until it has a whole
 * physical line, then splits that line into pieces and hands them out last first. LineList keeps
 * entries in one string with their start offsets, and ReadFileHead runs a small LineReader up to
 * the first data entry.
 */
#include "plugins/format/textstore/core/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace textstore {

namespace {

// What a head or a tail reader reads first, doubled while a line goes on:
// the lines a command looks for at either end are short, and every byte more
// is copied, and paged in, at every call.
constexpr std::size_t kFirstRead = 4096;

// Returns the whole piece when it holds no NUL.
std::string_view UpToNul(std::string_view piece) noexcept {
  const void* nul = std::memchr(piece.data(), '\0', piece.size());
  return nul ? piece.substr(0, static_cast<const char*>(nul) - piece.data()) : piece;
}

}  // namespace

// The cast keeps bytes above 127 from counting as blank; empty text is blank.
bool IsBlankLine(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// At most 300 bytes are looked at. Example: "ab\r\n" gives raw 4 and length 3, with the piece now
// "ab\n". A 300-byte line ending in LF without CR gives 299, and its LF follows as a piece of its
// own. At the end of the file with avail 0, this returns raw 0, which the readers take as the end.
PieceSize TakePiece(char* p, std::size_t avail, bool atEnd) noexcept {
  const std::size_t look = std::min(avail, kMaxPiece + 1);
  if (const void* lf = std::memchr(p, '\n', look)) {
    const std::size_t j = static_cast<const char*>(lf) - p;
    if (j >= 1 && p[j - 1] == '\r') {  // j <= 299: the piece holds the line end
      p[j - 1] = '\n';
      return {j + 1, j};
    }
    if (j + 1 <= kMaxPiece) return {j + 1, j + 1};
    return {kMaxPiece, kMaxPiece};  // 299 characters; the LF comes alone next
  }
  if (look > kMaxPiece) return {kMaxPiece, kMaxPiece};
  if (!atEnd) return {};
  return {avail, avail};
}

// The cached start serves a read only when the whole range lies inside it; a range that runs past
// it goes to the file whole.
ssize_t FileBytes::ReadAt(void* dst, std::size_t n, off_t at) const {
  if (at >= 0 && static_cast<std::size_t>(at) + n <= start.size()) {
    std::memcpy(dst, start.data() + at, n);
    return static_cast<ssize_t>(n);
  }
  return ReadFileAt(fd, dst, n, at);
}

FileHandle OpenDataFileIn(int folderFd, const std::string& path, bool writable, struct stat* info) {
  if (folderFd == AT_FDCWD) return OpenDataFile(path, writable, info);
  // Only the last path component is opened in the folder; without a '/', rfind gives npos, npos +
  // 1 is 0, and the whole path is used.
  return OpenRegularFileAt(folderFd, path.substr(path.rfind('/') + 1), writable, !writable, info);
}

std::string ReadSmallFile(int fd, off_t size, bool& failed) {
  std::string bytes;
  failed = false;
  // Empty or too large files give an empty string with failed false, so callers must tell the two
  // apart by size.
  if (size <= 0 || size > kSmallFile) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  failed = !ReadExactly(fd, bytes.data(), bytes.size(), 0);
  if (failed) bytes.clear();
  return bytes;
}

// ---- LineReader

LineReader::LineReader(FileBytes file, off_t start, std::size_t bufferSize)
    : file_(file),
      buf_(new char[std::max<std::size_t>(bufferSize, 4096)]),
      cap_(std::max<std::size_t>(bufferSize, 4096)),
      bufOffset_(start) {}

bool LineReader::Next(LineEntry& e) {
  for (;;) {
    // TakePiece may overwrite a CR in buf_, so the piece is read from the buffer itself.
    PieceSize s = TakePiece(buf_.get() + pos_, end_ - pos_, atEnd_);
    if (s.raw) {
      e.piece = std::string_view(buf_.get() + pos_, s.length);
      // Files hold no NUL as a rule: look for one once per buffer, not per line.
      if (nul_ < pos_) nul_ = NulFrom(pos_);
      // nul_ is at or past pos_ here, so a NUL inside this piece cuts the text and one beyond it
      // leaves the piece whole.
      e.text = nul_ < pos_ + s.length ? e.piece.substr(0, nul_ - pos_) : e.piece;
      e.offset = bufOffset_ + static_cast<off_t>(pos_);
      e.rawLength = s.raw;
      pos_ += s.raw;
      return true;
    }
    // A failed or final read ends the walk; otherwise the loop tries the refilled buffer again,
    // now perhaps with atEnd_ set.
    if (atEnd_ || failed_ || !Refill()) return false;
  }
}

bool LineReader::Refill() {
  // The unread tail moves to buf_[0] so that a piece begun in the last read stays whole.
  std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
  bufOffset_ += static_cast<off_t>(pos_);
  end_ -= pos_;
  pos_ = 0;
  const off_t from = bufOffset_ + static_cast<off_t>(end_);
  std::size_t want = cap_ - end_;
  if (stop_ >= 0)
    want = std::min<std::size_t>(want, static_cast<std::size_t>(std::max<off_t>(stop_ - from, 0)));
  ssize_t r = want ? file_.ReadAt(buf_.get() + end_, want, from) : 0;
  if (r < 0) {
    failed_ = true;
    return false;
  }
  // A read shorter than the free space, including one clipped by stop_, is taken as the end of the
  // file.
  if (static_cast<std::size_t>(r) < cap_ - end_) atEnd_ = true;
  end_ += static_cast<std::size_t>(r);
  // The buffer has moved, so the cached NUL is found again from its start.
  nul_ = NulFrom(0);
  return true;
}

std::size_t LineReader::NulFrom(std::size_t from) const {
  const void* nul = std::memchr(buf_.get() + from, '\0', end_ - from);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buf_.get()) : end_;
}

// ---- ReverseLineReader

ReverseLineReader::ReverseLineReader(FileBytes file, off_t size)
    : file_(file), bufStart_(size), cursor_(size) {}

bool ReverseLineReader::Prev(LineEntry& e) {
  while (pieces_.empty()) {
    // Each loaded line holds at least one byte, so one LoadLine gives at least one piece.
    if (cursor_ <= 0 || failed_ || !LoadLine()) return false;
  }
  PieceSize s = pieces_.back();
  std::size_t at = pieceAt_.back();
  pieces_.pop_back();
  pieceAt_.pop_back();
  e.piece = std::string_view(line_.data() + at, s.length);
  e.text = UpToNul(e.piece);
  e.offset = lineStart_ + static_cast<off_t>(at);
  e.rawLength = s.raw;
  return true;
}

bool ReverseLineReader::LoadLine() {
  off_t start;
  if (!FindLineStart(start)) return false;
  const std::size_t from = static_cast<std::size_t>(start - bufStart_);
  // buf_ keeps only [bufStart_, start) afterwards, so the next line ends where this one starts.
  line_.assign(buf_, from, static_cast<std::size_t>(cursor_ - start));
  buf_.resize(from);
  lineStart_ = start;
  cursor_ = start;
  for (std::size_t pos = 0; pos < line_.size();) {
    // atEnd is true because the whole line is at hand; the CRs rewritten here stay in line_ for
    // the views handed out.
    PieceSize s = TakePiece(line_.data() + pos, line_.size() - pos, true);
    pieces_.push_back(s);
    pieceAt_.push_back(pos);
    pos += s.raw;
  }
  return true;
}

// The line ending at cursor_ starts behind the last LF before its own last byte.
bool ReverseLineReader::FindLineStart(off_t& start) {
  std::size_t block = kFirstRead;
  if (bufStart_ >= cursor_ && !ReadBefore(block)) return false;
  // The line's own last byte, its LF, is left out of the search. Example: "a\nb\n" finds the LF at
  // 1, so the line starts at 2; next, "a" holds no LF and the line starts at 0.
  std::size_t searchEnd = static_cast<std::size_t>(cursor_ - 1 - bufStart_);
  for (;;) {
    if (const void* lf = memrchr(buf_.data(), '\n', searchEnd)) {
      start = bufStart_ + (static_cast<const char*>(lf) - buf_.data()) + 1;
      return true;
    }
    if (bufStart_ == 0) {
      start = 0;
      return true;
    }
    const std::size_t before = static_cast<std::size_t>(bufStart_);
    if (!ReadBefore(block)) return false;
    // Only the newly read bytes in front are searched; the older ones held no LF.
    searchEnd = before - static_cast<std::size_t>(bufStart_);
    block = std::min<std::size_t>(block * 2, 64 << 20);
  }
}

bool ReverseLineReader::ReadBefore(std::size_t bytes) {
  const std::size_t n = std::min<std::size_t>(bytes, static_cast<std::size_t>(bufStart_));
  std::string block(n, '\0');
  // A short read counts as a failure here: these bytes lie before a known size.
  if (file_.ReadAt(block.data(), n, bufStart_ - static_cast<off_t>(n)) != static_cast<ssize_t>(n)) {
    failed_ = true;
    return false;
  }
  // The new block goes in front, so the whole buffer is copied each time.
  buf_.insert(0, block);
  bufStart_ -= static_cast<off_t>(n);
  return true;
}

// ---- LineList

std::string_view LineList::piece(std::size_t i) const {
  // The last entry runs to the end of bytes_.
  std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
  return std::string_view(bytes_).substr(starts_[i], end - starts_[i]);
}

std::string_view LineList::text(std::size_t i) const { return UpToNul(piece(i)); }

void LineList::pop_back() {
  bytes_.resize(starts_.back());
  starts_.pop_back();
}

void LineList::push_back(std::string_view piece) {
  starts_.push_back(bytes_.size());
  bytes_.append(piece);
}

std::optional<LineList> LoadLines(const std::string& path) {
  FileHandle fd = OpenForReading(path);
  if (!fd) return std::nullopt;
  return LoadLines(fd.get());
}

// LineReader reads at offsets from 0, so the descriptor's current position plays no part.
std::optional<LineList> LoadLines(int fd) {
  LineList lines;
  LineReader reader(fd);
  LineEntry e;
  while (reader.Next(e)) lines.push_back(e.piece);
  if (reader.failed()) return std::nullopt;
  return lines;
}

void DropTrailingBlankLines(LineList& lines) {
  while (!lines.empty() && IsBlankLine(lines.text(lines.size() - 1))) lines.pop_back();
}

// Entry number skip is the first data line. Example: skip 1 with only a header line gives entries
// 1 and leaves firstData at size.
FileHead ReadFileHead(FileBytes file, off_t size, std::size_t skip) {
  FileHead h;
  h.firstData = size;
  // A page holds the few lines looked for as a rule; the reader refills for more.
  LineReader reader(file, 0, kFirstRead);
  reader.StopAt(size);  // the size the caller's tail reader works from: no probe past it
  LineEntry e;
  while (h.entries <= skip && reader.Next(e)) {
    if (h.entries == skip) {
      h.firstData = e.offset;
      h.text.assign(e.text);
    }
    ++h.entries;
  }
  h.failed = reader.failed();
  return h;
}

}  // namespace textstore
