#include "secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "file_io.h"

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.config";
}

// Reads exactly one key's worth of bytes from a regular file (a FIFO in its
// place must not hang the program); anything else is no key.
std::optional<Key> ReadKey(const std::string& path) {
  const FileHandle fd = OpenRegularFile(path);
  if (!fd) return std::nullopt;
  Key key{};
  unsigned char extra = 0;
  const bool exact = ReadExactly(fd.get(), key.data(), key.size(), 0) &&
                     ReadFileAt(fd.get(), &extra, 1, static_cast<off_t>(key.size())) == 0;
  if (!exact) {
    sodium_memzero(key.data(), key.size());
    return std::nullopt;
  }
  return key;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A fresh key is written to a private temporary file and linked to its name,
// so that two threads or processes creating it at once agree on one key.
bool CreateKey(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  std::string tmp = (dir / ".secret.key.XXXXXX").string();
  int fd = ::mkstemp(tmp.data());  // mode 0600
  if (fd < 0) {
    SetError(error, "cannot create " + tmp + ": " + std::strerror(errno));
    return false;
  }
  Key key;
  randombytes_buf(key.data(), key.size());
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  sodium_memzero(key.data(), key.size());
  ok = (::close(fd) == 0) && ok;
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    SetError(error, "cannot create " + path + ": " + std::strerror(errno));
    ok = false;
  }
  ::unlink(tmp.c_str());
  return ok;
}

std::optional<Key> LoadOrCreateKey(std::string* error) {
  std::string path = SecretKeyPath();
  if (auto key = ReadKey(path)) return key;
  if (::access(path.c_str(), F_OK) == 0) {
    // Another thread may have linked its new key in between the two looks.
    if (auto key = ReadKey(path)) return key;
    SetError(error, "the key file " + path + " is not a key");
    return std::nullopt;
  }
  if (!CreateKey(path, error)) return std::nullopt;
  auto key = ReadKey(path);
  if (!key) SetError(error, "cannot read " + path);
  return key;
}

}  // namespace

std::string SecretKeyPath() { return ConfigHome() + "/mirabar/secret.key"; }

bool ProtectSecret(std::string_view plain, std::string* stored, std::string* error) {
  if (plain.empty()) {
    stored->clear();
    return true;
  }
  if (sodium_init() < 0) {
    SetError(error, "libsodium cannot start");
    return false;
  }
  auto key = LoadOrCreateKey(error);
  if (!key) return false;
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key->data());
  sodium_memzero(key->data(), key->size());
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string b64(sodium_base64_encoded_len(sealed.size(), variant), '\0');
  sodium_bin2base64(b64.data(), b64.size(), sealed.data(), sealed.size(), variant);
  b64.resize(std::strlen(b64.c_str()));
  *stored = std::string(kSecretPrefix) + b64;
  return true;
}

std::string UnprotectSecret(std::string_view stored) {
  if (stored.substr(0, kSecretPrefix.size()) != kSecretPrefix) return std::string(stored);
  if (sodium_init() < 0) return {};
  std::string_view b64 = stored.substr(kSecretPrefix.size());
  if (b64.empty()) return {};
  std::vector<unsigned char> sealed(b64.size());
  std::size_t len = 0;
  if (sodium_base642bin(sealed.data(), sealed.size(), b64.data(), b64.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return {};
  auto key = ReadKey(SecretKeyPath());
  if (!key) return {};
  std::size_t plainLen = len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  std::string plain(plainLen, '\0');
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                      sealed.data() + crypto_secretbox_NONCEBYTES,
                                      len - crypto_secretbox_NONCEBYTES, sealed.data(), key->data());
  sodium_memzero(key->data(), key->size());
  if (rc != 0) return {};
  return plain;
}
