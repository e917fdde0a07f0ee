// Another user's file, where the suite cannot create users.
#ifndef MIRABAR_TESTS_SUPPORT_FOREIGN_OWNER_H
#define MIRABAR_TESTS_SUPPORT_FOREIGN_OWNER_H

#include <sys/types.h>

#include <string>

// An owner that is neither root nor any user of the suite.
inline constexpr uid_t kStrangerUid = 4242;

// Makes path someone else's as seen by a check asked about the returned user:
// run as root, the file is given to kStrangerUid and root is returned; run as
// another user, the file stays ours and the check is asked about a made-up
// user, for whom our file is someone else's (and not root's).
uid_t UserForWhomItIsForeign(const std::string& path);

#endif
