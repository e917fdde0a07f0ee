// Passwords kept in settings files, protected per user.
//
// The stored form is "sbx1:" + base64(nonce | secretbox), sealed with a random
// 32-byte key in $XDG_CONFIG_HOME/mirabar/secret.key (~/.config when the
// variable is unset), created on first use with mode 0600. This keeps a copied
// settings file useless on another account or machine; it does not protect a
// password from the same user. The key is used only when it is a plain file
// of the user's with mode 0600 in a folder only the user can write: a key
// others could read or put there would open, or seal, for them too. No Qt
// here; safe from any thread.
#ifndef MIRABAR_BASE_SECRET_H
#define MIRABAR_BASE_SECRET_H

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

inline constexpr std::string_view kSecretPrefix = "sbx1:";

// The protected form of plain, to be written to a file. An empty password
// stays empty (there is nothing to hide). False, with *error, when the key
// cannot be read or created, or is not safe to use (it is then left as it
// is); the caller must then not store the password.
bool ProtectSecret(std::string_view plain, std::string* stored, std::string* error = nullptr,
                   uid_t user = ::getuid());

// The password a stored value stands for: a value without the prefix is plain
// text written by hand or by an older version and is returned unchanged; a
// prefixed value that does not open with this user's key gives "", and
// *error says why (the key is missing, not safe to use, or another one).
std::string UnprotectSecret(std::string_view stored, std::string* error = nullptr, uid_t user = ::getuid());

// Where the key lives (for tests and messages).
std::string SecretKeyPath();

#endif
