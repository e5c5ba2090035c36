#include "devices/ScrollingLog.h"

#include <cstdarg>
#include <cstdio>
#include <imgui.h>

ScrollingLog::ScrollingLog() : mFilter(new ImGuiTextFilter()) {}

ScrollingLog::~ScrollingLog() { delete mFilter; }

void ScrollingLog::AppendLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string formatted;
    if (length > 0)
    {
        formatted.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(formatted.data(), formatted.size(), format, args);
        formatted.resize(static_cast<size_t>(length));
    }
    va_end(args);

    std::lock_guard<std::mutex> lock(mMutex);
    if (!Running.load()) return;
    if (static_cast<int>(mText.size()) > Limit) ClearLocked();
    const size_t from = mText.size();
    mText += formatted;
    for (size_t i = from; i < mText.size(); ++i)
        if (mText[i] == '\n') mLineStarts.push_back(static_cast<int>(i + 1));
}

void ScrollingLog::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ClearLocked();
}

void ScrollingLog::ClearLocked()
{
    mText.clear();
    mLineStarts.assign(1, 0);
}

std::string ScrollingLog::Text() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
}

void ScrollingLog::Snapshot(std::string& text, std::vector<int>& lineStarts) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    text = mText;
    lineStarts = mLineStarts;
}

void ScrollingLog::Draw(bool showControls)
{
    if (showControls)
    {
        if (ImGui::Button("Clear")) Clear();
        ImGui::SameLine();
        if (ImGui::Button(Running.load() ? "Pause" : "Resume")) Running.store(!Running.load());
        ImGui::SameLine();
        mFilter->Draw("Filter", -100.0f);
        ImGui::Separator();
    }
    // While the program navigates by keyboard, the log keeps out of it: the arrow keys stay
    // with the settings around it.
    ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar;
    if (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)
        flags |= ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoNavFocus;
    ImGui::BeginChild("scrolling_log", ImVec2(0.0f, Height), false, flags);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        const char* text = mText.c_str();
        const int starts = static_cast<int>(mLineStarts.size());
        // Line i runs from its start to the next line's start (its line break left out); the
        // last one to the end of the text.
        auto lineEnd = [&](int i) {
            return text + (i + 1 < starts ? mLineStarts[i + 1] - 1 : static_cast<int>(mText.size()));
        };
        if (mFilter->IsActive())
        {
            for (int i = 0; i < starts; ++i)
            {
                const char* begin = text + mLineStarts[i];
                const char* end = lineEnd(i);
                if (mFilter->PassFilter(begin, end)) ImGui::TextUnformatted(begin, end);
            }
        }
        else
        {
            ImGuiListClipper clipper;
            clipper.Begin(starts);
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                    ImGui::TextUnformatted(text + mLineStarts[i], lineEnd(i));
            clipper.End();
        }
        ImGui::PopStyleVar();
    }
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}
