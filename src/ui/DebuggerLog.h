// The debugger window's text: a growable buffer with line starts, a filter and a mutex.
#pragma once

#include <imgui.h>

#include <mutex>
#include <string>
#include <vector>

struct DebuggerLogRecord
{
    ImGuiTextBuffer buffer;
    ImGuiTextFilter filter;
    std::vector<int> lineStarts{0};
    std::string windowName = "DEBUGGER";
    std::mutex mutex;

    void Append(const std::string& text);
    void Clear();
};

// Created at start-up; null before.
DebuggerLogRecord*& DebuggerLog();
void DrawDebuggerWindow(DebuggerLogRecord& record);
