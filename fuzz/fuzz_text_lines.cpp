// The text store's line readers take files from anywhere: whatever the layout
// and the bytes, no crash, no undefined behaviour, and the forward and
// backward readers cut the same pieces. The first bytes of the input make the
// layout, the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_read.h"
#include "plugins/format/textstore/core/text_write.h"

using namespace textstore;

namespace {

constexpr std::size_t kLayoutBytes = 16;

TextLayout LayoutFrom(const std::uint8_t* b) {
  static const char kLetters[] = "DTOHLCVINUX";
  TextLayout l;
  l.del_column = static_cast<char>(b[1]);
  l.del_date = static_cast<char>(b[2]);
  l.del_time = static_cast<char>(b[3]);
  l.del_decimal = static_cast<char>(b[4]);
  l.format_date = b[5] % 8;
  l.format_time = b[6] % 3;
  l.dec_n = b[7] % 40;
  l.vol_trunc = b[8] % 16;
  l.columns_n = static_cast<std::uint16_t>((b[9] | b[10] << 8) % 48);
  l.skip_line = b[11] % 6;
  l.spaces_n = b[12] % 3;
  l.add_header = b[0] & 1;
  l.columns.clear();
  for (int k = 0; k < b[13] % 10; ++k) {
    const std::uint8_t c = b[14 + k % 2] >> (k % 4);
    l.columns += c & 0x80 ? static_cast<char>(c) : kLetters[c % 11];
  }
  return l;
}

// The pieces as the file readers cut them, forward and backward, from a
// memory file: they must agree.
void CheckFileReaders(const std::string& bytes) {
  const int fd = memfd_create("fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    std::vector<std::string> forward, backward;
    LineReader reader(fd, 0, 4096);
    LineEntry e;
    while (reader.Next(e)) forward.emplace_back(e.piece);
    ReverseLineReader back(fd, static_cast<off_t>(bytes.size()));
    while (back.Prev(e)) backward.emplace_back(e.piece);
    if (forward.size() != backward.size()) __builtin_trap();
    for (std::size_t i = 0; i < forward.size(); ++i)
      if (forward[i] != backward[backward.size() - 1 - i]) __builtin_trap();
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kLayoutBytes) return 0;
  const TextLayout layout = LayoutFrom(data);
  std::string bytes(reinterpret_cast<const char*>(data + kLayoutBytes), size - kLayoutBytes);
  if (data[0] & 2) CheckFileReaders(bytes);

  BarSeriesPtr bar(NewBarSeries(1));
  for (std::size_t at = 0; at < bytes.size();) {
    const PieceSize piece = TakePiece(bytes.data() + at, bytes.size() - at, true);
    std::string_view text(bytes.data() + at, piece.length);
    text = text.substr(0, text.find('\0'));
    (void)IsBlankLine(text);
    (void)LineDateTime(text, layout);
    (void)LineClose(text, layout);
    BarFromLine(text, layout, *bar, 0);
    (void)FormatBarLine(*bar, 0, layout, "TICK");
    at += piece.raw;
  }
  (void)FormatHeaderLine(layout);
  return 0;
}
