// Filtering and drawing of the pick list.
#include "ui/SearchableList.h"

#include "core/util/StringHelpers.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "core/util/TextConversion.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>

namespace
{
bool ContainsAllWords(const std::string& text, const std::vector<std::string>& words)
{
    for (const std::string& w : words)
        if (text.find(w) == std::string::npos) return false;
    return true;
}
}  // namespace

void SearchableList::Clear()
{
    selectedIndex = -1;
    groups.clear();
    items.clear();
    visibleCount = 0;
}

void SearchableList::AddItem(const SearchableListItem& item)
{
    items.push_back(item);
    visibleCount += 1;
}

void SearchableList::AddItems(const SearchableListGroup& group)
{
    groups.push_back(group);
    visibleCount += group.items.size();
}

void SearchableList::SetFilter()
{
    const std::string copy = filter;
    ApplyFilter(copy.c_str());
}

void SearchableList::ApplyFilter(const char* text)
{
    const bool empty = !text || !text[0];
    selectedIndex = -1;
    visibleCount = 0;
    bool found = false;
    auto count = [&](SearchableListItem& item) {
        if (item.value == currentValue)
        {
            selectedIndex = static_cast<int32_t>(visibleCount);
            found = true;
        }
        visibleCount += 1;
    };
    for (SearchableListItem& item : items)
    {
        item.visible = empty;
        count(item);
    }
    for (SearchableListGroup& g : groups)
    {
        g.visible = empty;
        for (SearchableListItem& item : g.items)
        {
            item.visible = empty;
            count(item);
        }
    }
    if (!found) currentValue = nullptr;
    if (empty) return;

    selectedIndex = -1;
    visibleCount = 0;
    std::vector<std::string> words = SplitByChar(LowerCaseUtf8(text), ' ');
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    for (SearchableListItem& item : items)
    {
        if (!ContainsAllWords(LowerCaseUtf8(item.label), words)) continue;
        item.visible = true;
        count(item);
    }
    for (SearchableListGroup& g : groups)
    {
        for (SearchableListItem& item : g.items)
        {
            if (!ContainsAllWords(LowerCaseUtf8(item.label + " " + g.name), words)) continue;
            item.visible = true;
            g.visible = true;
            count(item);
        }
    }
}

bool SearchableList::KeepItems(const std::function<bool(const SearchableListItem&)>& keep)
{
    // The highlighted row, found again by its place among the visible rows.
    const SearchableListItem* highlighted = nullptr;
    int32_t index = 0;
    auto find = [&](const SearchableListItem& item) {
        if (item.visible && index++ == selectedIndex) highlighted = &item;
    };
    for (const SearchableListItem& item : items) find(item);
    for (const SearchableListGroup& g : groups)
        if (g.visible)
            for (const SearchableListItem& item : g.items) find(item);
    const SearchableListItem kept = highlighted ? *highlighted : SearchableListItem{};
    const bool wasHighlighted = highlighted != nullptr && keep(*highlighted);

    bool dropped = false;
    auto sweep = [&](std::vector<SearchableListItem>& rows) {
        const auto end = std::remove_if(rows.begin(), rows.end(), [&](const SearchableListItem& r) { return !keep(r); });
        dropped = dropped || end != rows.end();
        rows.erase(end, rows.end());
    };
    sweep(items);
    for (SearchableListGroup& g : groups) sweep(g.items);
    if (!dropped) return false;

    SetFilter();
    if (wasHighlighted)
    {
        int32_t at = 0;
        auto same = [&](const SearchableListItem& item) {
            return item.value == kept.value && item.objectId == kept.objectId && item.label == kept.label;
        };
        auto place = [&](const SearchableListItem& item) {
            if (!item.visible) return false;
            if (same(item))
            {
                selectedIndex = at;
                return true;
            }
            ++at;
            return false;
        };
        bool placed = false;
        for (const SearchableListItem& item : items)
            if (!placed) placed = place(item);
        for (const SearchableListGroup& g : groups)
            if (g.visible)
                for (const SearchableListItem& item : g.items)
                    if (!placed) placed = place(item);
    }
    return true;
}

bool SearchableList::Draw(const void** out)
{
    if (ImGui::IsKeyPressed(UiKey_Up))
    {
        selectedIndex = std::max(0, selectedIndex - 1);
        scrollRequest = true;
    }
    if (ImGui::IsKeyPressed(UiKey_Down))
    {
        selectedIndex = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(visibleCount) - 1, selectedIndex + 1));
        scrollRequest = true;
    }
    if (ImGui::IsKeyPressed(UiKey_Escape, true)) ImGui::CloseCurrentPopup();
    if (focusRequest)
    {
        ImGui::SetKeyboardFocusHere();
        focusRequest = false;
    }
    if (ImGui::InputText("##maping_browse", filter, sizeof(filter), ImGuiInputTextFlags_AutoSelectAll))
        ApplyFilter(filter);

    bool picked = false;
    const void* pickedValue = nullptr;
    int i = 0;
    auto row = [&](const SearchableListItem& item) {
        const bool highlighted = i == selectedIndex;
        // A label is an object's name: a "##" in it is shown, not taken for label markup.
        if (NameSelectable(item.label, i, highlighted))
        {
            picked = true;
            pickedValue = item.value;
            if (highlighted && scrollRequest) ImGui::SetScrollHereY(0.5f);
        }
        if (highlighted)
        {
            if (scrollRequest) ImGui::SetScrollHereY(0.5f);
            if (ImGui::IsKeyPressed(UiKey_Enter))
            {
                ImGui::CloseCurrentPopup();
                picked = true;
                pickedValue = item.value;
            }
        }
        ++i;
    };
    for (const SearchableListItem& item : items)
        if (item.visible) row(item);
    for (const SearchableListGroup& g : groups)
    {
        if (!g.visible) continue;
        ImGui::TextDisabled("%s", g.name.c_str());
        ImGui::Indent();
        for (const SearchableListItem& item : g.items)
            if (item.visible) row(item);
        ImGui::Unindent();
    }
    if (picked)
    {
        if (out) *out = pickedValue;
        currentValue = pickedValue;
    }
    scrollRequest = false;
    return picked;
}
