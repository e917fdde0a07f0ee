// What the stores ask of a record that a killed command left (a folder's
// change record, a note on a file) before they carry it out: that it is the
// user's own, and that the files it would replace are still the ones it was
// written against. A record that fails the first is left alone and its folder
// refused; one that fails the second (someone changed the files since) is
// dropped with the files left as they are now. Either is said once.
#ifndef MIRABAR_BASE_CHANGE_RECORD_H
#define MIRABAR_BASE_CHANGE_RECORD_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// A plain file (not a link, not a folder) owned by user: only such a record,
// parked file or file with a note is acted on.
bool IsOwnPlainFile(const struct stat& st, uid_t user);

// What the records hold of bytes: FNV-1a over eight-byte words (bytes at
// the end), continued from digest; bytes given in pieces digest as a whole
// when every piece but the last is a multiple of eight long.
inline constexpr std::uint64_t kDigestStart = 14695981039346656037ull;
std::uint64_t Digest(std::string_view bytes, std::uint64_t digest = kDigestStart);
// The same of length bytes of the open file from at; false on a short read.
[[nodiscard]] bool DigestOfFile(int fd, off_t at, off_t length, std::uint64_t& digest);

// What a record holds of a file it replaces, as text without blanks: inode,
// size, modification time (ns) and a digest of every byte, which a change by
// anyone alters, however soon after the record it comes; "-" for no file; of
// a symbolic link, the link itself (its inode, time and what it names).
// Empty when the file is there but cannot be read (a record is then not
// written, nor carried out).
std::string FileIdentityAt(int dirFd, const std::string& name);
inline constexpr std::string_view kNoFile = "-";

// Writes "mb: <line>" on stderr: what a store has to tell the user beside
// a command's result (the program's own lines start the same way).
void Say(const std::string& line);
// The same once per process for one line: a refusal met again by every
// command on the folder, for every ticker of a list, is said once.
void SayOnce(const std::string& line);

#endif
