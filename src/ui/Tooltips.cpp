// Hover-timed tooltips and dialog button rows.
#include "ui/Tooltips.h"

#include <imgui_internal.h>

#include "core/util/StringHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// A steady clock does not jump when the system time is changed, so a running wait is neither cut
// short nor stretched. Only differences between two readings mean anything.
int64_t SteadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::function<int64_t()> gClock = SteadyNs;
// One timer serves every delayed tooltip, so a single item can be waiting at a time; 0 means none
// is.
ImGuiID gTimedId = 0;
// In nanoseconds of gClock; meaningful only while gTimedId is not 0.
int64_t gTimerStart = 0;
// Borrowed, not copied: the table has to outlive every later DelayedTooltipById call.
const char* const* gTooltipTexts = nullptr;
int gTooltipTextCount = 0;

// Leaves buf terminated in every case, so size must be at least 1. vsnprintf returns the length
// the whole text needs: with a 96-byte buffer, 95 fits, while 120 means the text was cut to 95
// bytes. The cut can fall inside a multi-byte character, so the terminator is then set again at
// the length LengthWithoutBrokenTail gives.
void Format(char* buf, size_t size, const char* format, va_list args)
{
    // A row may be drawn without a message (a null format).
    const int n = format ? std::vsnprintf(buf, size, format, args) : -1;
    if (n < 0)
        buf[0] = 0;
    else if (static_cast<size_t>(n) >= size)
        buf[LengthWithoutBrokenTail(std::string_view(buf, size - 1))] = 0;
}

// A key held down counts once, so it does not keep answering on key repeat.
bool KeyPressedNoRepeat(int key) { return ImGui::IsKeyPressed(key, false); }
}  // namespace

// An empty function brings back the steady clock, so gClock can be called without a check.
void SetTooltipClock(std::function<int64_t()> clock) { gClock = clock ? std::move(clock) : SteadyNs; }

void SetTooltipTextTable(const char* const* table, int count)
{
    gTooltipTexts = table;
    gTooltipTextCount = count;
}

void DrawTooltipBody(const char* title, const std::vector<std::string>& lines, ImU32 colour)
{
    ImGui::PushFont(UiFont(UiFont_Default));
    // The padding has to be pushed before BeginTooltip, which takes it when it begins the window.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::BeginTooltip();
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    bool shown = false;
    if (title)
    {
        // Passed as an argument to "%s", so a percent sign in the title is printed as it is.
        TextColoredU32(disabled, "%s", title);
        shown = true;
    }
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Empty lines are skipped but keep their index: with {"", "a"}, "a" is still a detail
        // line, in the caller's colour and cut. It gets a separator only if a title came before
        // it.
        if (lines[i].empty()) continue;
        if (shown) ImGui::Separator();
        // The first line is the tooltip's own text and is shown whole; the lines after it are
        // details in the caller's colour, kept to one short row each.
        const std::string shownText = i == 0 ? lines[i] : CutTextAtCharacter(lines[i], 95);
        ImGui::PushStyleColor(ImGuiCol_Text, i == 0 ? disabled : colour);
        ImGui::TextUnformatted(shownText.c_str());
        ImGui::PopStyleColor();
        shown = true;
    }
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
    ImGui::PopFont();
}

namespace
{
// The hover timer of one thing under the pointer: the tooltip shows once the pointer has rested
// on it for the delay.
void TimedTooltip(ImGuiID id, bool hovered, const char* title, const std::vector<std::string>& lines, bool force,
                  ImU32 colour)
{
    // Lines that are all empty show nothing either: the tooltip would be an empty box.
    if (!title && std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); })) return;
    // Pushed after the early return above, so that path has nothing to pop.
    PushUiSpacing(4.0f);
    if (hovered)
    {
        if (id != gTimedId)
        {
            gTimerStart = gClock();
            gTimedId = id;
        }
        // Movement restarts the wait even on the same item, so a tooltip already showing
        // disappears until the pointer rests for the full delay again, unless force is set.
        if (GetKeyboardState().mouseMoved) gTimerStart = gClock();
        if (gClock() - gTimerStart >= kTooltipDelayNs || force)
        {
            const std::vector<std::string> copy = lines;
            DrawTooltipBody(title, copy, colour);
        }
    }
    else if (id == gTimedId)
    {
        // Only the item that owns the timer may clear it. The other items drawn this frame are not
        // hovered either, and without the id check each would reset the wait of the one that is.
        gTimedId = 0;
    }
    PopUiSpacing();
}
}  // namespace

// Call it straight after the item it describes: both the id and the hover test come from ImGui's
// last item.
void DelayedTooltipLines(const char* title, const std::vector<std::string>& lines, bool force, ImU32 colour)
{
    // A text or a picture has no id (0, which stands for "nothing timed"): it is told apart by
    // where it starts in its window, so one that comes under a resting pointer starts its own
    // wait instead of showing at once on the time of whatever was timed before. Its size is
    // left out: a live readout that changes width stays the same item.
    const ImGuiLastItemData& item = GImGui->LastItemData;
    ImGuiID id = item.ID;
    if (id == 0)
    {
        const float place[2] = {item.Rect.Min.x, item.Rect.Min.y};
        // Seeding with the window's id keeps items at the same position in two windows apart.
        id = ImHashData(place, sizeof(place), ImGui::GetCurrentWindowRead()->ID);
        // An id of 0 would equal the idle gTimedId, so the timer would never be started for it.
        if (id == 0) id = 1;
    }
    TimedTooltip(id, ImGui::IsItemHovered(), title, lines, force, colour);
}

// For things that are not ImGui items: the caller does the hit test, calls this only while the
// pointer is over the thing, and passes a non-zero id. A null text leaves no lines, and nothing is
// drawn.
void DelayedTooltipOver(ImGuiID id, const char* text)
{
    std::vector<std::string> lines;
    if (text) lines.emplace_back(text);
    TimedTooltip(id, true, nullptr, lines, false, PaletteColorU32(30));
}

void DelayedTooltipLinesOver(ImGuiID id, const char* title, const std::vector<std::string>& lines, bool force,
                             int paletteIndex)
{
    TimedTooltip(id, true, title, lines, force, PaletteColorU32(paletteIndex));
}

void DelayedTooltip(const char* title, const char* text, bool force)
{
    std::vector<std::string> lines;
    if (text) lines.emplace_back(text);
    DelayedTooltipLines(title, lines, force, PaletteColorU32(30));
}

// The text is cut to 95 bytes. A null format or an empty result still shows the title, if there is
// one.
void DelayedTooltipf(const char* title, bool force, const char* format, ...)
{
    char buf[96];
    va_list args;
    va_start(args, format);
    Format(buf, sizeof(buf), format, args);
    va_end(args);
    DelayedTooltipLines(title, {buf}, force, PaletteColorU32(30));
}

// Holds up to 127 bytes; with no title, an empty result shows nothing.
void DelayedTooltipTextf(const char* format, ...)
{
    char buf[128];
    va_list args;
    va_start(args, format);
    Format(buf, sizeof(buf), format, args);
    va_end(args);
    DelayedTooltipLines(nullptr, {buf}, false, PaletteColorU32(30));
}

void DelayedTooltipLinesPalette(const char* title, const std::vector<std::string>& lines, bool force, int paletteIndex)
{
    DelayedTooltipLines(title, lines, force, PaletteColorU32(paletteIndex));
}

// An index outside the table, or no table set, gives a null text, so only the title is left to
// show.
void DelayedTooltipById(const char* title, int index)
{
    const char* text = (gTooltipTexts && index >= 0 && index < gTooltipTextCount) ? gTooltipTexts[index] : nullptr;
    DelayedTooltip(title, text, false);
}

// Uses no timer and no hover test: it shows in every frame it is called, so the caller decides
// when.
void ImmediateTooltip(const char* text)
{
    ImGui::PushFont(UiFont(UiFont_Default));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::BeginTooltip();
    ImGui::TextDisabled("%s", text);
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
    ImGui::PopFont();
}

void ShowTooltipWrapped(float wrapWidth, const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    Format(buf, sizeof(buf), format, args);
    va_end(args);
    ImGui::PushFont(UiFont(UiFont_Tooltip));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::BeginTooltip();
    // Wrapping belongs to the current window, so it is pushed after BeginTooltip and popped before
    // EndTooltip.
    ImGui::PushTextWrapPos(wrapWidth);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(buf);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
    ImGui::PopFont();
}

namespace
{
struct DialogRow
{
    int count;
    const char* labels[3];
    int results[3];
    float shareFactor;  // of (w - gaps)
    int escapeResult;   // 0: Escape does nothing
};

// Indexed by the dialog kind, so the order is part of the interface. A result belongs to the
// answer, not the label: "Lock" returns 3 just as "OK" does. Escape in the single "OK" row returns
// 6 rather than 3, so a caller can tell it from a click, and the row with 0 can't be left by
// Escape at all.
const DialogRow kDialogRows[8] = {
    {1, {"OK"}, {3}, 1.0f, 6},
    {2, {"Yes", "No"}, {1, 2}, 0.5f, 2},
    {3, {"Yes", "No", "Cancel"}, {1, 2, 6}, 0.33f, 6},
    {3, {"Save", "Don't save", "Cancel"}, {4, 5, 6}, 0.33f, 6},
    {2, {"Save", "Cancel"}, {4, 5}, 0.5f, 0},
    {2, {"OK", "Cancel"}, {3, 6}, 0.5f, 6},
    {2, {"Lock", "Cancel"}, {3, 6}, 0.5f, 6},
    {1, {"Close"}, {6}, 1.0f, 6},
};
}  // namespace

namespace
{
// Returns the answer in the frame it is given, otherwise DialogResult_None. The message must not
// be null; an empty one leaves just the buttons. Clicks, Enter and Escape are checked in that
// order, and a later one overwrites an earlier one.
int DialogButtonRow(int kind, float width, const char* message, bool firstEnabled)
{
    if (kind < 0 || kind > 7) return DialogResult_None;
    const DialogRow& row = kDialogRows[kind];

    ImVec2 msgSize = message[0] ? ImGui::CalcTextSize(message) : ImVec2(128.0f, 0.0f);
    // Exactly -1 asks for the message's own width, or 128 when there is no message.
    if (width == -1.0f) width = msgSize.x;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowH = UiMetrics[6];
    ImGui::PushStyleColor(ImGuiCol_ChildBg, PaletteColorU32(88));
    const ImVec2 childSize = message[0] ? ImVec2(width, msgSize.y + style.ItemSpacing.y + rowH) : ImVec2(width, rowH);
    int result = DialogResult_None;
    if (ImGui::BeginChild("active_dialog", childSize, false, ImGuiWindowFlags_NoScrollbar))
    {
        if (message[0])
        {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(message);
            ImGui::PopTextWrapPos();
        }
        // The gaps come off first, then each button takes its share: for "Yes" and "No" in a width
        // of 200 with spacing 8, (200 - 8) * 0.5 = 96 each.
        const float buttonW = (width - (row.count - 1) * style.ItemSpacing.x) * row.shareFactor;
        for (int i = 0; i < row.count; ++i)
        {
            if (i > 0) ImGui::SameLine();
            if (i == 0 && kind >= 1 && kind <= 6) ImGui::SetItemDefaultFocus();
            const bool disabled = i == 0 && !firstEnabled;
            ImGui::BeginDisabled(disabled);
            if (ImGui::Button(row.labels[i], ImVec2(buttonW, rowH))) result = row.results[i];
            ImGui::EndDisabled();
        }
        // While an item is active, such as a text field being edited, Enter and Escape belong to
        // it and must not answer the dialog.
        const bool anyActive = ImGui::IsAnyItemActive();
        // Enter stands for the first button, so it is held back while that button is disabled.
        if (firstEnabled && !anyActive && KeyPressedNoRepeat(UiKey_Enter)) result = row.results[0];
        if (row.escapeResult)
        {
            // The two single-button kinds take Escape even while an item is active, and on key
            // repeat too.
            const bool lenient = kind == Dialog_Ok || kind == Dialog_Close;
            if (lenient ? ImGui::IsKeyPressed(UiKey_Escape, true) : (!anyActive && KeyPressedNoRepeat(UiKey_Escape)))
                result = row.escapeResult;
        }
    }
    // EndChild is due even when BeginChild returned false, so it stays outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return result;
}
}  // namespace

int DialogButtons(int kind, float width, const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    Format(message, sizeof(message), format, args);
    va_end(args);
    return DialogButtonRow(kind, width, message, true);
}

int DialogButtonsFirstEnabled(int kind, float width, bool firstEnabled)
{
    return DialogButtonRow(kind, width, "", firstEnabled);
}

// The popup must have been opened under the same name. The message is drawn here and the button
// row gets an empty one, so the text does not appear twice; the row is as wide as the message or
// minWidth, whichever is larger. Any answer closes the popup.
int YesNoDialog(const char* name, const char* message, int kind, float minWidth, ImGuiWindowFlags flags)
{
    if (!ImGui::BeginPopupModal(name, nullptr, flags)) return DialogResult_None;
    ImGui::TextUnformatted(message);
    const float width = std::max(ImGui::CalcTextSize(message).x, minWidth);
    const int result = DialogButtons(kind, width, "%s", "");
    if (result != DialogResult_None) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return result;
}

// Takes the place of EndPopup, so call it only after a popup's begin returned true. The close
// request must come first, while the popup is still the current one.
void EndPopupOnEscape()
{
    if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
