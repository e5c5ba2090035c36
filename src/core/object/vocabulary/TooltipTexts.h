// The built-in explanatory texts of the editor's controls, addressed by index.
#pragma once

#include <array>

inline constexpr int TooltipTextCount = 57;
extern const std::array<const char*, TooltipTextCount> TooltipTexts;

// The help of the "Add group" buttons of the variables panels.
inline constexpr int TooltipText_AddGroup = 4;

// Text at an index, or null outside the table.
inline const char* TooltipText(int index)
{
    return index < 0 || index >= TooltipTextCount ? nullptr : TooltipTexts[static_cast<std::size_t>(index)];
}
