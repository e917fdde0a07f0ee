// An independent reader and writer of MetaStock folders, written from the
// format's description alone and sharing no code with the store: MBF through
// ldexp, calendar dates through std::chrono. The tests use it to read every
// folder the store writes and to make folders (other programs' too) that the
// store must read.
#ifndef MIRABAR_TESTS_FORMAT_METASTOCK_REF_FOLDER_H
#define MIRABAR_TESTS_FORMAT_METASTOCK_REF_FOLDER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace msref {

// A bar as the files hold it: the date in whole seconds since 1899-12-30.
struct RefBar {
  std::int64_t seconds = 0;
  float open = 0, high = 0, low = 0, close = 0, volume = 0, openInt = 0;
  bool operator==(const RefBar&) const = default;
};

struct RefEntry {
  int fileNumber = 0;
  char period = 'D';
  int fields = 7;
  int minutes = 0;
  std::string symbol;                                 // up to the first NUL of its field
  std::string issueName;                              // MASTER's / EMASTER's
  std::string longName;                               // EMASTER only
  std::uint32_t firstDate = 0, lastDate = 0;          // the raw MBF codes
  int fileType = 0, recordLength = 0, fieldMask = 0;  // as stored
};

struct RefFolder {
  bool hasMaster = false, hasEMaster = false;
  int entryCount = 0, lastFileNumber = 0;
  int eEntryCount = 0, eLastFileNumber = 0;
  std::vector<RefEntry> master, emaster;
  std::map<int, std::vector<RefBar>> data;  // by file number, for MASTER's entries
  // Everything that breaks the format as described: counts that disagree
  // with lengths, fields out of their ranges, missing or short data files,
  // two entries on one file number.
  std::vector<std::string> problems;

  // The bars of a symbol (exact), or null.
  const std::vector<RefBar>* bars(const std::string& symbol) const;
};

RefFolder ReadFolder(const std::string& dir);
// Where MASTER and EMASTER are out of step (their EntryCount, their
// LastFileNumber, the file number and symbol of each entry in turn) and
// numbers either names twice: what a folder the store alone wrote never shows.
std::vector<std::string> OutOfStep(const RefFolder& f);

// The MBF single of a float, and the float of an MBF single.
std::uint32_t ToMbf(float x);
float FromMbf(std::uint32_t w);
std::uint32_t DateCode(int y, int m, int d);
std::int64_t SecondsOf(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0);

// Writes a folder the way the description says a writer may: each entry in
// its own layout, numbers as given. Bars go into F<fileNumber><dataExt>.
void WriteFolder(const std::string& dir, const std::vector<RefEntry>& entries,
                 const std::map<int, std::vector<RefBar>>& data, bool withEMaster = true,
                 const std::string& masterName = "MASTER", const std::string& dataExt = ".dat");

}  // namespace msref

#endif
