/*
 * As root it gives path to kStrangerUid and returns 0; otherwise it returns getuid() + 1.
 */
#include "tests/support/foreign_owner.h"

#include <unistd.h>

uid_t UserForWhomItIsForeign(const std::string& path) {
  if (::getuid() == 0 && ::lchown(path.c_str(), kStrangerUid, kStrangerUid) == 0) return 0;
  return ::getuid() + 1;
}
