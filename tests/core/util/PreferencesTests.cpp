#include "core/util/FileSystemHelpers.h"
#include "core/util/LockPassword.h"
#include "core/util/PreferenceTable.h"
#include "core/util/Preferences.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
// Each test gets its own preferences folder; the process-wide store follows it at Open.
struct PrefsFixture : ::testing::Test
{
    vxtest::ScopedAppFolders folders;
    fs::path File() const { return folders.ConfigDir() / "preferences.json"; }
    void TearDown() override { GetPreferencesStore().Close(); }
};
}

using Preferences = PrefsFixture;

TEST_F(Preferences, SettersOpenAndCloseTheStore)
{
    EXPECT_TRUE(SetPreferenceBool("FullScreen", false));
    EXPECT_TRUE(SetPreferenceInt("Snapping", -8));
    EXPECT_TRUE(SetPreferenceString("DPIScale", "1.250000"));
    // After a setter the store is closed again: a reader without its own Open fails.
    bool fullScreen = true;
    EXPECT_FALSE(GetPreferencesStore().ReadBool("FullScreen", fullScreen));
    EXPECT_TRUE(fullScreen);

    ASSERT_TRUE(GetPreferencesStore().Open());
    int32_t snapping = 16;
    EXPECT_TRUE(GetPreferencesStore().ReadBool("FullScreen", fullScreen));
    EXPECT_TRUE(GetPreferencesStore().ReadInt("Snapping", snapping));
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(snapping, -8);  // kept with its sign
    GetPreferencesStore().Close();

    std::string scale = "1.0";
    EXPECT_TRUE(GetPreferenceString("DPIScale", scale, true));
    EXPECT_EQ(scale, "1.250000");
    std::string missing = "none";
    EXPECT_FALSE(GetPreferenceString("SkipRelease", missing, false));
    EXPECT_TRUE(GetPreferenceString("SkipRelease", missing, true));
    EXPECT_EQ(missing, "none");
    EXPECT_FALSE(GetPreferencesStore().IsOpen());
}

TEST_F(Preferences, MissingIntWithNegativeDefaultIsStoredWithItsSign)
{
    ASSERT_TRUE(GetPreferencesStore().Open());
    int32_t v = -3;
    EXPECT_TRUE(GetPreferencesStore().ReadInt("Offset", v));
    EXPECT_EQ(v, -3);  // the caller keeps its default
    GetPreferencesStore().Close();
    ASSERT_TRUE(GetPreferencesStore().Open());
    int32_t again = 0;
    EXPECT_TRUE(GetPreferencesStore().ReadInt("Offset", again, false));
    EXPECT_EQ(again, -3);
    GetPreferencesStore().Close();
}

TEST_F(Preferences, IntsAreWrittenWithTheirSignAndOlderNegativeValuesReadAsTheyAre)
{
    struct Case { const char* name; int32_t written; int32_t read; };
    const Case cases[] = {
        {"Positive", 42, 42},
        {"Negative", -1920, -1920},
        {"Zero", 0, 0},
        // The lowest int reads back as itself.
        {"Lowest", INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_TRUE(SetPreferenceInt(c.name, c.written)) << c.name;
    // A file an earlier build wrote holds a signed number.
    {
        std::string text;
        ASSERT_TRUE(ReadTextFile(File(), text));
        EXPECT_NE(text.find("-1920"), std::string::npos) << text;
        const size_t brace = text.rfind('}');
        ASSERT_NE(brace, std::string::npos);
        text.insert(brace, ",\"Older\":-7");
        std::ofstream(File(), std::ios::trunc) << text;
    }
    ASSERT_TRUE(GetPreferencesStore().Open());
    for (const Case& c : cases)
    {
        int32_t value = 5;
        EXPECT_TRUE(GetPreferencesStore().ReadInt(c.name, value, false)) << c.name;
        EXPECT_EQ(value, c.read) << c.name;
    }
    int32_t older = 0;
    EXPECT_TRUE(GetPreferencesStore().ReadInt("Older", older, false));
    EXPECT_EQ(older, -7);
    bool lowestIsOn = false;
    EXPECT_TRUE(GetPreferencesStore().ReadBool("Lowest", lowestIsOn, false));
    EXPECT_TRUE(lowestIsOn);
    GetPreferencesStore().Close();
}

TEST_F(Preferences, ReadBoolPreferenceWorksWithoutTheProcessStore)
{
    bool hdr = false;
    EXPECT_TRUE(ReadBoolPreference("HdrMode", hdr));
    EXPECT_FALSE(hdr);
    EXPECT_FALSE(GetPreferencesStore().IsOpen());
    EXPECT_TRUE(SetPreferenceInt("HdrMode", 2));
    EXPECT_TRUE(ReadBoolPreference("HdrMode", hdr));
    EXPECT_TRUE(hdr);  // any non-zero value reads as true
}

TEST_F(Preferences, DeletePreference)
{
    EXPECT_TRUE(SetPreferenceString("UeEditorPath", "/opt/ue"));
    EXPECT_TRUE(DeletePreference("UeEditorPath"));
    EXPECT_TRUE(DeletePreference("UeEditorPath"));  // missing is no error
    std::string path;
    EXPECT_FALSE(GetPreferenceString("UeEditorPath", path, false));
}

TEST_F(Preferences, PurgeRemovesEveryLegacyValueAndNothingElse)
{
    ASSERT_TRUE(GetPreferencesStore().Open());
    for (const char* name : LegacyPreferenceNames()) ASSERT_TRUE(GetPreferencesStore().WriteInt(name, 1));
    ASSERT_TRUE(GetPreferencesStore().WriteInt("Snapping", 16));
    PurgeLegacyPreferences(GetPreferencesStore());
    for (const char* name : LegacyPreferenceNames()) EXPECT_FALSE(GetPreferencesStore().HasValue(name)) << name;
    EXPECT_TRUE(GetPreferencesStore().HasValue("Snapping"));
    EXPECT_TRUE(GetPreferencesStore().IsOpen());  // the start-up load keeps its open store
}

TEST_F(Preferences, PurgeOnAStoreWithoutLegacyValuesChangesNothing)
{
    ASSERT_TRUE(SetPreferenceInt("Snapping", 16));
    const std::string before = vxtest::ReadFile(File());
    struct stat st{};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    const auto inode = st.st_ino;
    PurgeLegacyPreferences();
    EXPECT_EQ(vxtest::ReadFile(File()), before);
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);  // not even rewritten
    EXPECT_FALSE(GetPreferencesStore().IsOpen());
}

TEST_F(Preferences, PurgeWithoutAnyFileCreatesNone)
{
    PurgeLegacyPreferences();
    EXPECT_FALSE(fs::exists(File()));
}

TEST(PreferenceTable, LegacyListAndNamedValues)
{
    auto legacy = LegacyPreferenceNames();
    ASSERT_EQ(legacy.size(), 46u);
    EXPECT_STREQ(legacy.front(), "ShowWindow");
    EXPECT_STREQ(legacy.back(), "AutosaveInterval");

    std::set<std::string> names;
    for (const PreferenceInfo& p : NamedPreferences()) EXPECT_TRUE(names.insert(p.name).second) << p.name;
    const PreferenceInfo* sync = FindNamedPreference("VorsyncCastAddr");
    ASSERT_NE(sync, nullptr);
    EXPECT_STREQ(sync->textDefault, "239.29.28.64");
    const PreferenceInfo* snapping = FindNamedPreference("Snapping");
    ASSERT_NE(snapping, nullptr);
    EXPECT_EQ(snapping->type, PreferenceType::Int);
    EXPECT_EQ(snapping->intDefault, 16);
    EXPECT_EQ(FindNamedPreference("Recent")->type, PreferenceType::WideText);
    EXPECT_FALSE(FindNamedPreference("DefaultPassword")->hasDefault);
    EXPECT_EQ(FindNamedPreference("NoSuchPreference"), nullptr);
}

TEST(PreferenceText, WidenBytesKeepsEveryByte)
{
    EXPECT_EQ(WidenBytes(std::string("a\xE9\xFF", 3)), std::wstring(L"a\u00E9\u00FF"));
}

using LockPasswordTest = PrefsFixture;

TEST_F(LockPasswordTest, StoredOnlyAsASaltedHash)
{
    const std::string secret = "Open-Sesame-42";
    ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), secret));
    const std::string file = vxtest::ReadFile(File());
    EXPECT_EQ(file.find(secret), std::string::npos);
    EXPECT_EQ(file.find("Open-Sesame"), std::string::npos);

    std::string record;
    ASSERT_TRUE(GetPreferenceString(kDefaultPasswordPreference, record, false));
    EXPECT_TRUE(IsLockPasswordHash(record));
    EXPECT_EQ(record.find(secret), std::string::npos);
    // A fresh salt each time: the same password never gives the same record.
    EXPECT_NE(HashLockPassword(secret), HashLockPassword(secret));

    EXPECT_TRUE(HasDefaultLockPassword(GetPreferencesStore()));
    EXPECT_TRUE(VerifyDefaultLockPassword(GetPreferencesStore(), secret));
    EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), "Open-Sesame-43"));
    EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), ""));
    EXPECT_FALSE(GetPreferencesStore().IsOpen());
}

TEST_F(LockPasswordTest, PlainValueOfAnOlderVersionIsAcceptedOnceAndHashed)
{
    ASSERT_TRUE(SetPreferenceString(kDefaultPasswordPreference, "legacy-pass"));
    EXPECT_TRUE(VerifyDefaultLockPassword(GetPreferencesStore(), "legacy-pass"));
    EXPECT_EQ(vxtest::ReadFile(File()).find("legacy-pass"), std::string::npos);
    EXPECT_TRUE(VerifyDefaultLockPassword(GetPreferencesStore(), "legacy-pass"));
    EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), "legacy-pas"));

    // A wrong guess against a plain value also leaves only the hash behind.
    ASSERT_TRUE(SetPreferenceString(kDefaultPasswordPreference, "other-pass"));
    EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), "guess"));
    EXPECT_EQ(vxtest::ReadFile(File()).find("other-pass"), std::string::npos);
}

// The lock takes no password below six characters, so neither a short password given now nor
// a short plain value of an older version is a default.
TEST_F(LockPasswordTest, APasswordBelowTheMinimumIsNoDefault)
{
    ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), "something"));
    ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), "12345"));
    ASSERT_TRUE(GetPreferencesStore().Open());
    EXPECT_FALSE(GetPreferencesStore().HasValue(kDefaultPasswordPreference));
    GetPreferencesStore().Close();
    EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), "something"));

    ASSERT_TRUE(SetPreferenceString(kDefaultPasswordPreference, "short"));
    EXPECT_EQ(HasDefaultLockPassword(GetPreferencesStore()), !FactoryDefaultLockPassword().empty());
    EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), "short"));
    EXPECT_EQ(vxtest::ReadFile(File()).find("short"), std::string::npos);
}

// The minimum counts letters, as the lock dialog does, so six bytes of three accented letters are
// still too short, for a password given now and for a plain value of an older version alike.
TEST_F(LockPasswordTest, TheMinimumCountsLettersNotBytes)
{
    struct Case
    {
        const char* password;
        bool isDefault;
    };
    const Case cases[] = {
        {"\xC3\xA9\xC3\xA9\xC3\xA9", false},        // "ééé": 6 bytes, 3 letters
        {"\xE2\x82\xAC\xE2\x82\xAC", false},        // "€€": 6 bytes, 2 letters
        {"\xC3\xA9\xC3\xA9\xC3\xA9" "abc", true},   // 6 letters
        {"123456", true},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), "something"));
        ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), c.password));
        EXPECT_EQ(VerifyDefaultLockPassword(GetPreferencesStore(), c.password), c.isDefault) << c.password;
        EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), "something")) << c.password;

        ASSERT_TRUE(SetPreferenceString(kDefaultPasswordPreference, c.password));
        EXPECT_EQ(VerifyDefaultLockPassword(GetPreferencesStore(), c.password), c.isDefault) << c.password;
    }
}

TEST_F(LockPasswordTest, EmptyPasswordRemovesTheDefault)
{
    ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), "something"));
    ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), ""));
    ASSERT_TRUE(GetPreferencesStore().Open());
    EXPECT_FALSE(GetPreferencesStore().HasValue(kDefaultPasswordPreference));
    GetPreferencesStore().Close();
    EXPECT_EQ(HasDefaultLockPassword(GetPreferencesStore()), !FactoryDefaultLockPassword().empty());
}

TEST(LockPasswordHash, MalformedRecordsNeverMatch)
{
    const std::string good = HashLockPassword("pw");
    ASSERT_TRUE(LockPasswordMatchesHash(good, "pw"));
    for (const std::string& bad :
         {std::string(), std::string("pw"), std::string("pbkdf2-sha256$0$00$00"),
          std::string("pbkdf2-sha256$999999999$0011$") + std::string(64, '0'),
          std::string("pbkdf2-sha256$1000$zz$") + std::string(64, '0'),
          good.substr(0, good.size() - 2), std::string("md5$") + good.substr(14)})
    {
        EXPECT_FALSE(IsLockPasswordHash(bad)) << bad;
        EXPECT_FALSE(LockPasswordMatchesHash(bad, "pw")) << bad;
    }
}
