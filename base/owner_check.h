// Whether another user can change a file or folder. Code (modules), commands
// and keys are taken from disk only when nobody else can change them.
#ifndef MIRABAR_BASE_OWNER_CHECK_H
#define MIRABAR_BASE_OWNER_CHECK_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// Neither group nor others may write (a POSIX ACL that grants write to anyone
// else shows in the group bits), and the owner is user or root.
bool OnlyOwnerCanChange(const struct stat& st, uid_t user);

// The same for the folder at path, opened (links followed) as *dirFd when
// dirFd is given, so that a caller can go on inside the very folder it checked.
// False, with *error, when it cannot be opened or others can change it.
[[nodiscard]] bool OpenFolderOnlyOwnerCanChange(const std::string& path, uid_t user, int* dirFd,
                                                std::string* error);

// A private folder of user's: a directory, not a link, owned by user (not
// root), that no one else can write, read or enter (mode 0700 or narrower).
bool IsPrivateFolder(const struct stat& st, uid_t user);

// Creates the folder at path with mode 0700 when it does not exist (its
// parents as well), then checks it with IsPrivateFolder without following a
// link. False, with *error, when it is not such a folder.
[[nodiscard]] bool EnsurePrivateFolder(const std::string& path, uid_t user, std::string* error);

#endif
