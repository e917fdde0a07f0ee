/*
 * Reports whether /proc/locks lists a blocked lock request on the given inode, by matching the
 * device:inode field of its waiter lines.
 */
#include "tests/support/lock_probe.h"

#include <fstream>
#include <sstream>
#include <string>

bool LockWaitingOn(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string tail = ":" + std::to_string(inode);
  for (std::string line; std::getline(locks, line);) {
    // Only waiting requests carry the "->" marker; lines for held locks are skipped.
    if (line.find("->") == std::string::npos) continue;
    std::istringstream fields(line);
    for (std::string field; fields >> field;)
      if (field.size() > tail.size() && field.compare(field.size() - tail.size(), tail.size(), tail) == 0)
        return true;
  }
  return false;
}
