// Data table of the tool windows.
#pragma once

struct WindowRegistryRow
{
    const char* title;
    const char* displayName;
};

constexpr int kWindowRegistryRowCount = 45;
extern const WindowRegistryRow kWindowRegistryRows[kWindowRegistryRowCount];
