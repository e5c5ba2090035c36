// The words of the "project flags" setting that switch on optional features at start-up, and
// the built-in tooltips of icon buttons by icon id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Word (exact, case-sensitive, dash included) -> project-flag value.
extern std::unordered_map<std::string, int32_t> ProjectArgumentMap;

// Value 0 ("-zelk") makes node type 183 visible in the add-node menu; the others do nothing.
inline constexpr int32_t ProjectArgument_ShowZelkPinTable = 0;
inline constexpr int32_t ZelkPinTableNodeType = 183;

// Splits the "project flags" text at every single space and returns the value of every word
// found in ProjectArgumentMap, in word order; unknown and empty words are skipped silently.
std::vector<int32_t> ParseProjectFlags(std::string_view text);

struct ActionInfo
{
    int32_t id = 0;          // icon id in the widget set's icon atlas
    std::string name;        // tooltip title
    std::string description; // tooltip body; empty means a plain tooltip shown at once
};

extern std::vector<std::unique_ptr<ActionInfo>> ActionTable;

// First record for an icon id, or null when the icon has no built-in tooltip.
const ActionInfo* FindActionInfo(int32_t iconId);

void BuildProjectArgumentMap();
void BuildActionTable();
