#include "core/util/LockPassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <vector>

#ifndef VX_FACTORY_LOCK_PASSWORD
#define VX_FACTORY_LOCK_PASSWORD ""
#endif

using vxplatform::PreferencesStore;

namespace
{
constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kIterations = 200000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Bounds on what a stored record may ask for, so that a hostile file cannot stall the check.
constexpr long kMaxIterations = 10000000;
constexpr size_t kMaxSaltBytes = 64;

std::string Hex(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

bool FromHex(std::string_view hex, std::vector<unsigned char>& out)
{
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        unsigned value = 0;
        auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (ec != std::errc() || p != hex.data() + i + 2) return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

bool Derive(std::string_view password, const unsigned char* salt, size_t saltSize, int iterations,
            unsigned char* out)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                             iterations, EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

struct Record
{
    long iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

bool ParseRecord(std::string_view text, Record& r)
{
    // scheme $ iterations $ salt $ hash
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i)
    {
        const size_t cut = i < 3 ? text.find('$') : text.size();
        if (cut == std::string_view::npos) return false;
        parts[i] = text.substr(0, cut);
        text.remove_prefix(i < 3 ? cut + 1 : cut);
    }
    if (parts[0] != kScheme) return false;
    auto [p, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), r.iterations);
    if (ec != std::errc() || p != parts[1].data() + parts[1].size()) return false;
    if (r.iterations < 1 || r.iterations > kMaxIterations) return false;
    if (!FromHex(parts[2], r.salt) || r.salt.empty() || r.salt.size() > kMaxSaltBytes) return false;
    return FromHex(parts[3], r.hash) && r.hash.size() == kHashBytes;
}

bool PlainEquals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Opens the store for the length of one operation when the caller has not.
class OpenForCall
{
public:
    explicit OpenForCall(PreferencesStore& store) : mStore(store), mOpened(!store.IsOpen())
    {
        if (mOpened) mStore.Open();
    }
    ~OpenForCall()
    {
        if (mOpened) mStore.Close();
    }

private:
    PreferencesStore& mStore;
    bool mOpened;
};

// The stored record, after applying the missing-value default and upgrading a plain value.
// Empty: no default lock password.
std::string CurrentRecord(PreferencesStore& store, bool& plainAccepted, std::string_view candidate)
{
    plainAccepted = false;
    std::string stored;
    if (!store.ReadValue(kDefaultPasswordPreference, stored, false))
    {
        if (store.HasValue(kDefaultPasswordPreference)) return {};  // not a text: unusable
        const std::string_view factory = FactoryDefaultLockPassword();
        if (LockPasswordLetters(factory) < kMinimumLockPasswordLength) return {};
        std::string record = HashLockPassword(factory);
        if (!record.empty()) store.WriteValue(kDefaultPasswordPreference, record);
        return record;
    }
    if (stored.empty() || IsLockPasswordHash(stored)) return stored;

    // A plain password of an older version: check it as it is, then keep only its hash. One
    // below the minimum is no default the lock could take, and goes.
    if (LockPasswordLetters(stored) < kMinimumLockPasswordLength)
    {
        OPENSSL_cleanse(stored.data(), stored.size());
        store.DeleteValue(kDefaultPasswordPreference);
        return {};
    }
    plainAccepted = PlainEquals(stored, candidate);
    std::string record = HashLockPassword(stored);
    OPENSSL_cleanse(stored.data(), stored.size());
    if (!record.empty()) store.WriteValue(kDefaultPasswordPreference, record);
    return record;
}
}

size_t LockPasswordLetters(std::string_view password)
{
    // Every byte that does not continue a UTF-8 sequence begins a letter.
    return static_cast<size_t>(
        std::count_if(password.begin(), password.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view FactoryDefaultLockPassword()
{
    return VX_FACTORY_LOCK_PASSWORD;
}

std::string HashLockPassword(std::string_view password)
{
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt, sizeof(salt)) != 1) return {};
    if (!Derive(password, salt, sizeof(salt), kIterations, hash)) return {};
    std::string record = std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + Hex(salt, sizeof(salt)) +
                         "$" + Hex(hash, sizeof(hash));
    OPENSSL_cleanse(hash, sizeof(hash));
    return record;
}

bool IsLockPasswordHash(std::string_view record)
{
    Record r;
    return ParseRecord(record, r);
}

bool LockPasswordMatchesHash(std::string_view record, std::string_view candidate)
{
    Record r;
    if (!ParseRecord(record, r)) return false;
    unsigned char hash[kHashBytes];
    if (!Derive(candidate, r.salt.data(), r.salt.size(), static_cast<int>(r.iterations), hash)) return false;
    const bool equal = CRYPTO_memcmp(hash, r.hash.data(), kHashBytes) == 0;
    OPENSSL_cleanse(hash, sizeof(hash));
    return equal;
}

bool StoreDefaultLockPassword(PreferencesStore& store, std::string_view password)
{
    OpenForCall open(store);
    if (LockPasswordLetters(password) < kMinimumLockPasswordLength) return store.DeleteValue(kDefaultPasswordPreference);
    const std::string record = HashLockPassword(password);
    return !record.empty() && store.WriteValue(kDefaultPasswordPreference, record);
}

bool HasDefaultLockPassword(PreferencesStore& store)
{
    OpenForCall open(store);
    bool plainAccepted = false;
    return !CurrentRecord(store, plainAccepted, {}).empty();
}

bool VerifyDefaultLockPassword(PreferencesStore& store, std::string_view candidate)
{
    OpenForCall open(store);
    bool plainAccepted = false;
    const std::string record = CurrentRecord(store, plainAccepted, candidate);
    if (plainAccepted) return true;
    return !record.empty() && LockPasswordMatchesHash(record, candidate);
}
