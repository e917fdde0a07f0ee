// Whether a call that opens a file hangs when the file is a FIFO.
#ifndef MIRABAR_TESTS_SUPPORT_FIFO_PROBE_H
#define MIRABAR_TESTS_SUPPORT_FIFO_PROBE_H

#include <chrono>
#include <functional>
#include <string>

// Puts a FIFO at path and runs call on a thread of its own. True when call
// returns while nobody writes to the FIFO; otherwise, after the deadline, a
// writer opens and closes the FIFO until call gets free, and the result is
// false.
bool ReturnsBesideFifo(const std::string& path, const std::function<void()>& call,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10));

#endif
