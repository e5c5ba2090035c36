// The console window's short-lived coloured messages (fed by the "Print to console" node).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>

constexpr size_t kMaxConsoleEntries = 300;

struct ConsoleEntry
{
    std::string text;
    std::string timeText;  // "%I:%M:%S %p"
    ImVec4 colour;
    int64_t expiryNs = 0;
};

class ConsoleWindow
{
public:
    ConsoleWindow();
    ~ConsoleWindow();
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    void AddLine(const std::string& text, const ImVec4& colour, float seconds);
    // The contents of the window; the registry window around it is begun by the caller.
    void Draw();

    const std::list<ConsoleEntry>& Entries() const { return mEntries; }
    // The steady clock in nanoseconds; tests put in their own.
    std::function<int64_t()> clock;
    std::string id;

private:
    std::list<ConsoleEntry> mEntries;
};

ConsoleWindow& GetConsoleWindow();
