// The entry types of the label tables and the three ways readers use them: by position,
// by value (where values differ from positions) and by text (byte-wise, first match).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

struct VLabel
{
    int32_t value = 0;
    const char* label = nullptr;
};

// Only the drag-rate table carries a float value.
struct VFloatLabel
{
    float value = 0.0f;
    const char* label = nullptr;
};

template <std::size_t N>
using LabelTable = std::array<VLabel, N>;

// Label at a position, or null when the position is outside the table.
inline const char* LabelAt(std::span<const VLabel> table, int position)
{
    if (position < 0 || static_cast<std::size_t>(position) >= table.size())
        return nullptr;
    return table[static_cast<std::size_t>(position)].label;
}

// Position of the first entry whose value equals `value`, or -1.
inline int PositionOfValue(std::span<const VLabel> table, int32_t value)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].value == value)
            return static_cast<int>(i);
    return -1;
}

// Label of the first entry whose value equals `value`, or null.
inline const char* LabelOfValue(std::span<const VLabel> table, int32_t value)
{
    const int position = PositionOfValue(table, value);
    return position < 0 ? nullptr : table[static_cast<std::size_t>(position)].label;
}

// Value of the first entry whose label equals `text` byte for byte; false when none does.
inline bool ValueOfLabel(std::span<const VLabel> table, const char* text, int32_t& value)
{
    if (!text)
        return false;
    for (const VLabel& entry : table)
    {
        if (entry.label && std::strcmp(entry.label, text) == 0)
        {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// The texts of a table in its order, for the widgets that take an array of texts (a dropdown
// lists them by position). The texts are the table's own; the array only points at them.
template <std::size_t N>
std::array<const char*, N> LabelTexts(const LabelTable<N>& table)
{
    std::array<const char*, N> texts{};
    for (std::size_t i = 0; i < N; ++i)
        texts[i] = table[i].label;
    return texts;
}

// Moves the entry at `position` to the front by swapping it with position 0; the menus that
// remember the last chosen type use this. Positions outside the table change nothing.
inline void SwapLabelToFront(std::span<VLabel> table, int position)
{
    if (position <= 0 || static_cast<std::size_t>(position) >= table.size())
        return;
    std::swap(table[0], table[static_cast<std::size_t>(position)]);
}
