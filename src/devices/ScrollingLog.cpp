// The device data log: a bounded text with line starts, drawn through a list clipper.
#include "devices/ScrollingLog.h"

#include <imgui.h>

#include <cstdarg>
#include <cstdio>

ScrollingLog::ScrollingLog() : mLineStarts{0} {}

void ScrollingLog::AppendLine(const char* format, ...)
{
    char stack[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(stack, sizeof stack, format, args);
    va_end(args);
    std::string text;
    if (n < 0)
    {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof stack)
        text.assign(stack, static_cast<size_t>(n));
    else
    {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(static_cast<size_t>(n));
    }
    va_end(copy);

    std::lock_guard lock(mMutex);
    if (!Running.load()) return;
    if (static_cast<int>(mText.size()) > Limit)
    {
        mText.clear();
        mLineStarts.assign(1, 0);
    }
    const size_t start = mText.size();
    mText += text;
    for (size_t i = start; i < mText.size(); ++i)
        if (mText[i] == '\n') mLineStarts.push_back(static_cast<int>(i + 1));
}

void ScrollingLog::Clear()
{
    std::lock_guard lock(mMutex);
    mText.clear();
    mLineStarts.assign(1, 0);
}

std::string ScrollingLog::Text() const
{
    std::lock_guard lock(mMutex);
    return mText;
}

void ScrollingLog::Draw(bool showControls)
{
    ImGuiTextFilter filter;
    if (showControls)
    {
        if (ImGui::Button("Clear")) Clear();
        ImGui::SameLine();
        if (ImGui::Button(Running.load() ? "Pause" : "Resume")) Running.store(!Running.load());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-100.0f);
        ImGui::InputText("Filter", mFilter, sizeof mFilter);
        ImGui::Separator();
    }
    std::snprintf(filter.InputBuf, sizeof filter.InputBuf, "%s", mFilter);
    filter.Build();
    ImGui::BeginChild("scrolling_log", ImVec2(0.0f, Height), false, ImGuiWindowFlags_HorizontalScrollbar);
    {
        std::lock_guard lock(mMutex);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        const char* begin = mText.c_str();
        const int count = static_cast<int>(mLineStarts.size());
        auto lineEnd = [&](int line) {
            return line + 1 < count ? begin + mLineStarts[line + 1] - 1 : begin + mText.size();
        };
        if (filter.IsActive())
        {
            for (int line = 0; line < count; ++line)
            {
                const char* s = begin + mLineStarts[line];
                const char* e = lineEnd(line);
                if (filter.PassFilter(s, e)) ImGui::TextUnformatted(s, e);
            }
        }
        else
        {
            ImGuiListClipper clipper;
            clipper.Begin(count);
            while (clipper.Step())
                for (int line = clipper.DisplayStart; line < clipper.DisplayEnd; ++line)
                    ImGui::TextUnformatted(begin + mLineStarts[line], lineEnd(line));
            clipper.End();
        }
        ImGui::PopStyleVar();
    }
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}
