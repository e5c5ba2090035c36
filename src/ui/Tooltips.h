// Tooltips that appear after the pointer rests on an item for about a second, tooltips shown
// at once, and the shared button row of modal dialogs.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int64_t kTooltipDelayNs = 1001000000;

// The monotonic clock of the hover timer in nanoseconds; tests put in their own.
void SetTooltipClock(std::function<int64_t()> clock);
// The built-in tooltip texts by index, filled at start-up with the vocabulary tables.
void SetTooltipTextTable(const char* const* table, int count);

void DelayedTooltipLines(const char* title, const std::vector<std::string>& lines, bool force, ImU32 colour);
void DelayedTooltip(const char* title, const char* text, bool force);
// The same delayed tooltip over something that is no item (an object in a picture), known by
// the caller's id; called in the frames the pointer rests on it.
void DelayedTooltipOver(ImGuiID id, const char* text);
// The same with a title and lines in the palette colour, over something drawn that is no item
// (a warning strip): DelayedTooltipLines would ask the window's last item whether it is hovered.
// With force it shows at once.
void DelayedTooltipLinesOver(ImGuiID id, const char* title, const std::vector<std::string>& lines, bool force,
                             int paletteIndex);
void DelayedTooltipf(const char* title, bool force, const char* format, ...) IM_FMTARGS(3);
void DelayedTooltipTextf(const char* format, ...) IM_FMTARGS(1);
void DelayedTooltipLinesPalette(const char* title, const std::vector<std::string>& lines, bool force, int paletteIndex);
void DelayedTooltipById(const char* title, int index);
void DrawTooltipBody(const char* title, const std::vector<std::string>& lines, ImU32 colour);
void ImmediateTooltip(const char* text);
void ShowTooltipWrapped(float wrapWidth, const char* format, ...) IM_FMTARGS(2);

enum DialogKind
{
    Dialog_Ok = 0,
    Dialog_YesNo = 1,
    Dialog_YesNoCancel = 2,
    Dialog_SaveDontSaveCancel = 3,
    Dialog_SaveCancel = 4,
    Dialog_OkCancel = 5,
    Dialog_LockCancel = 6,
    Dialog_Close = 7,
};

enum DialogResult
{
    DialogResult_None = 0,
    DialogResult_Yes = 1,
    DialogResult_No = 2,
    DialogResult_Ok = 3,
    DialogResult_Save = 4,
    DialogResult_DontSave = 5,
    DialogResult_Cancel = 6,
};

int DialogButtons(int kind, float width, const char* format, ...) IM_FMTARGS(3);
// The same row without a message, its first button (Save, OK, Yes) drawn disabled unless
// firstEnabled: while disabled neither a click nor Enter gives its result.
int DialogButtonsFirstEnabled(int kind, float width, bool firstEnabled);
void EndPopupOnEscape();
// The body of every question popup: while the popup `name` is open (the caller places it and
// opens it by name), the message drawn whole above the shared button row of `kind`, the row as
// wide as the message and at least minWidth. Any answer (Escape included, as the row gives it)
// closes the popup. DialogResult_None while it is closed or unanswered.
int YesNoDialog(const char* name, const char* message, int kind = Dialog_YesNo, float minWidth = 0.0f,
                ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize);
