// The lists of "mb.ini" as the file holds them: their names in [main] lists
// and one section per list. Every reader and writer of these sections goes
// through this class, on a file read whole; the caller writes it back.
#ifndef MIRABAR_APP_ENGINE_LIST_SECTIONS_H
#define MIRABAR_APP_ENGINE_LIST_SECTIONS_H

#include <string>
#include <vector>

class IniFile;

// One list's section.
struct ListSection {
  std::string name, dir, source, platform, timeFrame, format;
  std::vector<std::string> tickers;
};

class ListSections {
 public:
  // Reading only.
  explicit ListSections(const IniFile& ini) : in_(ini) {}
  explicit ListSections(IniFile& ini) : in_(ini), out_(&ini) {}

  // [main] lists, in its order.
  std::vector<std::string> Names() const;
  std::vector<std::string> Tickers(const std::string& list) const;
  std::string TimeFrame(const std::string& list) const;
  // The list's checked flag; a list never unchecked is checked.
  bool Checked(const std::string& list) const;
  ListSection Read(const std::string& list) const;

  // The writers need the file made writable (the second constructor).
  // Writes list's section and adds its name to [main] lists, which stays
  // sorted (LessTextCi). With replacing, the section of that name goes first
  // and its name leaves the lists (an edited list, perhaps renamed).
  void Put(const ListSection& list, const std::string& replacing = {});
  // Removes every entry of [main] lists equal to list, and its section.
  void Remove(const std::string& list);
  // Removes every entry equal to ticker from the list's tickers.
  void RemoveTicker(const std::string& list, const std::string& ticker);
  // The list's tickers with from replaced by to, sorted (LessTextCi).
  void RenameTicker(const std::string& list, const std::string& from, const std::string& to);
  void SetChecked(const std::string& list, bool checked);

 private:
  IniFile& Out();
  void WriteNames(const std::vector<std::string>& names);
  const IniFile& in_;
  IniFile* out_ = nullptr;
};

#endif
