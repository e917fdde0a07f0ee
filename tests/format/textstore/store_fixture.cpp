/*
 * Each helper builds a request for one ticker on the test's temporary folder and passes it, with a
 * command code, to the store plug-in's dispatcher, as the host would. Write, Append, Info, Rename
 * and Delete expect a null result. Read and List wrap the object the command returns in an owning
 * pointer. Info also copies First, Last and any last values the command left in the request.
 */
#include "tests/format/textstore/store_fixture.h"

#include <sys/stat.h>

void* StoreCommand(int cmd, void* arg) {
  // A static local, so one plug-in object is built on the first call and serves every later call
  // in the process.
  static textstore::TextStorePlugin store;
  return storecommon::DispatchFormatCommand(&store, cmd, arg);
}

bool StoreTest::Exists(const std::string& name) {
  struct stat st;
  return ::stat(dir.file(name).c_str(), &st) == 0;
}

void StoreTest::Write(const std::string& ticker, const TBarSeries* bars) {
  TFormatRequest r = FormatRequest(dir.path(), ticker, const_cast<TBarSeries*>(bars));
  EXPECT_EQ(StoreCommand(fcWrite, &r), nullptr);
}

void StoreTest::Append(const std::string& ticker, const TBarSeries* bars) {
  TFormatRequest r = FormatRequest(dir.path(), ticker, const_cast<TBarSeries*>(bars));
  EXPECT_EQ(StoreCommand(fcAppend, &r), nullptr);
}

BarSeriesPtr StoreTest::Read(const std::string& ticker) {
  TFormatRequest r = FormatRequest(dir.path(), ticker);
  return BarSeriesPtr(static_cast<TBarSeries*>(StoreCommand(fcRead, &r)));
}

InfoResult StoreTest::Info(const std::string& ticker) {
  TFormatRequest r = FormatRequest(dir.path(), ticker);
  EXPECT_EQ(StoreCommand(fcInfo, &r), nullptr);
  InfoResult out;
  out.first = r.First;
  out.last = r.Last;
  // The owning pointer frees what the command left in Data. When Data is null, hasValues stays
  // false.
  LastValuesPtr values(static_cast<TLastValues*>(r.Data));
  if (values) {
    out.hasValues = true;
    out.lastClose = values->LastClose;
    out.changePercent = values->ChangePercent;
  }
  return out;
}

void StoreTest::Rename(const std::string& from, const std::string& to) {
  // A copy of the name gives the request a writable buffer for the new name.
  std::string newName = to;
  TFormatRequest r = FormatRequest(dir.path(), from, newName.data());
  EXPECT_EQ(StoreCommand(fcRename, &r), nullptr);
}

void StoreTest::Delete(const std::string& ticker) {
  TFormatRequest r = FormatRequest(dir.path(), ticker);
  EXPECT_EQ(StoreCommand(fcDelete, &r), nullptr);
}

std::vector<std::string> StoreTest::List() {
  std::string folder = dir.path();
  // This command takes the folder path itself rather than a request.
  TickerListPtr l(static_cast<TTickerList*>(StoreCommand(fcListTickers, folder.data())));
  EXPECT_NE(l, nullptr);
  return TickerNames(l.get());
}
