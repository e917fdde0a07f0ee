// Whether a lock request waits on a file: what a test checks to know that a
// writer has reached a lock and waits there, instead of waiting a fixed time.
#ifndef MIRABAR_TESTS_SUPPORT_LOCK_PROBE_H
#define MIRABAR_TESTS_SUPPORT_LOCK_PROBE_H

#include <sys/types.h>

// True when /proc/locks shows a lock request waiting on the file or folder
// with this inode (its lines end the device with ":<inode>").
bool LockWaitingOn(ino_t inode);

#endif
