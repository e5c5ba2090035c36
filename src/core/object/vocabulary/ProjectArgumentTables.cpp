// Contents of the project-argument map and the action table.
#include "core/object/vocabulary/ProjectArgumentTables.h"

#include <utility>

std::unordered_map<std::string, int32_t> ProjectArgumentMap;
std::vector<std::unique_ptr<ActionInfo>> ActionTable;

void BuildProjectArgumentMap()
{
    // Inserted in this order; an insert keeps the first value of a word.
    static constexpr std::pair<const char*, int32_t> words[] = {
        {"-zelk", 0},
        {"-tavrin", 1},
        {"-osmer", 3},
        {"-kelvo", 2},
    };
    for (const auto& [word, value] : words)
        ProjectArgumentMap.emplace(word, value);
}

void BuildActionTable()
{
    struct Action { int32_t id; const char* name; const char* description; };
    static constexpr Action actions[] = {
        {15, "Delete", ""},
        {25, "Add canvas", "Creates a new canvas object"},
        {27, "Show", ""},
        {26, "Hide", ""},
        {3, "Unlock", ""},
        {2, "Lock", ""},
        {85, "Restore", "Restore to default"},
        {100, "Disable", ""},
        {99, "Enable", ""},
    };
    ActionTable.clear();
    for (const Action& action : actions)
        ActionTable.push_back(std::make_unique<ActionInfo>(ActionInfo{action.id, action.name, action.description}));
}

const ActionInfo* FindActionInfo(int32_t iconId)
{
    for (const auto& action : ActionTable)
        if (action->id == iconId)
            return action.get();
    return nullptr;
}

std::vector<int32_t> ParseProjectFlags(std::string_view text)
{
    std::vector<int32_t> values;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto found = ProjectArgumentMap.find(std::string(text.substr(start, end - start)));
        if (found != ProjectArgumentMap.end())
            values.push_back(found->second);
        start = end + 1;
    }
    return values;
}
