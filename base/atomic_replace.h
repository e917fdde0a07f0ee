// Replacing a file so that it is either the old or the new content, never a
// mixture: the bytes go to a temporary file in the same folder, are flushed,
// and only then renamed over the target.
#ifndef MIRABAR_BASE_ATOMIC_REPLACE_H
#define MIRABAR_BASE_ATOMIC_REPLACE_H

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// The writer gets the temporary file open for writing and returns false on
// failure; every write error of the stream is checked as well. The temporary
// name ends in ".tmp~" and starts with a dot, so it never matches a data file
// pattern (*.txt, *.csv, MASTER, F<n>.dat). On any failure the temporary file
// is removed, the target is untouched and *error says why.
bool AtomicReplace(const std::string& path, const std::function<bool(std::FILE*)>& writer,
                   std::string* error = nullptr);
bool AtomicReplace(const std::string& path, std::string_view bytes, std::string* error = nullptr);

#endif
