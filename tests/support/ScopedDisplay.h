// Sets or clears DISPLAY for one test's scope and puts the old value back after it, so tests of
// what the program does with and without a desktop leave the environment as they found it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vxtest
{
class ScopedDisplay
{
public:
    // value: the display to set, or nullptr for none.
    explicit ScopedDisplay(const char* value)
    {
        if (const char* old = std::getenv("DISPLAY")) mOld = old;
        if (value)
            ::setenv("DISPLAY", value, 1);
        else
            ::unsetenv("DISPLAY");
    }
    ~ScopedDisplay()
    {
        if (mOld)
            ::setenv("DISPLAY", mOld->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    std::optional<std::string> mOld;
};
}  // namespace vxtest
