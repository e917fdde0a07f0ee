// The lines of a vendor's answer, read as text files were read where the
// format comes from: CR LF becomes LF first, then the text is cut into pieces
// of at most maxLen bytes, each ending after its LF. So a longer line becomes
// two or more pieces, and a piece keeps its LF (SplitFields never lets a line
// end reach a field); the last line of a file without a final LF has none.
#ifndef MIRABAR_SOURCE_WEB_ANSWER_LINES_H
#define MIRABAR_SOURCE_WEB_ANSWER_LINES_H

#include <string>
#include <string_view>
#include <vector>

using AnswerLines = std::vector<std::string>;

inline constexpr std::size_t kAnswerLineMax = 299;

AnswerLines SplitAnswerText(std::string_view bytes, std::size_t maxLen = kAnswerLineMax);
// Drops the last line when it has no line end: the piece a transfer cut
// short may end inside a number, which would be read as a wrong value.
void DropUnendedLastLine(AnswerLines& lines);
// A file that cannot be opened gives no lines.
AnswerLines ReadAnswerLines(const std::string& path, std::size_t maxLen = kAnswerLineMax);

#endif
