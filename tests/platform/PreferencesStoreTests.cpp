#include "platform/PreferencesStore.h"

#include "support/TestFolders.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vxplatform::PreferencesStore;

namespace
{
struct StoreFixture
{
    vxtest::TempFolder folder;
    fs::path file = folder / "cfg" / "preferences.json";
    PreferencesStore store{file};
};

std::vector<std::string> FolderEntries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
}

TEST(PreferencesStore, MissingValuesGetTheirDefaultWritten)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    bool b = true;
    int32_t i = -3;
    std::string s = "1.0";
    EXPECT_TRUE(f.store.ReadBool("FullScreen", b));
    EXPECT_TRUE(f.store.ReadInt("Offset", i));
    EXPECT_TRUE(f.store.ReadValue("DPIScale", s));
    EXPECT_TRUE(b);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(s, "1.0");
    f.store.Close();

    // A second store sees what the first wrote: the default int with its sign.
    PreferencesStore again(f.file);
    ASSERT_TRUE(again.Open());
    bool b2 = false;
    int32_t i2 = 0;
    std::string s2;
    EXPECT_TRUE(again.ReadBool("FullScreen", b2, false));
    EXPECT_TRUE(again.ReadInt("Offset", i2, false));
    EXPECT_TRUE(again.ReadValue("DPIScale", s2, false));
    EXPECT_TRUE(b2);
    EXPECT_EQ(i2, -3);
    EXPECT_EQ(s2, "1.0");
}

TEST(PreferencesStore, MissingWithoutWriteDefaultKeepsDefaultAndWritesNothing)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    std::string s = "keep";
    bool b = true;
    EXPECT_FALSE(f.store.ReadValue("UeEditorPath", s, false));
    EXPECT_FALSE(f.store.ReadBool("LockPlayhead", b, false));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(b);
    EXPECT_FALSE(fs::exists(f.file));
}

struct RoundTripCase
{
    const char* name;
    std::string stored;  // JSON text of the value in the file
    bool boolOk;
    bool boolValue;
    bool intOk;
    int32_t intValue;
    bool textOk;
    std::string textValue;
};

class PreferenceTypeRules : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(PreferenceTypeRules, ReadersFollowTheTypeRules)
{
    const RoundTripCase& c = GetParam();
    StoreFixture f;
    vxtest::WriteFile(f.file, "{\"V\": " + c.stored + "}");
    ASSERT_TRUE(f.store.Open());
    bool b = false;
    int32_t i = 77;
    std::string s = "default";
    EXPECT_EQ(f.store.ReadBool("V", b), c.boolOk);
    EXPECT_EQ(f.store.ReadInt("V", i), c.intOk);
    EXPECT_EQ(f.store.ReadValue("V", s), c.textOk);
    EXPECT_EQ(b, c.boolValue);
    EXPECT_EQ(i, c.intValue);
    EXPECT_EQ(s, c.textValue);
    // Nothing was rewritten: a present value is never replaced by a reader.
    EXPECT_EQ(vxtest::ReadFile(f.file), "{\"V\": " + c.stored + "}");
}

INSTANTIATE_TEST_SUITE_P(
    Values, PreferenceTypeRules,
    ::testing::Values(RoundTripCase{"true", "true", true, true, true, 1, false, "default"},
                      RoundTripCase{"false", "false", true, false, true, 0, false, "default"},
                      RoundTripCase{"int2", "2", true, true, true, 2, false, "default"},
                      RoundTripCase{"negative", "-2147483648", true, true, true, INT32_MIN, false, "default"},
                      RoundTripCase{"zero", "0", true, false, true, 0, false, "default"},
                      RoundTripCase{"text", "\"abc\"", false, false, false, 77, true, "abc"},
                      RoundTripCase{"tooLarge", "4294967296", false, false, false, 77, false, "default"},
                      RoundTripCase{"real", "1.5", false, false, false, 77, false, "default"},
                      RoundTripCase{"array", "[1]", false, false, false, 77, false, "default"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreferencesStore, WrittenValuesRoundTrip)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    const std::string utf8 = "Ren\xC3\xA9\xE2\x82\xAC \"q\" \\ \n";
    const std::string rawByte = std::string("caf\xE9", 4);
    EXPECT_TRUE(f.store.WriteBool("B", true));
    EXPECT_TRUE(f.store.WriteInt("I", -12345));
    EXPECT_TRUE(f.store.WriteInt("Max", INT32_MAX));
    EXPECT_TRUE(f.store.WriteValue("S", utf8));
    EXPECT_TRUE(f.store.WriteValue("Raw", rawByte));
    EXPECT_TRUE(f.store.WriteValue("Empty", ""));
    EXPECT_TRUE(f.store.WriteWideValue("W", L"C:\\a b.vx;D:\\\u00E9.vx;"));
    f.store.Close();

    PreferencesStore again(f.file);
    ASSERT_TRUE(again.Open());
    bool b = false;
    int32_t i = 0, m = 0;
    std::string s, raw, empty = "x";
    std::wstring w;
    EXPECT_TRUE(again.ReadBool("B", b));
    EXPECT_TRUE(again.ReadInt("I", i));
    EXPECT_TRUE(again.ReadInt("Max", m));
    EXPECT_TRUE(again.ReadValue("S", s));
    EXPECT_TRUE(again.ReadValue("Raw", raw));
    EXPECT_TRUE(again.ReadValue("Empty", empty));
    EXPECT_TRUE(again.ReadWideValue("W", w));
    EXPECT_TRUE(b);
    EXPECT_EQ(i, -12345);  // a negative int keeps its sign
    EXPECT_EQ(m, INT32_MAX);
    EXPECT_EQ(s, utf8);
    EXPECT_EQ(raw, rawByte);  // the byte 0xE9 comes back as it went in
    EXPECT_EQ(empty, "");
    EXPECT_EQ(w, L"C:\\a b.vx;D:\\\u00E9.vx;");

    // The file is plain JSON with the types as written.
    rapidjson::Document doc;
    const std::string text = vxtest::ReadFile(f.file);
    doc.Parse(text.c_str(), text.size());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_TRUE(doc["B"].IsBool());
    EXPECT_EQ(doc["I"].GetInt(), -12345);
    EXPECT_TRUE(doc["S"].IsString());
}

TEST(PreferencesStore, OverwriteKeepsOneMemberAndOrder)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    EXPECT_TRUE(f.store.WriteInt("A", 1));
    EXPECT_TRUE(f.store.WriteInt("B", 2));
    EXPECT_TRUE(f.store.WriteValue("A", "now text"));
    f.store.Close();
    rapidjson::Document doc;
    const std::string text = vxtest::ReadFile(f.file);
    doc.Parse(text.c_str(), text.size());
    ASSERT_TRUE(doc.IsObject());
    ASSERT_EQ(doc.MemberCount(), 2u);
    EXPECT_STREQ(doc.MemberBegin()->name.GetString(), "A");
    EXPECT_STREQ(doc["A"].GetString(), "now text");
}

TEST(PreferencesStore, ReadersAndWritersNeedAnOpenStore)
{
    StoreFixture f;
    bool b = true;
    EXPECT_FALSE(f.store.ReadBool("X", b));
    EXPECT_FALSE(f.store.WriteBool("X", b));
    EXPECT_FALSE(f.store.Close());
    ASSERT_TRUE(f.store.Open());
    EXPECT_TRUE(f.store.WriteBool("X", b));
    EXPECT_TRUE(f.store.Close());
    EXPECT_FALSE(f.store.ReadBool("X", b));
    EXPECT_FALSE(f.store.IsOpen());
}

TEST(PreferencesStore, DeleteValue)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    EXPECT_TRUE(f.store.WriteInt("Gone", 5));
    EXPECT_TRUE(f.store.WriteInt("Stays", 6));
    EXPECT_TRUE(f.store.DeleteValue("Gone"));
    EXPECT_FALSE(f.store.HasValue("Gone"));
    EXPECT_TRUE(f.store.IsOpen());
    f.store.Close();

    // Without an open store the call opens and closes it by itself.
    const std::string before = vxtest::ReadFile(f.file);
    EXPECT_TRUE(f.store.DeleteValue("NeverThere"));
    EXPECT_FALSE(f.store.IsOpen());
    EXPECT_EQ(vxtest::ReadFile(f.file), before);
    EXPECT_TRUE(f.store.DeleteValue("Stays"));
    ASSERT_TRUE(f.store.Open());
    EXPECT_FALSE(f.store.HasValue("Stays"));
}

TEST(PreferencesStore, FileAndFolderAreUserOnly)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    ASSERT_TRUE(f.store.WriteValue("Secret", "x"));
    struct stat st{};
    ASSERT_EQ(::stat(f.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(f.file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A file that was left readable by others is replaced by a user-only one on the next save.
    ::chmod(f.file.c_str(), 0644);
    ASSERT_TRUE(f.store.WriteValue("Secret", "y"));
    ASSERT_EQ(::stat(f.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct BrokenFileCase
{
    const char* name;
    std::string content;
    bool keptAsBackup;
};

class UnreadablePreferencesFile : public ::testing::TestWithParam<BrokenFileCase>
{
};

TEST_P(UnreadablePreferencesFile, StartsEmptyAndNeverLosesData)
{
    const BrokenFileCase& c = GetParam();
    StoreFixture f;
    vxtest::WriteFile(f.file, c.content);
    ASSERT_TRUE(f.store.Open());
    int32_t v = 4;
    EXPECT_FALSE(f.store.ReadInt("Snapping", v, false));
    EXPECT_EQ(v, 4);
    // Opening alone changes nothing on disk.
    EXPECT_EQ(vxtest::ReadFile(f.file), c.content);

    EXPECT_TRUE(f.store.ReadInt("Snapping", v));
    fs::path backup = f.file;
    backup += ".bak";
    EXPECT_EQ(fs::exists(backup), c.keptAsBackup);
    if (c.keptAsBackup)
    {
        EXPECT_EQ(vxtest::ReadFile(backup), c.content);
    }
    f.store.Close();
    ASSERT_TRUE(f.store.Open());
    int32_t read = 0;
    EXPECT_TRUE(f.store.ReadInt("Snapping", read, false));
    EXPECT_EQ(read, 4);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadablePreferencesFile,
                         ::testing::Values(BrokenFileCase{"empty", "", false},
                                           BrokenFileCase{"blank", " \n\r\n", false},
                                           BrokenFileCase{"truncated", "{\"Snapping\": 1", true},
                                           BrokenFileCase{"notAnObject", "[1, 2]", true},
                                           BrokenFileCase{"garbage", "\x01\x02 binary", true},
                                           BrokenFileCase{"trailing", "{} {}", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreferencesStore, SavesLeaveNoTempFilesAndAWholeFile)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    for (int n = 0; n < 50; ++n)
        ASSERT_TRUE(f.store.WriteInt("Value" + std::to_string(n % 7), n));
    EXPECT_EQ(FolderEntries(f.file.parent_path()), std::vector<std::string>{"preferences.json"});
    rapidjson::Document doc;
    const std::string text = vxtest::ReadFile(f.file);
    doc.Parse(text.c_str(), text.size());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(doc.MemberCount(), 7u);
    EXPECT_EQ(doc["Value0"].GetInt(), 49);
}

TEST(PreferencesStore, FailedSaveKeepsTheOldFileAndMemory)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    ASSERT_TRUE(f.store.WriteInt("A", 1));
    const std::string before = vxtest::ReadFile(f.file);
    // Root writes through chmod, so the failure comes from a path whose "folder" is the
    // existing file itself: no temp file can be made there.
    PreferencesStore blocked(f.folder / "cfg" / "preferences.json" / "inner.json");
    ASSERT_TRUE(blocked.Open());
    EXPECT_FALSE(blocked.WriteInt("B", 2));
    EXPECT_FALSE(blocked.HasValue("B"));
    EXPECT_EQ(vxtest::ReadFile(f.file), before);
    EXPECT_EQ(FolderEntries(f.file.parent_path()), std::vector<std::string>{"preferences.json"});
}

TEST(PreferencesStore, UserStoreLivesInTheConfigFolder)
{
    vxtest::ScopedAppFolders folders;
    PreferencesStore store;
    EXPECT_EQ(store.FilePath(), folders.ConfigDir() / "preferences.json");
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(store.WriteBool("HdrMode", false));
    EXPECT_TRUE(fs::exists(folders.ConfigDir() / "preferences.json"));
}

TEST(WideText, Utf8Conversions)
{
    EXPECT_EQ(vxplatform::WideFromUtf8("a\xC3\xA9\xF0\x9F\x98\x80"), std::wstring(L"a\u00E9\U0001F600"));
    EXPECT_EQ(vxplatform::Utf8FromWide(L"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(vxplatform::WideFromUtf8("x\xE9y"), std::wstring(L"x\uFFFDy"));
    EXPECT_EQ(vxplatform::WideFromUtf8("\xE2\x82"), std::wstring(L"\uFFFD\uFFFD"));
}

TEST(PreferencesStore, ReadOnlyFolderKeepsTheOldFile)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    ASSERT_TRUE(f.store.WriteInt("A", 1));
    const std::string before = vxtest::ReadFile(f.file);
    ::chmod(f.file.parent_path().c_str(), 0500);
    EXPECT_FALSE(f.store.WriteInt("A", 2));
    ::chmod(f.file.parent_path().c_str(), 0700);
    EXPECT_EQ(vxtest::ReadFile(f.file), before);
    int32_t a = 0;
    EXPECT_TRUE(f.store.ReadInt("A", a, false));
    EXPECT_EQ(a, 1);  // memory follows the file, not the failed write
    EXPECT_EQ(FolderEntries(f.file.parent_path()), std::vector<std::string>{"preferences.json"});
}

TEST(PreferencesStore, TextReaderKeepsItsDefaultOverABool)
{
    // "Clear list" overwrites the recent list with a bool: the text reader then finds no
    // text, keeps its (empty) default and leaves the value alone.
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    ASSERT_TRUE(f.store.WriteWideValue("Recent", L"/a.vx;"));
    ASSERT_TRUE(f.store.WriteBool("Recent", true));
    std::wstring recent;
    EXPECT_FALSE(f.store.ReadWideValue("Recent", recent));
    EXPECT_TRUE(recent.empty());
    EXPECT_TRUE(f.store.HasValue("Recent"));
}

TEST(PreferencesStore, BatchKeepsWritesInMemoryAndSavesThemOnceAtItsEnd)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    ASSERT_TRUE(f.store.WriteInt("Kept", 1));
    ASSERT_TRUE(f.store.WriteInt("Gone", 2));
    const std::string before = vxtest::ReadFile(f.file);

    f.store.BeginBatch();
    EXPECT_TRUE(f.store.InBatch());
    bool b = true;
    std::string s = "x";
    EXPECT_TRUE(f.store.ReadBool("NewBool", b));
    EXPECT_TRUE(f.store.ReadValue("NewText", s));
    EXPECT_TRUE(f.store.WriteInt("Kept", 5));
    EXPECT_TRUE(f.store.DeleteValue("Gone"));
    EXPECT_TRUE(f.store.HasValue("NewBool"));
    EXPECT_FALSE(f.store.HasValue("Gone"));
    // Nothing reached the file yet.
    EXPECT_EQ(vxtest::ReadFile(f.file), before);
    EXPECT_EQ(FolderEntries(f.file.parent_path()), std::vector<std::string>{"preferences.json"});

    EXPECT_TRUE(f.store.EndBatch());
    EXPECT_FALSE(f.store.InBatch());
    PreferencesStore again(f.file);
    ASSERT_TRUE(again.Open());
    int32_t kept = 0;
    EXPECT_TRUE(again.ReadInt("Kept", kept, false));
    EXPECT_EQ(kept, 5);
    EXPECT_TRUE(again.HasValue("NewBool"));
    EXPECT_TRUE(again.HasValue("NewText"));
    EXPECT_FALSE(again.HasValue("Gone"));
    EXPECT_EQ(FolderEntries(f.file.parent_path()), std::vector<std::string>{"preferences.json"});

    // After the batch every write is saved at once again.
    ASSERT_TRUE(f.store.WriteInt("After", 7));
    PreferencesStore third(f.file);
    ASSERT_TRUE(third.Open());
    EXPECT_TRUE(third.HasValue("After"));
}

TEST(PreferencesStore, CloseOrOpenSavesABatchStillOpen)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    f.store.BeginBatch();
    ASSERT_TRUE(f.store.WriteInt("A", 1));
    EXPECT_FALSE(fs::exists(f.file));
    EXPECT_TRUE(f.store.Close());
    EXPECT_FALSE(f.store.InBatch());
    {
        PreferencesStore again(f.file);
        ASSERT_TRUE(again.Open());
        EXPECT_TRUE(again.HasValue("A"));
    }

    ASSERT_TRUE(f.store.Open());
    f.store.BeginBatch();
    ASSERT_TRUE(f.store.WriteInt("B", 2));
    ASSERT_TRUE(f.store.Open());  // reads the file again: the batch went to it first
    EXPECT_TRUE(f.store.HasValue("B"));
    EXPECT_FALSE(f.store.InBatch());
}

TEST(PreferencesStore, FailedBatchSaveAnswersFalseAndMemoryHoldsTheFileAgain)
{
    StoreFixture f;
    ASSERT_TRUE(f.store.Open());
    ASSERT_TRUE(f.store.WriteInt("A", 1));
    const std::string before = vxtest::ReadFile(f.file);
    // As above: a "folder" that is an existing file, where no temp file can be made.
    PreferencesStore blocked(f.folder / "cfg" / "preferences.json" / "inner.json");
    ASSERT_TRUE(blocked.Open());
    blocked.BeginBatch();
    EXPECT_TRUE(blocked.WriteInt("B", 2));
    EXPECT_TRUE(blocked.HasValue("B"));
    EXPECT_FALSE(blocked.EndBatch());
    EXPECT_FALSE(blocked.HasValue("B"));
    EXPECT_EQ(vxtest::ReadFile(f.file), before);
    EXPECT_EQ(FolderEntries(f.file.parent_path()), std::vector<std::string>{"preferences.json"});
}
