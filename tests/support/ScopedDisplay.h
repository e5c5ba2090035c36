// Sets or clears the desktop's display variables (DISPLAY and WAYLAND_DISPLAY) for one test's
// scope and puts the old values back after it, so tests of what the program does with and
// without a desktop leave the environment as they found it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vxtest
{
class ScopedDisplay
{
public:
    // value: the X display to set, or nullptr for none; wayland: the Wayland display, or
    // nullptr for none.
    explicit ScopedDisplay(const char* value, const char* wayland = nullptr)
        : mOldDisplay(Get("DISPLAY")), mOldWayland(Get("WAYLAND_DISPLAY"))
    {
        Put("DISPLAY", value);
        Put("WAYLAND_DISPLAY", wayland);
    }
    ~ScopedDisplay()
    {
        Put("DISPLAY", mOldDisplay ? mOldDisplay->c_str() : nullptr);
        Put("WAYLAND_DISPLAY", mOldWayland ? mOldWayland->c_str() : nullptr);
    }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    static std::optional<std::string> Get(const char* name)
    {
        if (const char* old = std::getenv(name)) return std::string(old);
        return std::nullopt;
    }
    static void Put(const char* name, const char* value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> mOldDisplay;
    std::optional<std::string> mOldWayland;
};
}  // namespace vxtest
