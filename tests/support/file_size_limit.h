// Write failures for real, without root: a forked child whose files may not
// grow past a limit, so that writes beyond it fail with EFBIG.
#ifndef MIRABAR_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
#define MIRABAR_TESTS_SUPPORT_FILE_SIZE_LIMIT_H

#include <cstddef>
#include <functional>

// Runs body in a child process with RLIMIT_FSIZE set to limitBytes and SIGXFSZ
// ignored. 1 when body returned true, 0 when it returned false, -1 when the
// child did not end normally (crashed, threw).
int RunWithFileSizeLimit(std::size_t limitBytes, const std::function<bool()>& body);

#endif
