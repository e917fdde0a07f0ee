// The records a merge in place leaves on a file, acted on by the next access:
// what a replaced tail puts back, and when it leaves the file alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "base/file_io.h"
#include "base/grow_in_place.h"
#include "tests/support/temp_dir.h"

namespace {

// A replaced tail whose process died after `written` of the new bytes, then
// (writer) another program's change; the next access by path.
struct Case {
  const char* name;
  std::string newTail;
  std::size_t written;
  std::string laterAppend;
  bool putBack;                                 // the old tail comes back
  std::size_t laterEditAt = std::string::npos;  // a byte behind the kept ones changed since
};

TEST(ReplacedTail, TheNextAccessPutsTheOldTailBackUnlessTheFileMovedOn) {
  const std::string kept = "01/02/24,1.0\r\n", oldTail(700, 'o');  // a record longer than a first guess
  const Case cases[] = {
      {"killed before a byte", std::string(900, 'n'), 0, "", true},
      {"killed halfway", std::string(900, 'n'), 450, "", true},
      {"killed after the write", std::string(900, 'n'), 900, "", true},
      {"a shorter tail, killed after the write", std::string(20, 'n'), 20, "", true},
      {"appended to by another program since", std::string(20, 'n'), 20, std::string(1000, 'x'), false},
      {"the old tail corrected since, killed before a byte", std::string(900, 'n'), 0, "", false, 5},
      {"the new tail corrected since, killed after the write", std::string(20, 'n'), 20, "", false, 3},
      {"corrected since past the new bytes the record keeps", std::string(900, 'n'), 900, "", false, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("T.txt");
    {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      const FileHandle own(fd);
      const std::string old = kept + oldTail;
      ASSERT_TRUE(WriteExactly(fd, old.data(), old.size(), 0));
      // What ReplaceTail leaves when its process dies: the record, then part of the new tail.
      const std::string record = TailRecordFor(fd, static_cast<off_t>(kept.size()), oldTail, c.newTail);
      ASSERT_EQ(fsetxattr(fd, "user.mirabar", record.data(), record.size(), 0), 0);
      ASSERT_TRUE(WriteExactly(fd, c.newTail.data(), c.written, static_cast<off_t>(kept.size())));
      if (c.written == c.newTail.size() && c.newTail.size() < oldTail.size()) {
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kept.size() + c.newTail.size())), 0);
      }
      if (c.laterEditAt != std::string::npos) {
        ASSERT_TRUE(WriteExactly(fd, "E", 1, static_cast<off_t>(kept.size() + c.laterEditAt)));
      }
      if (!c.laterAppend.empty()) {
        ASSERT_TRUE(WriteExactly(fd, c.laterAppend.data(), c.laterAppend.size(), FileSize(fd)));
      }
    }
    const std::string before = ReadFileBytes(path);
    EXPECT_TRUE(FinishInterruptedGrowth(path));
    EXPECT_EQ(ReadFileBytes(path), c.putBack ? kept + oldTail : before);
    const FileHandle fd = OpenRegularFile(path);
    EXPECT_FALSE(CarriesRecord(fd.get())) << "the record is dropped either way";
  }
}

TEST(ReplacedTail, AWholeReplacementLeavesNoRecord) {
  TempDir dir;
  const std::string path = dir.file("T.txt");
  const int raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(raw, 0);
  const FileHandle fd(raw);
  const std::string kept = "head\r\n", oldTail = "old line\r\n", newTail = "new line\r\nnext\r\n";
  ASSERT_TRUE(WriteExactly(fd.get(), (kept + oldTail).data(), kept.size() + oldTail.size(), 0));
  ASSERT_EQ(ReplaceTail(fd.get(), static_cast<off_t>(kept.size()), oldTail, newTail, nullptr),
            Growth::kGrown);
  EXPECT_EQ(ReadFileBytes(path), kept + newTail);
  EXPECT_FALSE(CarriesRecord(fd.get()));
  const std::string tooLong(kMaxTailInPlace + 1, 'o');
  EXPECT_EQ(ReplaceTail(fd.get(), 0, tooLong, newTail, nullptr), Growth::kUnsupported) << "nothing changed";
  EXPECT_EQ(ReadFileBytes(path), kept + newTail);
}

}  // namespace
