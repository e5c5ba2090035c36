// The undo debug window: what the undo history holds, one record at a time.
#include "ui/UndoDebugWindow.h"

#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "ui/ToolWindowsPass.h"

#include <imgui.h>

#include <fstream>
#include <iterator>
#include <sstream>

// Draws a debug window with three tabs, each drawn only while it is the selected one. The state
// lives in function-local statics handed out by reference, so it lasts from frame to frame and
// other code can read or change it. The undo tab reads the controller's history anew each frame
// and keeps only the selected position. In the display tab, a typed command goes to the send
// callback unchanged, while a file is first split into lines that go out one by one.
bool& UndoDebugWindowOpen()
{
    static bool open = false;
    return open;
}

namespace
{
// Position in the history list, counted from 0, with -1 for no selection.
int& SelectedRecord()
{
    static int selected = -1;
    return selected;
}

void DrawHistoryTab(const UndoController& undo)
{
    const std::list<UndoEntry>& history = undo.History();
    ImGui::Text("Records: %d, position: %d", static_cast<int>(history.size()), undo.Position());
    int& selected = SelectedRecord();
    // The history can be shorter than when the record was picked. With 3 records left, a kept 5
    // becomes -1, which keeps the std::next call below inside the list.
    if (selected >= static_cast<int>(history.size())) selected = -1;
    if (ImGui::BeginChild("undo_records", ImVec2(0.0f, ImGui::GetContentRegionAvail().y * 0.4f), true))
    {
        int index = 0;
        for (const UndoEntry& entry : history)
        {
            // Labels may repeat, "(unnamed)" above all, so the position makes each row's ImGui ID
            // distinct.
            ImGui::PushID(index);
            const char* label = entry.label.empty() ? "(unnamed)" : entry.label.c_str();
            if (ImGui::Selectable(label, selected == index)) selected = index;
            ImGui::PopID();
            ++index;
        }
    }
    // EndChild is due whatever BeginChild returned, so it stands outside the if.
    ImGui::EndChild();
    if (selected < 0) return;
    const UndoEntry& entry = *std::next(history.begin(), selected);
    // The record's text goes to the program's clipboard, from where a paste or a report takes it.
    if (ImGui::Button("Copy record")) SetClipboardText(entry.record);
    ImGui::BeginChild("undo_record_text", ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_HorizontalScrollbar);
    // Passing both ends prints the text without format handling, so a percent sign in a record is
    // harmless.
    ImGui::TextUnformatted(entry.record.c_str(), entry.record.c_str() + entry.record.size());
    ImGui::EndChild();
}
}  // namespace

UndoDebugLcdLinks& GetUndoDebugLcdLinks()
{
    static UndoDebugLcdLinks links;
    return links;
}

LcdCommandTab& UndoDebugLcdTab()
{
    static LcdCommandTab tab;
    return tab;
}

// Text holding a\nb (typed backslash), CR LF, an empty line and then c gives three entries: a and
// b joined by a real line break, an empty string, and c. Empty lines are kept, but a final line
// end adds no entry.
std::vector<std::string> LcdCommandFileLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string line;
        for (size_t i = 0; i < raw.size(); ++i)
        {
            // A backslash before any other character, or at the end of the line, stays as it is.
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n')
            {
                line += '\n';
                ++i;
            }
            else
                line += raw[i];
        }
        lines.push_back(std::move(line));
        // Without a final line end this is one past the text's size, which still ends the loop.
        start = end + 1;
    }
    return lines;
}

namespace
{
// Reads ImGui's last submitted item, so it must be called straight after the widget it measures.
ImVec2 LastItemCentre()
{
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

// A command file is a short list of drawing commands; anything larger is refused.
constexpr std::streamoff kMaxCommandFile = 1 << 20;

void SendCommandFile(LcdCommandTab& tab, const UndoDebugLcdLinks& links)
{
    // Opening at the end lets tellg give the size before anything is read; the seek back to 0 is
    // then needed to read the content.
    std::ifstream in(tab.file, std::ios::binary | std::ios::ate);
    if (!in)
    {
        tab.status = std::string("Could not read ") + tab.file;
        return;
    }
    const std::streamoff size = in.tellg();
    // A file of exactly 1048576 bytes still passes.
    if (size > kMaxCommandFile)
    {
        tab.status = std::string("Too large: ") + tab.file;
        return;
    }
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> lines = LcdCommandFileLines(text.str());
    for (const std::string& line : lines) links.send(line);
    tab.status = "Sent " + std::to_string(lines.size()) + " lines";
}
}  // namespace

void DrawLcdCommandTab(LcdCommandTab& tab)
{
    const UndoDebugLcdLinks& links = GetUndoDebugLcdLinks();
    // Both callbacks are tested before use, since calling an empty std::function throws.
    // SendCommandFile relies on this check for send.
    if (!links.send || !links.attached || !links.attached())
    {
        ImGui::TextDisabled("No front-panel display");
        return;
    }
    const float buttonWidth = 110.0f;
    // The field takes the row's width less the button and the gap between them: 400 wide with a
    // gap of 8 leaves 282.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - buttonWidth - ImGui::GetStyle().ItemSpacing.x);
    ImGui::InputText("##lcd_command", tab.command, sizeof(tab.command));
    tab.commandAt = LastItemCentre();
    ImGui::SameLine();
    if (ImGui::Button("SetCommand", ImVec2(buttonWidth, 0.0f))) links.send(tab.command);
    tab.setCommandAt = LastItemCentre();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - buttonWidth - ImGui::GetStyle().ItemSpacing.x);
    ImGui::InputTextWithHint("##lcd_file", "command file", tab.file, sizeof(tab.file));
    tab.fileAt = LastItemCentre();
    ImGui::SameLine();
    if (ImGui::Button("Send file", ImVec2(buttonWidth, 0.0f))) SendCommandFile(tab, links);
    tab.sendFileAt = LastItemCentre();
    if (!tab.status.empty()) ImGui::TextUnformatted(tab.status.c_str());
}

void DrawUndoDebugWindow()
{
    bool& open = UndoDebugWindowOpen();
    if (!open) return;
    ImGui::SetNextWindowSize(ImVec2(520.0f, 480.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Debug##undoController", &open))
    {
        // End must be called even when Begin returns false, unlike the tab calls below, which are
        // ended only if they returned true.
        ImGui::End();
        return;
    }
    if (ImGui::BeginTabBar("undo_debug_tabs"))
    {
        if (ImGui::BeginTabItem("Undo"))
        {
            if (const UndoController* undo = GetUndoController()) DrawHistoryTab(*undo);
            else ImGui::TextUnformatted("No undo controller");
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("ImGui"))
        {
            ImGui::Checkbox("Show demo window", &ImGuiDemoWindowSwitch());
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("LCDV2"))
        {
            // Drawing commands typed or read from a file go to the front-panel display as they are.
            DrawLcdCommandTab(UndoDebugLcdTab());
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}
