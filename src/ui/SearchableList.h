// The filterable pick list shown inside value combos of object-reference inputs: candidates
// with labels, optionally grouped, a filter field and Up/Down/Enter/Escape keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SearchableListItem
{
    const void* value = nullptr;  // null for a "None" entry
    std::string label;
    bool visible = true;
    uint32_t objectId = 0;  // the owner's stable name for the value (an object's id); 0 for none
};

struct SearchableListGroup
{
    std::vector<SearchableListItem> items;
    std::string name;
    bool visible = true;
};

class SearchableList
{
public:
    void Clear();
    void AddItem(const SearchableListItem& item);
    void AddItems(const SearchableListGroup& group);
    void SetFilter();
    void ApplyFilter(const char* text);
    // Inside the owner's open combo or popup; true when an item was picked into `out`.
    bool Draw(const void** out);
    // Drops the rows `keep` turns down (their values went while the list was shown); the filter
    // is applied again and the highlight stays on the row it was on. True when a row went.
    bool KeepItems(const std::function<bool(const SearchableListItem&)>& keep);

    char filter[32] = {};
    std::vector<SearchableListGroup> groups;
    std::vector<SearchableListItem> items;
    const void* currentValue = nullptr;
    uint64_t visibleCount = 0;
    bool focusRequest = false;
    bool scrollRequest = false;
    int32_t selectedIndex = -1;
};
