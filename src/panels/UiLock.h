// The user-interface lock of the main window: the "Lock the UI" dialog that asks for a password,
// and the "UI is locked" dialog that covers the whole interface until that password is typed
// again (or left Ctrl + left Shift + L is held). The password is kept only as a salted hash,
// and no dialog ever shows a stored password: an empty field locks with the default lock
// password of the preferences.
#pragma once

#include "core/util/LockPassword.h"

#include <string>

// While locked the keyboard shortcuts and every window but the lock dialog refuse input.
bool IsUiLocked();
// The "Lock UI" button of the top status bar: the "Lock the UI" dialog opens in the next draw.
void RequestUiLock();
bool IsUiLockRequested();
// True while a lock dialog stands or is due: the UI is locked, a lock is asked for or "Lock the
// UI" is open. A modal of the main window's level opened meanwhile would take the lock
// dialog's place (and take its keys), so such modals wait until this is false.
bool IsUiLockShown();

// Once per frame inside the main menu bar's draw, after its dialogs: serves a lock request and
// keeps "UI is locked" open while the lock holds.
void DrawUiLock();


// What the dialogs show, read by tests.
struct UiLockView
{
    bool tooShort = false;  // the Lock button is disabled
    bool mismatch = false;  // "Invalid password"
    bool checking = false;  // a typed password is being compared with the lock
    std::string field;      // the text in the password field
};
UiLockView GetUiLockView();
// Waits until a running password comparison has finished and applies its answer (tests, and
// the shut-down, so that no comparison outlives the program's state).
void FinishUiUnlockCheck();
// Unlocked, no request, empty field: the panels' shut-down, and tests.
void ResetUiLock();
