// Console messages: added with a lifetime, dropped when they expire or when 300 newer exist.
#include "ui/ConsoleWindow.h"

#include "core/util/UniqueId.h"

#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
// The duration in whole milliseconds (truncated), as nanoseconds. A node's input can be any
// float: a duration no clock could hold lasts as long as one can, one that is not a number
// expires at once, instead of an undefined conversion.
int64_t DurationNs(float seconds)
{
    constexpr double kLongestMs = 1.0e12;  // some 31 years: far from the clock's overflow
    if (std::isnan(seconds)) return 0;
    const double ms = std::clamp(std::trunc(static_cast<double>(seconds) * 1000.0), -kLongestMs, kLongestMs);
    return static_cast<int64_t>(ms) * 1000000;
}

int64_t SteadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string LocalTimeText()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof(buf), "%I:%M:%S %p", &tm);
    return buf;
}
}  // namespace

// The id scopes the window's contents: one of the process's unique ids, given back at the end.
ConsoleWindow::ConsoleWindow() : clock(SteadyNs)
{
    char buffer[kUniqueIdLength + 1];
    GenerateUniqueId(buffer);
    id = buffer;
}

ConsoleWindow::~ConsoleWindow() { ReleaseUniqueId(id.c_str()); }

ConsoleWindow& GetConsoleWindow()
{
    static ConsoleWindow console;
    return console;
}

void ConsoleWindow::AddLine(const std::string& text, const ImVec4& colour, float seconds)
{
    ConsoleEntry e;
    e.text = text;
    e.colour = colour;
    e.expiryNs = clock() + DurationNs(seconds);
    e.timeText = LocalTimeText();
    mEntries.push_back(std::move(e));
    if (mEntries.size() > kMaxConsoleEntries) mEntries.pop_front();
}

void ConsoleWindow::Draw()
{
    if (mEntries.empty())
    {
        ImGui::TextUnformatted("Use \"Print to console\" node to print here");
        return;
    }
    ImGui::PushID(id.c_str());
    ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar;
    if (CurrentWindow && CurrentWindow->arrowKeysUsedPrevFrame)
        flags |= ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    ImGui::BeginChild("scrolling_console", ImVec2(0, 0), false, flags);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushFont(UiFont(UiFont_Default));
    const bool atBottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    if (ImGui::BeginTable("console_map_container", 2))
    {
        ImGui::TableSetupColumn(" Time", ImGuiTableColumnFlags_WidthFixed, 64.0f * UiScale);
        ImGui::TableSetupColumn("Message", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        const int64_t now = clock();
        for (auto it = mEntries.begin(); it != mEntries.end();)
        {
            if (it->expiryNs < now)
            {
                it = mEntries.erase(it);
                continue;
            }
            ImGui::TableNextRow();
            ImGui::PushStyleColor(ImGuiCol_Text, it->colour);
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(it->timeText.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(it->text.c_str());
            ImGui::PopStyleColor();
            ++it;
        }
        ImGui::EndTable();
    }
    ImGui::PopFont();
    if (atBottom) ImGui::SetScrollHereY(1.0f);
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopID();
}
