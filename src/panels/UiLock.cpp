#include "panels/UiLock.h"

#include "core/util/LockPassword.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"
#include "platform_app/KeyCodes.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>
#include <openssl/crypto.h>

#include <chrono>
#include <future>

namespace
{
constexpr const char* kLockDialog = "Lock the UI";
constexpr const char* kLockedDialog = "UI is locked";
constexpr size_t kFieldCapacity = 128;

struct UiLockState
{
    bool requested = false;
    // The salted hash of the lock password; the UI is locked exactly while it is not empty.
    std::string lockRecord;
    char field[kFieldCapacity] = {};
    bool tooShort = false;
    bool mismatch = false;
    // Whether a default lock password is stored, read when the lock dialog opens.
    bool defaultAvailable = false;
    // Hashing takes tens of milliseconds, so a typed password is compared away from the main
    // thread: one comparison at a time, the newest text waiting behind it.
    std::future<bool> check;
    std::string checkedText;
    // The lock the running comparison was made against: its answer counts for that lock only,
    // not for one made after an emergency unlock while it ran.
    std::string checkedRecord;
    std::string waitingText;
    bool textWaiting = false;
    // "Lock the UI" was drawn in the latest frame.
    bool asking = false;
};

UiLockState& CurrentLockState()
{
    static UiLockState state;
    return state;
}

void Cleanse(std::string& text)
{
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void ClearField()
{
    OPENSSL_cleanse(CurrentLockState().field, sizeof(CurrentLockState().field));
}

// The stored default lock password's hash record; empty when none is set.
std::string StoredDefaultRecord()
{
    PreferencesStore& store = GetPreferencesStore();
    // This also stores the hash of a factory default or of a plain value of an older version.
    if (!HasDefaultLockPassword(store)) return {};
    const bool opened = !store.IsOpen();
    if (opened) store.Open();
    std::string record;
    store.ReadValue(kDefaultPasswordPreference, record, false);
    if (opened) store.Close();
    return IsLockPasswordHash(record) ? record : std::string();
}

bool FieldTooShort(const UiLockState& s)
{
    // An empty field locks with the default, as the Lock answer reads it.
    if (s.field[0] == '\0') return !s.defaultAvailable;
    return LockPasswordLetters(s.field) < kMinimumLockPasswordLength;
}

void Unlock(bool logged)
{
    UiLockState& s = CurrentLockState();
    Cleanse(s.lockRecord);
    ClearField();
    s.mismatch = false;
    Cleanse(s.waitingText);
    s.textWaiting = false;
    if (logged) LogMessage("UI", LogLevel_Info, "UI unlocked");
}

void StartCheck(std::string text)
{
    UiLockState& s = CurrentLockState();
    if (s.check.valid())
    {
        Cleanse(s.waitingText);
        s.waitingText = std::move(text);
        s.textWaiting = true;
        return;
    }
    s.checkedText = std::move(text);
    s.checkedRecord = s.lockRecord;
    s.check = std::async(std::launch::async, [record = s.lockRecord, candidate = s.checkedText] {
        return LockPasswordMatchesHash(record, candidate);
    });
}

// Applies a finished comparison: a match of the text still in the field unlocks.
void ApplyCheck(bool wait)
{
    UiLockState& s = CurrentLockState();
    if (!s.check.valid()) return;
    if (!wait && s.check.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const bool matches = s.check.get();
    const bool current = s.checkedText == s.field && s.checkedRecord == s.lockRecord;
    Cleanse(s.checkedText);
    s.checkedRecord.clear();
    if (!s.lockRecord.empty() && current)
    {
        if (matches)
        {
            Unlock(true);
            return;
        }
        s.mismatch = true;
    }
    if (s.textWaiting && !s.lockRecord.empty())
    {
        s.textWaiting = false;
        StartCheck(std::move(s.waitingText));
        s.waitingText.clear();
    }
}

constexpr ImGuiWindowFlags kDialogFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove;

void DrawLockDialog()
{
    UiLockState& s = CurrentLockState();
    CentreNextWindow();
    s.asking = ImGui::BeginPopupModal(kLockDialog, nullptr, kDialogFlags);
    if (!s.asking) return;
    const float width = 320.0f * UiScale;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted("Lock UI using this password:");
    if (s.defaultAvailable) ImGui::TextUnformatted("Leave it empty to lock with the default password.");
    ImGui::PopTextWrapPos();
    // The field takes the keys as the dialog opens.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width);
    if (ImGui::InputText("##manuak.lock", s.field, sizeof(s.field), ImGuiInputTextFlags_Password))
        s.tooShort = FieldTooShort(s);
    ImGui::BeginDisabled(s.tooShort);
    const int answer = DialogButtons(Dialog_LockCancel, width, "%s", "You can always unlock using LCtrl+LShift+L.");
    ImGui::EndDisabled();
    if (answer == DialogResult_Ok && !s.tooShort)
    {
        std::string record = s.field[0] ? HashLockPassword(s.field) : StoredDefaultRecord();
        ClearField();
        if (record.empty())
        {
            LogMessage("UI", LogLevel_Error, "UI not locked: the password could not be hashed");
        }
        else
        {
            s.lockRecord = std::move(record);
            s.mismatch = false;
            LogMessage("UI", LogLevel_Info, "UI locked");
        }
        ImGui::CloseCurrentPopup();
    }
    else if (answer == DialogResult_Cancel)
    {
        ClearField();
        ImGui::CloseCurrentPopup();
    }
    if (s.tooShort) TextPaletteColor(13, "Password too short");
    EndPopupOnEscape();
}

void DrawLockedDialog()
{
    UiLockState& s = CurrentLockState();
    CentreNextWindow();
    if (!ImGui::BeginPopupModal(kLockedDialog, nullptr, kDialogFlags)) return;
    const float width = 320.0f * UiScale;
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width);
    if (ImGui::InputText("##ui.password", s.field, sizeof(s.field), ImGuiInputTextFlags_Password))
    {
        if (s.field[0]) StartCheck(s.field);
        else s.mismatch = true;
    }
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted("To unlock the UI enter the password.");
    ImGui::PopTextWrapPos();
    if (s.mismatch) TextPaletteColor(13, "Invalid password");
    if (s.lockRecord.empty()) ImGui::CloseCurrentPopup();
    EndPopupOnEscape();
}

// The emergency chord: the left-hand Ctrl and Shift with L, all held.
bool EmergencyChordHeld()
{
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeysDown[KeyCode_LeftControl] && io.KeysDown[KeyCode_LeftShift] && io.KeysDown[KeyCode_A + ('l' - 'a')];
}
}  // namespace

bool IsUiLocked() { return !CurrentLockState().lockRecord.empty(); }
void RequestUiLock() { CurrentLockState().requested = true; }
bool IsUiLockRequested() { return CurrentLockState().requested; }
bool IsUiLockShown()
{
    const UiLockState& s = CurrentLockState();
    return s.requested || s.asking || !s.lockRecord.empty();
}

void DrawUiLock()
{
    UiLockState& s = CurrentLockState();
    ApplyCheck(false);
    if (s.requested)
    {
        ClearField();
        s.defaultAvailable = StoredDefaultRecord().size() > 0;
        s.tooShort = FieldTooShort(s);
        ImGui::OpenPopup(kLockDialog);
        s.requested = false;
    }
    if (!s.lockRecord.empty() && EmergencyChordHeld()) Unlock(false);
    if (!s.lockRecord.empty()) ImGui::OpenPopup(kLockedDialog);
    DrawLockDialog();
    DrawLockedDialog();
}

UiLockView GetUiLockView()
{
    const UiLockState& s = CurrentLockState();
    UiLockView view;
    view.tooShort = s.tooShort;
    view.mismatch = s.mismatch;
    view.checking = s.check.valid();
    view.field = s.field;
    return view;
}

void FinishUiUnlockCheck()
{
    while (CurrentLockState().check.valid()) ApplyCheck(true);
}

void ResetUiLock()
{
    FinishUiUnlockCheck();
    UiLockState& s = CurrentLockState();
    Unlock(false);
    s.requested = false;
    s.asking = false;
    s.tooShort = false;
    s.defaultAvailable = false;
}
