// The multi-selection of a timeline's elements: the selected layers, markers and sections in
// the order they were selected. The shared editing options over the selection come later;
// RefreshOptions is where they are rebuilt after every change of the list.
#pragma once

#include <algorithm>
#include <vector>

class VXTimelineElement;

class VXMultiMovableElementFarm
{
public:
    const std::vector<VXTimelineElement*>& Selection() const { return selection; }
    bool Contains(const VXTimelineElement* element) const
    {
        return std::find(selection.begin(), selection.end(), element) != selection.end();
    }
    // Appends when not yet listed; true when it was appended.
    bool Add(VXTimelineElement* element)
    {
        if (!element || Contains(element)) return false;
        selection.push_back(element);
        return true;
    }
    void Remove(const VXTimelineElement* element)
    {
        selection.erase(std::remove(selection.begin(), selection.end(), element), selection.end());
    }
    void Clear() { selection.clear(); }
    void RefreshOptions() {}

    std::vector<VXTimelineElement*> selection;
};
