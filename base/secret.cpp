/*
 * Seals and opens stored passwords with libsodium's secretbox, using a per-user key file.
 * ProtectSecret gets the key through LoadOrCreateKey, which makes a key only when none is there.
 * UnprotectSecret uses LoadKey, which never creates one. The key folder is opened once, and every
 * later step works relative to that descriptor, so the folder that was checked is the one read
 * from and linked into. Each key copy is wiped with sodium_memzero after use.
 */
#include "base/secret.h"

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

#include "base/file_io.h"

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. Without HOME, the folder lies under the current
  // directory.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.config";
}

std::string KeyFolder() { return ConfigHome() + "/mirabar"; }

// The folder of the key, opened without following a link, and used only when
// no one but the user can make or change entries in it.
FileHandle OpenKeyFolder(uid_t user, bool create, bool* missing, std::string* error) {
  const std::string folder = KeyFolder();
  if (create) {
    std::error_code ec;
    // Creation errors are not checked here; the open below reports what went wrong.
    std::filesystem::create_directories(ConfigHome(), ec);
    ::mkdir(folder.c_str(), 0700);
  }
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    *missing = errno == ENOENT;
    SetError(error, *missing ? "the key " + SecretKeyPath() + " is missing"
                             : folder + " is not a folder of its own: " + std::strerror(errno));
    return {};
  }
  struct stat st {};
  // Stricter than OnlyOwnerCanChange: a folder owned by root is refused here.
  if (::fstat(dir.get(), &st) != 0 || st.st_uid != user || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    SetError(error, folder + " is not the user's own or others can write in it; the key there is not used");
    return {};
  }
  return dir;
}

// Reads exactly one key's worth of bytes from a plain file of the user's with
// mode 0600 (a FIFO in its place must not hang the program, a link or a file
// others can read or change is no key).
std::optional<Key> ReadKey(int dirFd, uid_t user, bool* missing, std::string* error) {
  struct stat st {};
  // errno is cleared so that the ENOENT test below reads only what this open set.
  errno = 0;
  const FileHandle fd = OpenRegularFileAt(dirFd, "secret.key", false, false, &st);
  if (!fd) {
    *missing = errno == ENOENT;
    SetError(error, *missing ? "the key " + SecretKeyPath() + " is missing"
                             : "the key file " + SecretKeyPath() + " is not a plain file");
    return std::nullopt;
  }
  if (st.st_uid != user || (st.st_mode & 0777) != 0600) {
    SetError(error,
             "the key file " + SecretKeyPath() + " is not the user's own with mode 0600; it is not used");
    return std::nullopt;
  }
  Key key{};
  unsigned char extra = 0;
  // The key is read from offset 0, then one more byte is asked for just past it. Only a file of
  // exactly the key's size passes; for example, a 33-byte file yields that extra byte and is
  // refused.
  const bool exact = ReadExactly(fd.get(), key.data(), key.size(), 0) &&
                     ReadFileAt(fd.get(), &extra, 1, static_cast<off_t>(key.size())) == 0;
  if (!exact) {
    sodium_memzero(key.data(), key.size());
    SetError(error, "the key file " + SecretKeyPath() + " is not a key");
    return std::nullopt;
  }
  return key;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    // An interrupted write is retried. A write of zero bytes counts as failure, so the loop cannot
    // spin.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A fresh key is written to a private temporary file and linked to its name,
// so that two threads or processes creating it at once agree on one key.
bool CreateKey(int dirFd, std::string* error) {
  const std::string path = SecretKeyPath();
  std::string tmp = KeyFolder() + "/.secret.key.XXXXXX";
  // mkstemp replaces the six X characters inside tmp itself, which is why tmp.data() is passed,
  // and tmp then holds the real name.
  int fd = ::mkstemp(tmp.data());  // mode 0600
  if (fd < 0) {
    SetError(error, "cannot create " + tmp + ": " + std::strerror(errno));
    return false;
  }
  Key key;
  randombytes_buf(key.data(), key.size());
  // The steps stop at the first failure. The key bytes are synced before the file gets its final
  // name.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  sodium_memzero(key.data(), key.size());
  // close runs even after a failed step, and its own failure also fails the result.
  ok = (::close(fd) == 0) && ok;
  const std::string tmpName = tmp.substr(tmp.rfind('/') + 1);
  // EEXIST means another creator linked first. That still counts as success, and the read that
  // follows returns that creator's key.
  if (ok && ::linkat(dirFd, tmpName.c_str(), dirFd, "secret.key", 0) != 0 && errno != EEXIST) {
    SetError(error, "cannot create " + path + ": " + std::strerror(errno));
    ok = false;
  }
  ::unlinkat(dirFd, tmpName.c_str(), 0);
  return ok;
}

std::optional<Key> LoadOrCreateKey(uid_t user, std::string* error) {
  bool missing = false;
  const FileHandle dir = OpenKeyFolder(user, true, &missing, error);
  if (!dir) return std::nullopt;
  if (auto key = ReadKey(dir.get(), user, &missing, error)) return key;
  // Only a key that is not there at all is made; one that is there but
  // cannot be used stays, and nothing new is sealed.
  if (!missing || !CreateKey(dir.get(), error)) return std::nullopt;
  // The key is read back through the same checks, so whichever key won the link is the one
  // returned.
  return ReadKey(dir.get(), user, &missing, error);
}

std::optional<Key> LoadKey(uid_t user, std::string* error) {
  bool missing = false;
  const FileHandle dir = OpenKeyFolder(user, false, &missing, error);
  if (!dir) return std::nullopt;
  return ReadKey(dir.get(), user, &missing, error);
}

}  // namespace

std::string SecretKeyPath() { return ConfigHome() + "/mirabar/secret.key"; }

bool ProtectSecret(std::string_view plain, std::string* stored, std::string* error, uid_t user) {
  if (plain.empty()) {
    stored->clear();
    return true;
  }
  if (sodium_init() < 0) {
    SetError(error, "libsodium cannot start");
    return false;
  }
  auto key = LoadOrCreateKey(user, error);
  if (!key) return false;
  // Layout: the nonce first, then the MAC and ciphertext that crypto_secretbox_easy writes after
  // it. A 5-byte password gives 24 + 16 + 5 = 45 bytes.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key->data());
  sodium_memzero(key->data(), key->size());
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length counts a terminating NUL, so the string is trimmed to strlen afterwards.
  std::string b64(sodium_base64_encoded_len(sealed.size(), variant), '\0');
  sodium_bin2base64(b64.data(), b64.size(), sealed.data(), sealed.size(), variant);
  b64.resize(std::strlen(b64.c_str()));
  *stored = std::string(kSecretPrefix) + b64;
  return true;
}

std::string UnprotectSecret(std::string_view stored, std::string* error, uid_t user) {
  // Any value without the prefix, including an empty one, is returned as it is.
  if (stored.substr(0, kSecretPrefix.size()) != kSecretPrefix) return std::string(stored);
  const std::string cannot = "the stored password cannot be opened: ";
  if (sodium_init() < 0) {
    SetError(error, cannot + "libsodium cannot start");
    return {};
  }
  std::string_view b64 = stored.substr(kSecretPrefix.size());
  // Decoded bytes never outnumber the base64 characters, so b64.size() is room enough.
  std::vector<unsigned char> sealed(b64.size());
  std::size_t len = 0;
  // Empty or malformed base64, or a payload shorter than nonce plus MAC, cannot be a sealed value.
  if (b64.empty() ||
      sodium_base642bin(sealed.data(), sealed.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    SetError(error, cannot + "the stored value is damaged");
    return {};
  }
  std::string why;
  // The key's own error is collected in why, so *error gives the password message followed by the
  // key problem.
  auto key = LoadKey(user, &why);
  if (!key) {
    SetError(error, cannot + why);
    return {};
  }
  std::size_t plainLen = len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  std::string plain(plainLen, '\0');
  // Opens everything after the nonce. A different key or a changed byte fails the MAC check, and
  // nothing is returned.
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                      sealed.data() + crypto_secretbox_NONCEBYTES,
                                      len - crypto_secretbox_NONCEBYTES, sealed.data(), key->data());
  sodium_memzero(key->data(), key->size());
  if (rc != 0) {
    SetError(error, cannot + "it was sealed with another key (another user or a new key)");
    return {};
  }
  return plain;
}
