/*
 * Formats printf-style lines and collects them in one string that a mutex guards for appending,
 * clearing and reading.
 */
#include "devices/network/NetworkDeviceLog.h"

#include <cstdarg>
#include <cstdio>
#include <imgui.h>
#include <vector>

void NetworkDeviceLog::AppendLine(const char* format, ...)
{
    if (!Running.load()) return;
    va_list args;
    va_start(args, format);
    // The measuring pass uses up a va_list, so it runs on a copy and args stays fresh for the
    // writing pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0)
    {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);
    std::lock_guard<std::mutex> lock(mMutex);
    // Tested before the append, so the text can pass Limit by one line until the next call empties
    // it.
    if (mText.size() > Limit) mText.clear();
    mText += line;
}

void NetworkDeviceLog::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mText.clear();
}

std::string NetworkDeviceLog::Text() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
}

void NetworkDeviceLog::Draw(bool showControls)
{
    if (showControls && ImGui::SmallButton("Clear")) Clear();
    // Drawing from a copy keeps the mutex free while ImGui works.
    const std::string text = Text();
    ImGui::BeginChild("##DeviceLog", ImVec2(0.0f, Height), true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::EndChild();
}
