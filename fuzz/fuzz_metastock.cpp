// MetaStock folders come from other programs: whatever MASTER, EMASTER and
// the data files hold, the store's readers and writers neither crash nor
// read past a buffer. The input is cut into MASTER (after a u16 length),
// EMASTER (likewise) and three data files F1.dat to F3.dat.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/metastock/core/ms_store.h"

namespace {

// Never freed, so that the clean-up at exit still finds it.
const std::string& Folder() {
  static const std::string* path = [] {
    const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* tmpl = new std::string(std::string(base) + "/fuzz_ms.XXXXXX");
    if (!mkdtemp(tmpl->data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return tmpl;
  }();
  return *path;
}

std::string Take(const std::uint8_t*& data, std::size_t& size) {
  if (size < 2) return {};
  std::size_t n = static_cast<std::size_t>(data[0] | data[1] << 8);
  data += 2;
  size -= 2;
  n = std::min(n, size);
  std::string out(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return out;
}

void Put(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen((Folder() + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = Folder();
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
  Put("MASTER", Take(data, size));
  Put("EMASTER", Take(data, size));
  const std::string rest(reinterpret_cast<const char*>(data), size);
  const std::size_t third = rest.size() / 3;
  for (int k = 0; k < 3; ++k) Put("F" + std::to_string(k + 1) + ".dat", rest.substr(k * third, third));

  const std::vector<std::string> tickers = metastock::StoreTickers(dir);
  BarSeriesPtr bars(NewBarSeries(3));
  for (int i = 0; i < 3; ++i) {
    bars->Date[i] = 40000 + i + 0.5;
    bars->Close[i] = static_cast<float>(i);
  }
  // Every command must come through any folder; whether it worked is not asked.
  for (std::size_t i = 0; i < tickers.size() && i < 4; ++i) {
    BarSeriesPtr read(metastock::StoreRead(dir, tickers[i]));
    (void)metastock::StoreInfo(dir, tickers[i]);
    (void)metastock::StoreAppend(dir, tickers[i], bars.get());
  }
  (void)metastock::StoreWrite(dir, "NEW", bars.get());
  if (!tickers.empty()) {
    (void)metastock::StoreWrite(dir, tickers[0], bars.get());
    (void)metastock::StoreRename(dir, tickers[0], "OTHER");
    (void)metastock::StoreDelete(dir, "OTHER");
  }
  return 0;
}
