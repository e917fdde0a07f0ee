/*
 * Reads and writes the list sections of an IniFile. [main] lists holds the comma-joined list
 * names, and each list's own section holds its fields and comma-joined tickers. Readers go through
 * in_ and writers through Out(), which asserts that the writable constructor was used. Each writer
 * reads the current names or tickers first and writes the whole line back.
 */
#include "app/engine/list_sections.h"

#include <algorithm>
#include <cassert>

#include "base/comma_text.h"
#include "base/encoding.h"
#include "base/ini_file.h"

namespace {

constexpr const char* kMain = "main";
constexpr const char* kLists = "lists";
constexpr const char* kTickers = "tikers";  // as the file has always spelled it

void RemoveAll(std::vector<std::string>& names, const std::string& name) {
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// stable_sort keeps names that are equal apart from letter case in their present order.
void SortNames(std::vector<std::string>& names) { std::stable_sort(names.begin(), names.end(), LessTextCi); }

}  // namespace

std::vector<std::string> ListSections::Names() const {
  return CommaTextSplit(in_.ReadString(kMain, kLists, ""));
}

std::vector<std::string> ListSections::Tickers(const std::string& list) const {
  return CommaTextSplit(in_.ReadString(list, kTickers, ""));
}

std::string ListSections::TimeFrame(const std::string& list) const {
  return in_.ReadString(list, "time_frame", "");
}

bool ListSections::Checked(const std::string& list) const { return in_.ReadBool(list, "checked", true); }

ListSection ListSections::Read(const std::string& list) const {
  ListSection l;
  l.name = list;
  l.dir = in_.ReadString(list, "dir", "");
  l.source = in_.ReadString(list, "source", "");
  l.platform = in_.ReadString(list, "platform", "");
  l.timeFrame = TimeFrame(list);
  l.format = in_.ReadString(list, "format", "");
  l.tickers = Tickers(list);
  return l;
}

IniFile& ListSections::Out() {
  assert(out_);
  return *out_;
}

void ListSections::WriteNames(const std::vector<std::string>& names) {
  // Names are written in the order given; Put sorts them first, while Remove keeps the existing
  // order.
  Out().WriteString(kMain, kLists, CommaTextJoin(names));
}

void ListSections::Put(const ListSection& list, const std::string& replacing) {
  std::vector<std::string> names = Names();
  // The old section is erased before the new one is written, so keys the edited list no longer has
  // disappear. Its name is removed and then pushed again, so it appears once.
  if (!replacing.empty()) {
    Out().EraseSection(replacing);
    RemoveAll(names, replacing);
  }
  names.push_back(list.name);
  SortNames(names);
  WriteNames(names);
  Out().WriteString(list.name, "dir", list.dir);
  Out().WriteString(list.name, "source", list.source);
  Out().WriteString(list.name, "platform", list.platform);
  Out().WriteString(list.name, "time_frame", list.timeFrame);
  Out().WriteString(list.name, "format", list.format);
  Out().WriteString(list.name, kTickers, CommaTextJoin(list.tickers));
}

void ListSections::Remove(const std::string& list) {
  // The section is erased first, then every matching name is taken out of [main] lists.
  Out().EraseSection(list);
  std::vector<std::string> names = Names();
  RemoveAll(names, list);
  WriteNames(names);
}

void ListSections::RemoveTicker(const std::string& list, const std::string& ticker) {
  std::vector<std::string> names = Tickers(list);
  RemoveAll(names, ticker);
  Out().WriteString(list, kTickers, CommaTextJoin(names));
}

void ListSections::RenameTicker(const std::string& list, const std::string& from, const std::string& to) {
  std::vector<std::string> names = Tickers(list);
  RemoveAll(names, from);
  // Every entry equal to from goes, one entry of to is added, and the whole line is sorted again.
  names.push_back(to);
  SortNames(names);
  Out().WriteString(list, kTickers, CommaTextJoin(names));
}

void ListSections::SetChecked(const std::string& list, bool checked) {
  Out().WriteBool(list, "checked", checked);
}
