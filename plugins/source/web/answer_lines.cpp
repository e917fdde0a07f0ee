/*
 * Cuts a vendor's answer into line pieces. ReadAnswerLines reads a whole file in binary and hands
 * its bytes to SplitAnswerText. DropUnendedLastLine removes a trailing piece without its LF.
 */
#include "answer_lines.h"

#include <fstream>
#include <iterator>

AnswerLines SplitAnswerText(std::string_view bytes, std::size_t maxLen) {
  AnswerLines lines;
  if (maxLen == 0) return lines;
  std::string cur;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // A CR is dropped only before an LF; a lone CR stays in the text.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    cur += c;
    // With maxLen 3, "abcd\n" gives "abc" and "d\n".
    if (c == '\n' || cur.size() == maxLen) lines.push_back(std::move(cur)), cur.clear();
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

void DropUnendedLastLine(AnswerLines& lines) {
  // Pieces are never empty, so back() always has a character.
  if (!lines.empty() && lines.back().back() != '\n') lines.pop_back();
}

AnswerLines ReadAnswerLines(const std::string& path, std::size_t maxLen) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SplitAnswerText(bytes, maxLen);
}
