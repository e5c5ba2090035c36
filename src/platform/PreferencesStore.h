// The user's preferences: typed values (bool, 32-bit int, UTF-8 text) kept in
// preferences.json in the user's configuration folder, readable by the user only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vxplatform
{
// Readers and writers need the store to be open, as they would need an open key handle:
// Open loads the file as it is now, Close forgets it. Every write is saved at once, as a
// whole new file that replaces the old one (temp file in the same folder, fsync, rename),
// so a failed write leaves the previous file whole. Not locked: main thread only.
//
// A missing, empty or unreadable file opens as an empty store with a log line. An unreadable
// file that held something is renamed to preferences.json.bak before the first write, never
// overwritten.
//
// Type rules of the readers: a bool reads an int as "non-zero is true"; an int reads a bool
// as 0 or 1; a text reads only a text. Ints are written as their magnitude (a negative number
// is stored positive); a negative number already in a file reads as it is. A value of another type counts as present but
// unreadable: the reader returns false, keeps the default and writes nothing.
class PreferencesStore
{
public:
    // The user's store: ConfigFolder()/preferences.json, looked up at each Open.
    PreferencesStore();
    // A store in the given file (its folder is created on the first write).
    explicit PreferencesStore(std::filesystem::path file);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // Loads the file. False only when the store cannot be used at all (no folder can be named).
    bool Open();
    // Forgets the loaded values; true when the store was open.
    bool Close();
    bool IsOpen() const { return mOpen; }

    // The file that Open read (or would read).
    std::filesystem::path FilePath() const;

    // Present -> value, true. Missing -> with writeDefault the default in value is written and
    // the result says whether that worked; without it false. value keeps the default on false.
    bool ReadBool(std::string_view name, bool& value, bool writeDefault = true);
    bool ReadInt(std::string_view name, int32_t& value, bool writeDefault = true);
    bool ReadValue(std::string_view name, std::string& value, bool writeDefault = true);
    // The same text value, converted between UTF-8 and wide characters.
    bool ReadWideValue(std::string_view name, std::wstring& value, bool writeDefault = true);

    // Store and save one value; false when not open or when the file could not be written
    // (the value is then not kept in memory either).
    bool WriteBool(std::string_view name, bool value);
    bool WriteInt(std::string_view name, int32_t value);
    bool WriteValue(std::string_view name, std::string_view text);
    bool WriteWideValue(std::string_view name, std::wstring_view text);

    // Removes a value; a missing value is no error (and writes nothing). Opens the store for
    // the call when it is not open.
    bool DeleteValue(std::string_view name);

    // True when the open store holds a value of that name, of any type.
    bool HasValue(std::string_view name) const;

    // Writes and deletions of the open store up to EndBatch are kept in memory and saved
    // together at its end, as one new file: a start that writes dozens of missing defaults
    // replaces the file once instead of once per value. Inside a batch the writers answer
    // true; EndBatch answers for the save. Close ends a batch still open.
    void BeginBatch();
    // Saves what the batch changed (nothing when it changed nothing). False when the store
    // was not open or the save failed; the store then holds the file's values again.
    bool EndBatch();
    bool InBatch() const { return mBatch; }

private:
    struct Impl;
    bool Save();
    // Save now, or mark the batch changed.
    bool SaveOrDefer();

    std::filesystem::path mFixedFile;  // empty: the user's file
    bool mOpen = false;
    bool mBatch = false;
    bool mBatchChanged = false;
    std::unique_ptr<Impl> mImpl;
};

// Told when saving the preferences begins to fail: the file and the system's reason ("No
// space left on device"). After one notice no other follows until a save has gone through
// again, so a full disk is told once, not once per value. Null (the default) tells no one;
// the start-up points it at the program's notification box. Called on the thread that saved.
using PreferencesSaveFailureNotice = void (*)(const std::string& file, const std::string& reason);
void SetPreferencesSaveFailureNotice(PreferencesSaveFailureNotice notice);

// UTF-8 <-> wide text (wchar_t holds one code point); invalid input becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
}
