// Stored passwords: the protected form, plain values, damaged values and the
// per-user key file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/secret.h"
#include "tests/support/fifo_probe.h"
#include "tests/support/foreign_owner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// The fixture points XDG_CONFIG_HOME at a fresh directory, so the key file is created there. Point
// moves it to another directory for the rest of a test.
class SecretTest : public ::testing::Test {
 protected:
  static void Point(const TempDir& dir) { ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
  // Fails the test through EXPECT_TRUE if protection fails, and returns whatever was stored.
  static std::string Protect(const std::string& plain) {
    std::string stored, error;
    EXPECT_TRUE(ProtectSecret(plain, &stored, &error)) << error;
    return stored;
  }

  TempDir home_;
  ScopedEnv config_{"XDG_CONFIG_HOME", home_.path()};
};

// The stored form starts with a fixed prefix and does not contain the password. Protecting the
// same password twice gives different text, yet each form opens to the password.
TEST_F(SecretTest, ProtectedValueRoundTripsAndHidesThePassword) {
  for (std::string plain : {std::string("s3cret"), std::string("пароль с пробелом"), std::string(300, 'x')}) {
    std::string stored = Protect(plain);
    EXPECT_EQ(stored.rfind("sbx1:", 0), 0u);
    EXPECT_EQ(stored.find(plain), std::string::npos);
    EXPECT_EQ(UnprotectSecret(stored), plain);
    EXPECT_NE(Protect(plain), stored) << "every value gets its own nonce";
  }
}

// The first ProtectSecret creates the key: 32 bytes, mode 0600, in a folder under the config
// directory.
TEST_F(SecretTest, KeyFileIsCreatedOnFirstUseForTheUserOnly) {
  Protect("x");
  struct stat st {};
  ASSERT_EQ(::stat(SecretKeyPath().c_str(), &st), 0);
  EXPECT_EQ(SecretKeyPath(), home_.path() + "/mirabar/secret.key");
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

// Text without the prefix is taken as a plain password and returned unchanged. An empty password
// stays empty rather than being protected.
TEST_F(SecretTest, PlainValuesAreReadUnchangedAndEmptyStaysEmpty) {
  EXPECT_EQ(UnprotectSecret("hunter2"), "hunter2");
  EXPECT_EQ(UnprotectSecret(""), "");
  EXPECT_EQ(Protect(""), "");
}

// Index 10 lies past the prefix, so changing it damages the protected data. Any damaged, cut or
// badly encoded value opens to empty, as does a value opened with a different key.
TEST_F(SecretTest, DamagedOrForeignValuesGiveEmpty) {
  std::string stored = Protect("s3cret");
  std::string flipped = stored;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(UnprotectSecret(flipped), "");
  EXPECT_EQ(UnprotectSecret(stored.substr(0, 20)), "");
  EXPECT_EQ(UnprotectSecret("sbx1:"), "");
  EXPECT_EQ(UnprotectSecret("sbx1:!!!not base64!!!"), "");
  TempDir other;  // another account: another key
  Point(other);
  EXPECT_EQ(UnprotectSecret(stored), "");
}

// A key file of the wrong length makes ProtectSecret fail with a reason, and the file is not
// regenerated over.
TEST_F(SecretTest, AKeyFileThatIsNoKeyIsNeitherUsedNorReplaced) {
  Protect("x");
  WriteFileBytes(SecretKeyPath(), "short");
  std::string stored, error;
  EXPECT_FALSE(ProtectSecret("s3cret", &stored, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(SecretKeyPath()), "short");
}

// A FIFO at the key path must not block: ReturnsBesideFifo checks that the call returns, and it
// must report failure.
TEST_F(SecretTest, AKeyFileThatIsAFifoIsNoKeyAndNoHang) {
  std::filesystem::create_directories(std::filesystem::path(SecretKeyPath()).parent_path());
  bool protectedIt = true;
  ASSERT_TRUE(ReturnsBesideFifo(SecretKeyPath(), [&] {
    std::string stored;
    protectedIt = ProtectSecret("s3cret", &stored);
  }));
  EXPECT_FALSE(protectedIt);
}

// A key that someone else could read, swap or have put there opens nothing
// and seals nothing; it is left as it is.
TEST_F(SecretTest, AKeyOthersCouldReadOrPutThereIsNotUsed) {
  enum class Make { Sound, ReadableByOthers, Link, ForeignFile, OpenFolder };
  const struct {
    Make make;
    bool used;
  } cases[] = {{Make::Sound, true},
               {Make::ReadableByOthers, false},
               {Make::Link, false},
               {Make::ForeignFile, false},
               {Make::OpenFolder, false}};
  for (const auto& c : cases) {
    TempDir home;
    Point(home);
    const std::string stored = Protect("s3cret");
    const std::string key = SecretKeyPath();
    const std::string folder = home.file("mirabar");
    // The uid passed on is the account the key must belong to. ForeignFile picks one that does not
    // own the key.
    uid_t user = getuid();
    switch (c.make) {
      case Make::Sound:
        break;
      case Make::ReadableByOthers:
        chmod(key.c_str(), 0644);
        break;
      case Make::Link:
        std::filesystem::rename(key, home.file("elsewhere.key"));
        std::filesystem::create_symlink(home.file("elsewhere.key"), key);
        break;
      case Make::ForeignFile:
        user = UserForWhomItIsForeign(key);
        break;
      case Make::OpenFolder:
        chmod(folder.c_str(), 0777);
        break;
    }
    const std::string bytes = ReadFileBytes(key);
    std::string error;
    EXPECT_EQ(UnprotectSecret(stored, &error, user), c.used ? "s3cret" : "") << static_cast<int>(c.make);
    EXPECT_EQ(error.empty(), c.used) << static_cast<int>(c.make);
    std::string again;
    error.clear();
    EXPECT_EQ(ProtectSecret("new", &again, &error, user), c.used) << static_cast<int>(c.make);
    EXPECT_EQ(error.empty(), c.used) << error;
    EXPECT_EQ(ReadFileBytes(key), bytes) << "the key is left as it is";
    // Puts the folder back to owner-only mode before the next case.
    chmod(folder.c_str(), 0700);
  }
}

// Removing the key leaves protected values unopenable, and the error says so. Plain values still
// open without a key.
TEST_F(SecretTest, AMissingKeySaysTheStoredPasswordsCannotBeOpened) {
  const std::string stored = Protect("s3cret");
  std::filesystem::remove(SecretKeyPath());
  std::string error;
  EXPECT_EQ(UnprotectSecret(stored, &error), "");
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  // A plain value needs no key and says nothing.
  error.clear();
  EXPECT_EQ(UnprotectSecret("hunter2", &error), "hunter2");
  EXPECT_EQ(error, "");
}

// Eight threads may all find no key and create one at once. Each value opening afterwards shows
// they all ended up using the same key.
TEST_F(SecretTest, ThreadsCreatingTheKeyAtOnceAgreeOnOne) {
  std::vector<std::string> stored(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < stored.size(); ++i)
    threads.emplace_back([&stored, i] { ProtectSecret("pw" + std::to_string(i), &stored[i]); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < stored.size(); ++i)
    EXPECT_EQ(UnprotectSecret(stored[i]), "pw" + std::to_string(i));
}

}  // namespace
