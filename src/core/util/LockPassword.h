// The default password of the user-interface lock, kept in the user's preferences only as a
// salted hash (PBKDF2-HMAC-SHA256): the text itself is never stored and never logged, and a
// typed password is checked by hashing it with the stored salt.
#pragma once

#include "platform/PreferencesStore.h"

#include <cstddef>
#include <string>
#include <string_view>

// The preference that holds the hash record.
constexpr const char* kDefaultPasswordPreference = "DefaultPassword";

// The shortest password the lock accepts, the default lock password included.
constexpr size_t kMinimumLockPasswordLength = 6;
// The length the minimum is held against: letters typed (UTF-8 code points), not bytes.
size_t LockPasswordLetters(std::string_view password);

// The build's factory default (build setting VX_FACTORY_LOCK_PASSWORD, empty unless the build
// sets one). While the preference is missing it stands in for it and is stored as a hash.
std::string_view FactoryDefaultLockPassword();

// A new record "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt;
// empty when the crypto library fails.
std::string HashLockPassword(std::string_view password);
// True when the text has the record form (rather than a plain password of an older version).
bool IsLockPasswordHash(std::string_view record);
// Hashes candidate with the record's salt and iterations and compares in constant time.
bool LockPasswordMatchesHash(std::string_view record, std::string_view candidate);

// The operations on the store open and close it themselves when it is not open.
// Stores the hash of password; an empty password, or one shorter than the lock's minimum,
// removes the preference (no default): the hash cannot be lengthened afterwards, so a short
// one could only ever lock with a password the lock refuses when it is typed.
bool StoreDefaultLockPassword(vxplatform::PreferencesStore& store, std::string_view password);
// Whether a default lock password is set (the stored one, or the factory default). A plain
// value of an older version shorter than the minimum is none, and is removed.
bool HasDefaultLockPassword(vxplatform::PreferencesStore& store);
// Whether candidate is the default lock password. A plain value left by an older version is
// still accepted and is replaced by its hash on this first read.
bool VerifyDefaultLockPassword(vxplatform::PreferencesStore& store, std::string_view candidate);
