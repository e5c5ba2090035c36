#include "core/util/UniqueId.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_set>

namespace
{
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr uint32_t kAlphabetSize = 52;
// The largest multiple of 52 below 2^32: draws at or above it are redrawn so that the modulo
// has no bias.
constexpr uint32_t kUnbiasedLimit = 4294967248u;

struct IdKey
{
    uint64_t a = 0, b = 0;
    bool operator==(const IdKey&) const = default;
};

struct IdKeyHash
{
    size_t operator()(const IdKey& k) const
    {
        uint64_t h = k.a;
        h ^= k.b + 0x9e3779b9ull + (k.a << 6) + (k.a >> 2);
        return static_cast<size_t>(h);
    }
};

IdKey KeyOf(const char* id16)
{
    // Bytes 0-7 and 8-15 read little-endian, as on the machines the ids are made on.
    IdKey key;
    for (int i = 7; i >= 0; --i) key.a = (key.a << 8) | static_cast<unsigned char>(id16[i]);
    for (int i = 15; i >= 8; --i) key.b = (key.b << 8) | static_cast<unsigned char>(id16[i]);
    return key;
}

struct IdRegistry
{
    std::mutex mutex;
    std::unordered_set<IdKey, IdKeyHash> set{8};
    std::mt19937 random{std::random_device{}()};
};

IdRegistry& Registry()
{
    static IdRegistry registry;
    return registry;
}

bool Insert(const char* id16)
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    return r.set.insert(KeyOf(id16)).second;
}
}

void GenerateUniqueId(char (&buffer)[kUniqueIdLength + 1])
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    for (;;)
    {
        for (size_t i = 0; i < kUniqueIdLength; ++i)
        {
            uint32_t u;
            do u = r.random();
            while (u >= kUnbiasedLimit);
            buffer[i] = kAlphabet[u % kAlphabetSize];
        }
        if (r.set.insert(KeyOf(buffer)).second) break;
    }
    buffer[kUniqueIdLength] = '\0';
}

int ReleaseUniqueId(const char* id16)
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    return r.set.erase(KeyOf(id16)) ? 1 : 0;
}

bool IsUniqueIdInUse(const char* id16)
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    return r.set.count(KeyOf(id16)) != 0;
}

size_t UniqueIdCount()
{
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    return r.set.size();
}

UniqueIdHolder::~UniqueIdHolder() { Release(); }

bool UniqueIdHolder::IsEmpty() const
{
    for (char c : mId)
        if (c) return false;
    return true;
}

std::string UniqueIdHolder::Text() const { return std::string(mId, strnlen(mId, kUniqueIdLength)); }

void UniqueIdHolder::Release()
{
    if (IsEmpty()) return;
    ReleaseUniqueId(mId);
    std::memset(mId, 0, sizeof(mId));
}

void AssignNewUniqueId(UniqueIdHolder& holder, std::string& out)
{
    holder.Release();
    char buffer[kUniqueIdLength + 1];
    GenerateUniqueId(buffer);
    std::memcpy(holder.mId, buffer, kUniqueIdLength);
    out.assign(buffer, kUniqueIdLength);
}

void RegisterUniqueId(UniqueIdHolder& holder, std::string_view text)
{
    holder.Release();
    std::memcpy(holder.mId, text.data(), std::min(text.size(), kUniqueIdLength));
    if (!holder.IsEmpty()) Insert(holder.mId);
}

std::string RandomCapitalLetters8()
{
    std::string out(8, 'A');
    for (char& c : out) c = static_cast<char>('A' + std::rand() % 26);
    return out;
}
