// The UI lock in real frames: locking with a typed password and with the stored default (the
// field starts empty and never shows it), the minimum length, wrong and right passwords, the
// emergency chord, Escape, and the rest of the interface refusing input while locked.
#include "MenuBarPanelsTestKit.h"

#include "ui/CapturedLog.h"
#include "core/util/LockPassword.h"
#include "core/util/Preferences.h"
#include "platform_app/KeyCodes.h"

#include <openssl/evp.h>

#include <cstdio>

namespace
{
using menubartest::MenuBarTest;

class UiLockTest : public MenuBarTest
{
protected:
    // Opens "Lock the UI" the way the status bar's "Lock UI" button does.
    void OpenLockDialog()
    {
        RequestUiLock();
        Frames(2);
        ASSERT_TRUE(PopupOpen("Lock the UI"));
    }
    // Types the password into the lock dialog's field (focused as it opens) and answers with
    // Enter, which first leaves the field and then takes the dialog's first button.
    void LockWith(const char* password)
    {
        OpenLockDialog();
        if (password[0]) Type(password);
        Press(UiKey_Enter);
        Press(UiKey_Enter);
    }
    void TypeUnlock(const char* text)
    {
        Type(text);
        FinishUiUnlockCheck();
        Frame();
    }
    CapturedLog log;
};

TEST_F(UiLockTest, ATypedPasswordLocksAndOnlyThatPasswordUnlocks)
{
    LockWith("secret1");
    ASSERT_TRUE(IsUiLocked());
    EXPECT_TRUE(log.Has("UI", "UI locked"));
    EXPECT_TRUE(PopupOpen("UI is locked"));
    EXPECT_EQ(GetUiLockView().field, "");  // the field was emptied

    TypeUnlock("secret");  // one short of it
    EXPECT_TRUE(IsUiLocked());
    EXPECT_TRUE(GetUiLockView().mismatch);
    TypeUnlock("2");  // "secret2"
    EXPECT_TRUE(IsUiLocked());
    EXPECT_TRUE(GetUiLockView().mismatch);
    EXPECT_FALSE(log.Has("UI", "UI unlocked"));

    Press(KeyCode_Backspace);
    TypeUnlock("1");  // "secret1"
    EXPECT_FALSE(IsUiLocked());
    EXPECT_FALSE(GetUiLockView().mismatch);
    EXPECT_TRUE(log.Has("UI", "UI unlocked"));
    Frames(2);
    EXPECT_FALSE(PopupOpen("UI is locked"));
    EXPECT_FALSE(PopupOpen("Lock the UI"));
}

TEST_F(UiLockTest, TheMinimumLengthHoldsAfterEveryEdit)
{
    OpenLockDialog();
    EXPECT_TRUE(GetUiLockView().tooShort);  // no default password: an empty field cannot lock
    struct Step
    {
        const char* typed;
        bool tooShort;
    };
    for (const Step& step : {Step{"12345", true}, Step{"6", false}, Step{"7", false}})
    {
        Type(step.typed);
        EXPECT_EQ(GetUiLockView().tooShort, step.tooShort) << GetUiLockView().field;
    }
    Press(KeyCode_Backspace);
    Press(KeyCode_Backspace);
    EXPECT_TRUE(GetUiLockView().tooShort);  // "12345" again
    // Enter leaves the field, then the disabled Lock is not taken.
    Press(UiKey_Enter);
    Press(UiKey_Enter);
    EXPECT_FALSE(IsUiLocked());
    EXPECT_TRUE(PopupOpen("Lock the UI"));
    // Cancel (Escape) closes it unlocked.
    Press(UiKey_Escape);
    EXPECT_FALSE(PopupOpen("Lock the UI"));
    EXPECT_FALSE(IsUiLocked());
}

// The minimum is one of letters typed, not of the bytes they take: three accented letters are
// three, however long their UTF-8 is.
TEST_F(UiLockTest, TheMinimumCountsLettersNotBytes)
{
    struct Case
    {
        const char* typed;
        bool tooShort;
    };
    const Case cases[] = {
        {"\xC3\xA9\xC3\xA9\xC3\xA9", true},               // "ééé": 6 bytes, 3 letters
        {"\xE2\x82\xAC\xE2\x82\xAC", true},               // "€€": 6 bytes, 2 letters
        {"\xC3\xA9\xC3\xA9\xC3\xA9" "abc", false},        // 6 letters
        {"12345", true},
        {"123456", false},
    };
    for (const Case& c : cases)
    {
        OpenLockDialog();
        Type(c.typed);
        EXPECT_EQ(GetUiLockView().field, c.typed);
        EXPECT_EQ(GetUiLockView().tooShort, c.tooShort) << GetUiLockView().field;
        Press(UiKey_Escape);
        ASSERT_FALSE(PopupOpen("Lock the UI"));
    }
    EXPECT_FALSE(IsUiLocked());
}

TEST_F(UiLockTest, AnEmptyFieldLocksWithTheStoredDefaultWhichNoDialogShows)
{
    ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), "default9"));
    const std::string file = vxtest::ReadFile(GetPreferencesStore().FilePath());
    EXPECT_EQ(file.find("default9"), std::string::npos) << file;

    OpenLockDialog();
    EXPECT_EQ(GetUiLockView().field, "");  // the default is not copied into the field
    EXPECT_FALSE(GetUiLockView().tooShort);
    Press(UiKey_Enter);
    ASSERT_TRUE(IsUiLocked());
    EXPECT_EQ(GetUiLockView().field, "");

    TypeUnlock("default8");
    EXPECT_TRUE(IsUiLocked());
    EXPECT_TRUE(GetUiLockView().mismatch);
    Press(KeyCode_Backspace);
    TypeUnlock("9");
    EXPECT_FALSE(IsUiLocked());
}

// The minimum holds for the default too: a default set in Preferences below six characters
// cannot lock through the empty field, one of six can.
TEST_F(UiLockTest, ADefaultBelowTheMinimumCannotLock)
{
    const struct
    {
        const char* stored;
        bool locks;
    } cases[] = {{"ab1", false}, {"12345", false}, {"123456", true}};
    for (const auto& c : cases)
    {
        ResetUiLock();
        ASSERT_TRUE(StoreDefaultLockPassword(GetPreferencesStore(), c.stored));
        OpenLockDialog();
        EXPECT_EQ(GetUiLockView().tooShort, !c.locks) << c.stored;
        Press(UiKey_Enter);
        Frame();
        EXPECT_EQ(IsUiLocked(), c.locks) << c.stored;
        if (!c.locks) Press(UiKey_Escape);
    }
    TypeUnlock("123456");
    EXPECT_FALSE(IsUiLocked());
}

TEST_F(UiLockTest, LeftCtrlLeftShiftLUnlocksWithoutTheRightHandKeysOrALogLine)
{
    LockWith("secret1");
    ASSERT_TRUE(IsUiLocked());
    ImGuiIO& io = ImGui::GetIO();
    struct Chord
    {
        int ctrl, shift;
        bool unlocks;
    };
    const int l = KeyCode_A + ('l' - 'a');
    for (const Chord& chord : {Chord{KeyCode_RightControl, KeyCode_LeftShift, false},
                               Chord{KeyCode_LeftControl, KeyCode_RightShift, false},
                               Chord{KeyCode_LeftControl, KeyCode_LeftShift, true}})
    {
        io.KeysDown[chord.ctrl] = io.KeysDown[chord.shift] = io.KeysDown[l] = true;
        Frame();
        io.KeysDown[chord.ctrl] = io.KeysDown[chord.shift] = io.KeysDown[l] = false;
        Frame();
        EXPECT_EQ(IsUiLocked(), !chord.unlocks) << chord.ctrl << " " << chord.shift;
    }
    EXPECT_FALSE(log.Has("UI", "UI unlocked"));
}

TEST_F(UiLockTest, EscapeCannotLeaveTheLockedDialogAndNothingElseTakesInput)
{
    int clicks = 0;
    below = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 200));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Other", nullptr, ImGuiWindowFlags_NoMove);
        if (ImGui::Button("Press me", ImVec2(200, 40))) ++clicks;
        ImGui::End();
    };
    ImGuiWindow* other = nullptr;
    Frame();
    other = ImGui::FindWindowByName("Other");
    ASSERT_TRUE(ClickItem(other, "Press me"));
    ASSERT_EQ(clicks, 1);
    ImVec2 button;
    ASSERT_TRUE(FindItem(other, "Press me", button));

    LockWith("secret1");
    ASSERT_TRUE(IsUiLocked());
    Click(button);
    EXPECT_EQ(clicks, 1);
    // Clicking the status bar does nothing either.
    ImVec2 stats;
    ASSERT_TRUE(StatusItem("stats", stats));
    Click(stats);
    EXPECT_FALSE(RegistryEntry(Window_Performance)->window->open);

    Press(UiKey_Escape);
    EXPECT_TRUE(PopupOpen("UI is locked"));
    EXPECT_TRUE(IsUiLocked());
    Click(button);
    EXPECT_EQ(clicks, 1);

    TypeUnlock("secret1");
    ASSERT_FALSE(IsUiLocked());
    Frame();
    Click(button);
    EXPECT_EQ(clicks, 2);
}
// A comparison still running when the chord unlocks belongs to that lock: its answer never opens
// a later lock with another password. A stored default may ask for many rounds (a slow check),
// so the old password typed into the new lock's dialog must not unlock it.
TEST_F(UiLockTest, AnAnswerForAnEarlierLockDoesNotOpenTheNextOne)
{
    // The default "default9" stored with 5,000,000 rounds: its check takes far longer than the
    // frames below, which lock again with a password hashed with the usual rounds.
    const long rounds = 5000000;
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char hash[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("default9", 8, salt, sizeof salt, static_cast<int>(rounds), EVP_sha256(), 32, hash), 1);
    auto hex = [](const unsigned char* data, size_t size) {
        std::string out;
        char two[3];
        for (size_t i = 0; i < size; ++i)
        {
            std::snprintf(two, sizeof two, "%02x", data[i]);
            out += two;
        }
        return out;
    };
    const std::string record = "pbkdf2-sha256$" + std::to_string(rounds) + "$" + hex(salt, sizeof salt) + "$" + hex(hash, 32);
    ASSERT_TRUE(IsLockPasswordHash(record));
    ASSERT_TRUE(LockPasswordMatchesHash(record, "default9"));
    PreferencesStore& store = GetPreferencesStore();
    const bool opened = !store.IsOpen();
    if (opened) store.Open();
    ASSERT_TRUE(store.WriteValue(kDefaultPasswordPreference, record));
    if (opened) store.Close();

    OpenLockDialog();
    Press(UiKey_Enter);  // an empty field: the stored default
    ASSERT_TRUE(IsUiLocked());
    Type("default9");  // the right password: its slow check starts
    ASSERT_TRUE(GetUiLockView().checking);

    ImGuiIO& io = ImGui::GetIO();
    const int l = KeyCode_A + ('l' - 'a');
    io.KeysDown[KeyCode_LeftControl] = io.KeysDown[KeyCode_LeftShift] = io.KeysDown[l] = true;
    Frame();
    io.KeysDown[KeyCode_LeftControl] = io.KeysDown[KeyCode_LeftShift] = io.KeysDown[l] = false;
    Frame();
    ASSERT_FALSE(IsUiLocked());

    LockWith("secret1");
    ASSERT_TRUE(IsUiLocked());
    ASSERT_TRUE(GetUiLockView().checking) << "the first check ended too soon for this test";
    TypeUnlock("default9");
    EXPECT_TRUE(IsUiLocked());
    EXPECT_TRUE(GetUiLockView().mismatch);

    // The new lock's own password still opens it.
    for (int i = 0; i < 8; ++i) Press(KeyCode_Backspace);
    TypeUnlock("secret1");
    EXPECT_FALSE(IsUiLocked());
}
}  // namespace
