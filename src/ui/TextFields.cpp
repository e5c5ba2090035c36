// File path row, search box, e-mail field and name fields.
#include "ui/TextFields.h"

#include "core/util/StringHelpers.h"
#include "ui/Buttons.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstring>

int NameCharFilter(ImGuiInputTextCallbackData* data)
{
    const ImWchar c = data->EventChar;
    return (c < 128 && std::strchr("\\/:*?\"<>|", static_cast<int>(c)) && c != 0) ? 1 : 0;
}

int StdStringResize(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize)
    {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

bool InputStdString(const char* label, std::string& text, ImGuiInputTextFlags flags)
{
    return ImGui::InputText(label, text.data(), text.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize,
                            StdStringResize, &text);
}

bool InputStdStringMultiline(const char* label, std::string& text, const ImVec2& size, ImGuiInputTextFlags flags)
{
    return ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size,
                                     flags | ImGuiInputTextFlags_CallbackResize, StdStringResize, &text);
}

namespace
{

// The row shared by both variants; `field` draws the text field and reports edit and leave.
template <class Field>
int PathRow(const char* idLabel, bool pathEmpty, Field field)
{
    ImGui::PushID(idLabel);
    const float avail = ImGui::GetContentRegionAvail().x;
    int result = FilePath_None;
    if (ImGui::BeginTable("configPath", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg))
    {
        ImGui::TableSetupColumn("Path", ImGuiTableColumnFlags_WidthFixed, 0.7f * avail);
        ImGui::TableSetupColumn("Browse", ImGuiTableColumnFlags_WidthFixed, 24.0f * UiScale);
        ImGui::TableSetupColumn("Explorer", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::SetNextItemWidth(-FLT_MIN);
        const bool edited = field();
        const bool left = ImGui::IsItemDeactivatedAfterEdit();
        if (edited) result = FilePath_Edited;
        if (left) result = FilePath_Left;
        ImGui::TableNextColumn();
        if (ImGui::Button("...##filePathBrowse", ImVec2(-FLT_MIN, UiMetrics[6]))) result = FilePath_Browse;
        ImGui::TableNextColumn();
        if (pathEmpty)
        {
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
            ImGui::BeginDisabled();
            ImGui::Button("Show in Explorer##filePathExplorer");
            ImGui::EndDisabled();
            ImGui::PopStyleColor();
        }
        else if (ImGui::Button("Show in Explorer##filePathExplorer"))
            result = FilePath_Explorer;
        ImGui::EndTable();
    }
    ImGui::PopID();
    return result;
}
}  // namespace

int FilePathField(const char* idLabel, std::string& path, ImGuiInputTextFlags flags)
{
    return PathRow(idLabel, path.empty(), [&] {
        return InputStdString("##filePath", path, flags);
    });
}

int FilePathFieldBuffer(const char* idLabel, char (&path)[520])
{
    return PathRow(idLabel, path[0] == 0, [&] { return ImGui::InputText("##filePath", path, sizeof(path), 0); });
}

bool SearchField(const char* label, char* buffer, size_t bufferSize, ImTextureID iconTexture, bool* focusRequest)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const float frameH = ImGui::GetFontSize() + style.FramePadding.y * 2.0f;
    const ImVec2 start = window->DC.CursorPos;
    const ImRect frame(start, start + ImVec2(ImGui::GetContentRegionAvail().x, frameH));
    window->DrawList->AddRectFilled(frame.Min, frame.Max, PaletteColorU32(79));
    ImGui::RenderNavHighlight(frame, id, ImGuiNavHighlightFlags_TypeThin | ImGuiNavHighlightFlags_NoRounding);

    ImGui::PushID("##searchBtn");
    const ImGuiID iconId = ImGui::GetID("#image");
    ImGui::PopID();
    ImVec2 uv0, uv1;
    IconUvPair(68, uv0, uv1);
    const bool iconClicked = ImageButtonCore(iconId, iconTexture, ImVec2(frameH, frameH), uv0, uv1,
                                             ImVec2(1.5f * UiMetrics[9], 1.5f * UiMetrics[10]), UiPalette.floats[28]);
    ImGui::SameLine();
    const ImVec2 remembered = window->DC.CursorPos;
    const float textW = frame.Max.x - remembered.x - UiMetrics[7] - 2.0f * style.FramePadding.x;

    // Clear cross at the right end of the frame.
    bool cleared = false;
    ImGui::SameLine(0, 0);
    // Measured from the box's own left edge: in a table cell or an indented line that edge lies
    // right of the window's content start.
    window->DC.CursorPos.x = frame.Min.x + (frame.GetWidth() - frameH - style.FramePadding.x);
    window->DC.CursorPos.x = std::max(window->DC.CursorPos.x, remembered.x);
    const ImRect cross(window->DC.CursorPos, window->DC.CursorPos + ImVec2(frameH, frameH));
    ImGui::ItemSize(ImVec2(UiMetrics[7], UiMetrics[8]));
    const bool clipped = !ImGui::ItemAdd(cross, id);
    if (clipped && !(focusRequest && *focusRequest)) return false;
    const bool wasEmpty = buffer[0] == 0;
    if (!clipped && !wasEmpty)
    {
        bool hovered = false, held = false;
        if (ImGui::ButtonBehavior(cross, id, &hovered, &held))
        {
            std::memset(buffer, 0, bufferSize);
            cleared = true;
        }
        const ImVec2 c = cross.GetCenter() - ImVec2(0.5f, 0.5f);
        const float e = frameH * 0.4f * 0.7071f - 1.0f;
        const ImU32 col = ImGui::GetColorU32(UiPalette.floats[28]);
        const float th = (hovered || held) ? 2.0f : 1.0f;
        window->DrawList->AddLine(c - ImVec2(e, e), c + ImVec2(e, e), col, th);
        window->DrawList->AddLine(c + ImVec2(e, -e), c - ImVec2(e, -e), col, th);
    }

    window->DC.CursorPos = remembered;
    ImGui::PushItemWidth(textW);
    if (focusRequest && *focusRequest)
    {
        ImGui::SetScrollHereY(0.5f);
        ImGui::SetKeyboardFocusHere();
        *focusRequest = false;
    }
    const bool edited = ImGui::InputText("##label", buffer, bufferSize, ImGuiInputTextFlags_AutoSelectAll);
    if (!ImGui::IsItemActive() && wasEmpty)
    {
        const ImVec2 min = ImGui::GetItemRectMin();
        const float y = frame.Min.y + (frameH - ImGui::GetFontSize()) * 0.5f;
        window->DrawList->AddText(ImVec2(min.x + style.FramePadding.x, y), PaletteColorU32(30), "Search ...");
    }
    ImGui::PopItemWidth();
    return edited || iconClicked || cleared;
}

namespace
{
// The local half never takes an "@": the address has one separator, the fixed one between the
// halves. A typed (or pasted) "@" is dropped and marks that the user went on to the domain. Kept
// in the field, it would stay in the field's own text while the field is active, and that text,
// written back every frame, split again at its "@" and pushed its tail into the domain once more
// on each frame.
int EmailLocalFilter(ImGuiInputTextCallbackData* data)
{
    if (data->EventChar != '@') return 0;
    *static_cast<bool*>(data->UserData) = true;
    return 1;
}

// The domain half taken by a typed separator starts with the caret before its text and nothing
// selected. Focus moved by code selects a field's whole text, and the next typed character
// replaced the domain the address already had.
int EmailDomainCaret(ImGuiInputTextCallbackData* data)
{
    bool& caretPending = *static_cast<bool*>(data->UserData);
    if (!caretPending) return 0;
    caretPending = false;
    data->CursorPos = data->SelectionStart = data->SelectionEnd = 0;
    return 0;
}
}  // namespace

bool EmailField(std::string& address)
{
    const size_t at = address.find('@');
    std::string local = at == std::string::npos ? address : address.substr(0, at);
    std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float d = ImGui::CalcItemWidth() - 2.0f * style.ItemSpacing.x - ImGui::CalcTextSize("@").x;
    const float f = std::floor(d / 2.0f);
    const bool odd = (static_cast<long long>(d) % 2) != 0;

    char localBuf[128] = {}, domainBuf[128] = {};
    CopyTextToBuffer(localBuf, sizeof localBuf, local);
    CopyTextToBuffer(domainBuf, sizeof domainBuf, domain);
    ImGui::SetNextItemWidth(f + (odd ? 1.0f : 0.0f));
    // The halves share a 127-byte budget, and each is offered at least room for the text it holds
    // and, while it is being edited, for the text it started from (Escape puts that back). An
    // address stored longer than that would otherwise hand a half a buffer shorter than its
    // text, and the first edit would cut the text off.
    const auto offered = [](const char* label, size_t own, size_t other) {
        const ImGuiContext& g = *GImGui;
        const ImGuiID id = ImGui::GetID(label);
        if (g.ActiveId == id && g.InputTextState.ID == id)
            own = std::max(own, std::strlen(g.InputTextState.InitialTextA.Data));
        const int shared = 127 - static_cast<int>(other);
        return static_cast<size_t>(std::min(128, std::max(shared, static_cast<int>(own) + 1)));
    };
    const size_t localSize = offered("##emailLeft", std::strlen(localBuf), std::strlen(domainBuf));
    bool typedSeparator = false;
    ImGui::InputText("##emailLeft", localBuf, localSize, ImGuiInputTextFlags_CallbackCharFilter,
                     EmailLocalFilter, &typedSeparator);
    local = localBuf;
    ImGui::SameLine();
    ImGui::TextUnformatted("@");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(f);
    const size_t domainSize = offered("Email", std::strlen(domainBuf), local.size());
    // Kept from the frame the separator was typed to the one the domain half takes the focus.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID caretKey = ImGui::GetID("##emailDomainCaret");
    bool caretPending = storage->GetBool(caretKey, false);
    const bool edited = ImGui::InputText("Email", domainBuf, domainSize,
                                         ImGuiInputTextFlags_CallbackAlways, EmailDomainCaret, &caretPending);
    domain = domainBuf;
    // A move the domain half did not take up on the next frame is not kept for a later click.
    if (caretPending && !ImGui::IsItemActive()) caretPending = false;
    // Typing goes on after the separator.
    if (typedSeparator)
    {
        ImGui::SetKeyboardFocusHere(-1);
        caretPending = true;
    }
    storage->SetBool(caretKey, caretPending);
    address = local + "@" + domain;
    return edited;
}

bool InputTextWithSelectionFlag(const char* label, char (&buffer)[32], ImGuiInputTextFlags flags,
                                ImGuiInputTextCallback callback, bool* hasSelection)
{
    const ImGuiID id = ImGui::GetID(label);
    ImGuiContext& g = *GImGui;
    if (hasSelection && g.InputTextState.ID == id && g.ActiveId == id)
        *hasSelection = g.InputTextState.HasSelection();
    return ImGui::InputText(label, buffer, sizeof(buffer), flags, callback);
}

bool TemplateNameInput(char (&name)[32], bool showInvalid, bool* hasSelection)
{
    const bool edited = InputTextWithSelectionFlag(
        "Name##templates", name, ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackCharFilter,
        NameCharFilter, hasSelection);
    if (showInvalid) TextPaletteColor(13, "%s", "Invalid name. Pick a new one.");
    return edited;
}
