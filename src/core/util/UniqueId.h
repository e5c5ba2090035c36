// 16-letter ids that no two live things share (windows, pins, objects, drag items), and the
// process-wide set that remembers which ones are in use. Main thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kUniqueIdLength = 16;

// Writes a new id (16 letters and a NUL) that is not in use and marks it used.
void GenerateUniqueId(char (&buffer)[kUniqueIdLength + 1]);

// Removes an id (its 16 bytes) from the set: 1 when it was there, 0 otherwise.
int ReleaseUniqueId(const char* id16);

bool IsUniqueIdInUse(const char* id16);
size_t UniqueIdCount();

// A fixed 16-character field (zero-padded, no terminator of its own) that owns one id of the
// set and gives it back when it goes away.
class UniqueIdHolder
{
public:
    UniqueIdHolder() = default;
    ~UniqueIdHolder();
    UniqueIdHolder(const UniqueIdHolder&) = delete;
    UniqueIdHolder& operator=(const UniqueIdHolder&) = delete;

    bool IsEmpty() const;
    std::string Text() const;
    const char* Data() const { return mId; }
    void Release();

private:
    friend void AssignNewUniqueId(UniqueIdHolder&, std::string&);
    friend void RegisterUniqueId(UniqueIdHolder&, std::string_view);
    char mId[kUniqueIdLength] = {};
};

// A new id into the holder (its old one released) and into the string.
void AssignNewUniqueId(UniqueIdHolder& holder, std::string& out);
// Takes a stored id: the first 16 characters of the text (fewer leave zeros), registered
// once even when another holder already has it.
void RegisterUniqueId(UniqueIdHolder& holder, std::string_view text);

// 8 letters A-Z from the C library's rand().
std::string RandomCapitalLetters8();
