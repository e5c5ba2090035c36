// The add-node menu: filter pass, drawing pass, conversion rows and the kind table by which a
// conversion fits the sub kind of the pin a wire is dragged from.
#include "catalogue/AddNodeMenu.h"

#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/SmallDataHelpers.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/NodeTypeFilters.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "core/util/TextConversion.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace
{
std::unique_ptr<NodeMenuState> gMenuState;

constexpr int32_t kTypeGetTexture = 20;
constexpr int32_t kTypeGetData = 161;
constexpr int32_t kTypeSetData = 162;
constexpr int32_t kViewportObjectType = 16;
constexpr int32_t kAssetType = 19;
constexpr int32_t kVXObjectType = 23;
constexpr int32_t kVideoOutputType = 31;

bool Contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Name and description of a data type for search texts; nothing for ids 0 and below.
std::string SearchNameOf(int32_t id)
{
    const PinDataTypeInfo* info = id > 0 ? FindPinDataType(id) : nullptr;
    return info ? info->name + " " + info->description : std::string(" ");
}

const char* NameOf(int32_t id)
{
    const PinDataTypeInfo* info = FindPinDataType(id);
    return info ? info->name.c_str() : "";
}

bool AllWordsFound(const std::vector<std::string>& words, const std::string& lowerText)
{
    return CountMatchingWords(words, lowerText) == words.size();
}

bool PassesTypeTest(int32_t typeId, int32_t dataType, bool fromOutput, int32_t objectKind)
{
    bool direct = false;
    return fromOutput ? NodeTypeAcceptsInputType(dataType, typeId, objectKind, direct)
                      : NodeTypeOffersOutputType(dataType, typeId, objectKind, direct);
}

void Hide(NodeCatalogueEntry& entry)
{
    entry.ShownInMenu = false;
    for (NodeTypeConversion& c : entry.Conversions) c.Shown = false;
}

bool EnterPressed() { return ImGui::IsKeyPressed(UiKey_Enter, false); }
}  // namespace

NodeMenuState* GetNodeMenuState() { return gMenuState.get(); }
void CreateNodeMenuState() { gMenuState = std::make_unique<NodeMenuState>(); }
void DestroyNodeMenuState() { gMenuState.reset(); }

NodeMenuLinks& GetNodeMenuLinks()
{
    static NodeMenuLinks links;
    return links;
}

void BuildNodeMenu(VScrollableNodesWindow& window, int32_t mask)
{
    NodeMenuState* state = GetNodeMenuState();
    if (!state) return;
    int dataType = 0, objectKind = -1;
    bool fromOutput = false;
    window.GetPinFilter(dataType, fromOutput, objectKind);

    const std::string search(state->searchText, strnlen(state->searchText, sizeof state->searchText));
    for (const auto& entry : NodeCatalogue) Hide(*entry);
    if (search.empty())
    {
        for (const auto& entry : NodeCatalogue)
        {
            if (!NodeCatalogueEntryOffered(*entry, mask)) continue;
            if (!PassesTypeTest(entry->TypeId, dataType, fromOutput, objectKind)) continue;
            entry->ShownInMenu = true;
            for (NodeTypeConversion& c : entry->Conversions) c.Shown = NodeTypeConversionCanBeMade(entry->TypeId, c);
        }
    }
    else
    {
        // Every space ends a word, so two in a row give an empty word, which matches any text;
        // "to" and "from" are the joining words of the conversion rows and filter nothing.
        std::vector<std::string> words;
        const std::string lower = LowerCaseUtf8(search);
        size_t start = 0;
        while (true)
        {
            const size_t space = lower.find(' ', start);
            std::string word = lower.substr(start, space == std::string::npos ? std::string::npos : space - start);
            if (word != "to" && word != "from") words.push_back(std::move(word));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        for (const auto& root : NodeCategoryRoots)
            FilterNodeMenuCategory(*root, {root->Name}, words, dataType, fromOutput, objectKind, mask);
    }
    state->focusRequest = true;
    state->highlightedRow = 0;
}

void FilterNodeMenuCategory(NodeCatalogueCategory& category, std::vector<std::string> path,
                            const std::vector<std::string>& words, int32_t dataType, bool fromOutput,
                            int32_t objectKind, int32_t mask)
{
    for (const auto& child : category.Children)
    {
        std::vector<std::string> childPath = path;
        childPath.push_back(child->Name);
        FilterNodeMenuCategory(*child, std::move(childPath), words, dataType, fromOutput, objectKind, mask);
    }
    for (NodeCatalogueEntry* entry : category.Entries)
    {
        Hide(*entry);
        if (!NodeCatalogueEntryOffered(*entry, mask)) continue;
        if (!PassesTypeTest(entry->TypeId, dataType, fromOutput, objectKind)) continue;
        std::string text = entry->Name;
        if (!entry->Tags.empty()) text += " " + entry->Tags;
        for (const std::string& word : path) text += " " + word;
        const bool inList = Contains(fromOutput ? entry->InputTypes : entry->OutputTypes, dataType);
        for (NodeTypeConversion& c : entry->Conversions)
        {
            if (!inList && dataType != 0 && (fromOutput ? c.From : c.To) != dataType) continue;
            if (!NodeTypeConversionCanBeMade(entry->TypeId, c)) continue;
            const std::string conversionText = LowerCaseUtf8(text + " " + SearchNameOf(c.From) + " " + SearchNameOf(c.To));
            if (AllWordsFound(words, conversionText)) c.Shown = entry->ShownInMenu = true;
        }
        if (!entry->ShownInMenu && AllWordsFound(words, LowerCaseUtf8(text))) entry->ShownInMenu = true;
    }
}

int CountVisibleNodeEntries(const NodeCatalogueCategory& category, int32_t mask)
{
    int n = 0;
    for (const auto& child : category.Children) n += CountVisibleNodeEntries(*child, mask);
    for (const NodeCatalogueEntry* entry : category.Entries)
        if (entry->ShownInMenu && (entry->EditorMask & mask) != 0) ++n;
    return n;
}

int DrawAddNodeMenu(VScrollableNodesWindow& window, int32_t mask, NodeMenuPinPair pins, int32_t& convertFrom,
                    int32_t& convertTo, int32_t objectKind, VDragDropItem*& reference)
{
    NodeMenuState* state = GetNodeMenuState();
    if (!state) return -1;
    state->previousRowCount = state->rowCounter;
    state->rowCounter = 0;
    state->searchFocused = false;

    ImGui::TextUnformatted("Search:");
    if (state->focusRequest) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputText("##lnodeBrowse", state->searchText, sizeof state->searchText,
                         ImGuiInputTextFlags_AutoSelectAll))
    {
        BuildNodeMenu(window, mask);
        // The list changes length: the owner keeps its popup's top-left corner where it is, so
        // that the menu stays under the pointer that opened it instead of being placed anew
        // for its new size.
        window.popupAnchor = {ImGui::GetWindowPos().x, ImGui::GetWindowPos().y};
    }
    if (ImGui::IsItemFocused())
    {
        state->focusRequest = false;
        state->searchFocused = true;
    }

    const NodeMenuLinks& links = GetNodeMenuLinks();
    const std::vector<VDragDropItem*> selected =
        links.selectedStageObjects ? links.selectedStageObjects() : std::vector<VDragDropItem*>{};
    if (!selected.empty())
    {
        ImGui::Separator();
        bool chosen = false;
        if (ImGui::BeginMenu("Create reference"))
        {
            for (VDragDropItem* item : selected)
            {
                ImGui::PushID(item);
                // The object's name as the operator typed it: a "##" in it is no label markup.
                if (NameMenuItem(item->GetDragLabel(), 0))
                {
                    reference = item;
                    chosen = true;
                }
                ImGui::PopID();
            }
            ImGui::EndMenu();
        }
        if (chosen) return -2;
    }

    ImGui::Separator();
    const bool forceOpen = state->searchText[0] != '\0' || window.IsConnectionDragActive();
    for (const auto& root : NodeCategoryRoots)
    {
        const int result =
            DrawNodeMenuCategory(window, *root, mask, pins, convertFrom, convertTo, objectKind, forceOpen);
        if (result != -1) return result;
    }
    return -1;
}

int DrawNodeMenuCategory(VScrollableNodesWindow& window, NodeCatalogueCategory& category, int32_t mask,
                         NodeMenuPinPair pins, int32_t& convertFrom, int32_t& convertTo, int32_t objectKind,
                         bool forceOpen)
{
    NodeMenuState* state = GetNodeMenuState();
    if (!state || CountVisibleNodeEntries(category, mask) == 0) return -1;
    const ImGuiTreeNodeFlags openFlag = forceOpen ? ImGuiTreeNodeFlags_DefaultOpen : ImGuiTreeNodeFlags_None;
    if (!ImGui::TreeNodeEx(category.Name.c_str(), openFlag)) return -1;

    for (const auto& child : category.Children)
    {
        const int result =
            DrawNodeMenuCategory(window, *child, mask, pins, convertFrom, convertTo, objectKind, forceOpen);
        if (result != -1)
        {
            ImGui::TreePop();
            return result;
        }
    }

    int dataType = 0, filterKind = -1;
    bool fromOutput = false;
    window.GetPinFilter(dataType, fromOutput, filterKind);
    int32_t row = 0;
    int result = -1;
    for (NodeCatalogueEntry* entry : category.Entries)
    {
        if (!entry->ShownInMenu || (entry->EditorMask & mask) == 0) continue;
        char label[160];
        std::snprintf(label, sizeof label, "%s##%d", entry->Name.c_str(), row);
        ++row;
        const bool inList = pins.outputType == -1
                                ? pins.inputType != -1 && Contains(entry->InputTypes, pins.inputType)
                                : Contains(entry->OutputTypes, pins.outputType);
        if (!entry->Conversions.empty())
        {
            const bool anyShown = std::any_of(entry->Conversions.begin(), entry->Conversions.end(),
                                              [](const NodeTypeConversion& c) { return c.Shown; });
            if (ImGui::TreeNodeEx(label, openFlag))
            {
                for (const NodeTypeConversion& c : entry->Conversions)
                {
                    if ((anyShown && !c.Shown) || !NodeTypeConversionCanBeMade(entry->TypeId, c)) continue;
                    const int r = DrawConversionItem(entry->TypeId, c, pins, objectKind, inList, row);
                    if (r != -1) ++state->rowCounter;
                    if (r == 1)
                    {
                        result = entry->TypeId;
                        convertFrom = c.From;
                        convertTo = c.To;
                        break;
                    }
                }
                ImGui::TreePop();
            }
        }
        else
        {
            const bool highlighted = state->highlightedRow == state->rowCounter;
            if (ImGui::Selectable(label, highlighted) || (highlighted && EnterPressed()))
            {
                result = entry->TypeId;
                convertFrom = convertTo = dataType;
            }
            else
            {
                ++state->rowCounter;
            }
        }
        if (result != -1) break;
    }
    ImGui::TreePop();
    return result;
}

std::string ConversionRowLabel(int32_t typeId, int32_t from, int32_t to)
{
    char text[160];
    if (typeId == kTypeGetData)
        std::snprintf(text, sizeof text, "from %s", NameOf(to));
    else if (typeId == kTypeSetData)
        std::snprintf(text, sizeof text, "%s", NameOf(to));
    else if (typeId == kTypeGetTexture)
        std::snprintf(text, sizeof text, "from %s", NameOf(from == kVXObjectType ? kVideoOutputType : from));
    else if (from == to)
        std::snprintf(text, sizeof text, "%s", NameOf(from));
    else if (from == 0 || from == kVXObjectType)
        std::snprintf(text, sizeof text, "to %s", NameOf(to));
    else if (from == -1)
        std::snprintf(text, sizeof text, "from %s", NameOf(to));
    else if (to == 0 || to == kVXObjectType)
        std::snprintf(text, sizeof text, "from %s", NameOf(from));
    else if (to == -1)
        std::snprintf(text, sizeof text, "to %s", NameOf(from));
    else
        std::snprintf(text, sizeof text, "from %s to %s", NameOf(from), NameOf(to));
    return text;
}

int DrawConversionItem(int32_t typeId, const NodeTypeConversion& conversion, NodeMenuPinPair pins,
                       int32_t objectKind, bool inList, int32_t& row)
{
    NodeMenuState* state = GetNodeMenuState();
    if (!state) return -1;
    if (!ConversionMatchesPin(conversion, pins, objectKind) && !inList) return -1;
    const std::string label = ConversionRowLabel(typeId, conversion.From, conversion.To) + "##" + std::to_string(row);
    ++row;
    const bool highlighted = state->highlightedRow == state->rowCounter;
    return ImGui::Selectable(label.c_str(), highlighted) || (highlighted && EnterPressed()) ? 1 : 0;
}

bool ConversionMatchesPin(const NodeTypeConversion& conversion, NodeMenuPinPair pins, int32_t k)
{
    const int32_t x = pins.outputType, y = pins.inputType;
    const int32_t to = conversion.To;
    if (y == -1) return x == -1 || x == to;
    if (y != conversion.From) return false;
    if (k == -1) return true;
    auto any = [&](std::initializer_list<int32_t> list) { return std::find(list.begin(), list.end(), to) != list.end(); };
    if (y == kViewportObjectType)
    {
        // k is the stage object's type.
        switch (to)
        {
        case 32: return k == 1;
        case 33: return k == 3;
        case 34: return k == 4;
        case 35: return k == 14;
        case 36: return k == 6;
        case 37: return k == 7;
        case 38: return k == 11;
        case 39:
        case 84: return k == 12;
        case 40: return k == 9;
        case 41: return k == 16;
        case 42: return k == 13;
        case 43: return k == 15;
        default: return any({-1, 0, 7, 54, 55, 56, 57, 58, 87, 101});
        }
    }
    if (y == kAssetType)
    {
        // k is the asset kind bit.
        switch (to)
        {
        case -1:
        case 0:
        case 59: return true;
        case 7:
        case 44: return k == 2;
        case 45: return k == 8;
        case 47: return k == 4;
        case 48: return k == 64;
        case 49: return k == 32;
        case 96: return k == 1024;
        default: return false;
        }
    }
    if (y == kVXObjectType)
    {
        // k is the object kind.
        if (any({18, 86})) return k == 3;
        if (any({27, 64, 65, 66, 67, 68})) return k == 31;
        if (any({28, 60, 61, 62, 63, 88, 97})) return k == 19;
        if (any({29, 75, 76, 77, 78})) return k == 30;
        if (any({30, 69, 70, 71, 72, 73, 74, 93, 98, 99})) return k == 29;
        if (any({31, 79, 80, 91})) return k == 5;
        if (to == 89) return k == 0;
        return to == -1 || to == 0;
    }
    return true;
}
