// Whole reads and writes at an offset of an open file, and a descriptor that
// closes itself: what the stores need beneath their file formats.
#ifndef MIRABAR_BASE_FILE_IO_H
#define MIRABAR_BASE_FILE_IO_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// An open file descriptor that closes itself.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A regular file only; O_NONBLOCK so that a FIFO under a data file's name
// cannot hang a store. writable: read and write when the file permits it,
// else read only. Without followLinks a symbolic link is not opened (errno
// ELOOP). info, when given, gets the file's status from the same check.
[[nodiscard]] FileHandle OpenRegularFile(const std::string& path, bool writable = false,
                                         bool followLinks = true, struct stat* info = nullptr);
// The same for a name in the folder open as dirFd (AT_FDCWD: a path), which
// spares the walk of the folder's path when the caller holds it open.
[[nodiscard]] FileHandle OpenRegularFileAt(int dirFd, const std::string& name, bool writable = false,
                                           bool followLinks = true, struct stat* info = nullptr);
// Whether the path itself is a symbolic link.
bool IsSymbolicLink(const std::string& path);
// What tells one version of a file from another without reading it: a file
// replaced by a rename has another inode, one rewritten in place another size
// or change time.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedNs = 0;
  long long changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at path (following links); nullopt when there is none.
std::optional<FileStamp> StampOf(const std::string& path);
// The stamps of the regular files of a folder (not of its subfolders), by name.
std::map<std::string, FileStamp> StampsOfFolder(const std::string& dir);
// The names of before that after holds unchanged: files a writer that answers
// nothing did not touch. A file made since does not count.
std::vector<std::string> UnchangedFiles(const std::map<std::string, FileStamp>& before,
                                        const std::map<std::string, FileStamp>& after);

// A folder this process may create files in: it exists, is a folder (or a
// link to one) and grants write and search access.
bool IsWritableFolder(const std::string& dir);

// Creates dir with every missing parent; false with the system's reason.
[[nodiscard]] bool MakeFolder(const std::string& dir, std::string* error);

// The size of an open file, or -1.
off_t FileSize(int fd);
// Up to n bytes from off: the count read (less at the end of the file), or -1.
[[nodiscard]] ssize_t ReadFileAt(int fd, void* dst, std::size_t n, off_t off);
// [at, at + n) whole; false on an error or a short file.
[[nodiscard]] bool ReadExactly(int fd, void* dst, std::size_t n, off_t at);
// All n bytes at at; false on an error.
[[nodiscard]] bool WriteExactly(int fd, const void* src, std::size_t n, off_t at);

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG, so
// that the writer rolls it back, instead of killing the process with SIGXFSZ.
// A handler someone else installed is kept.
void IgnoreFileSizeSignal();

#endif
