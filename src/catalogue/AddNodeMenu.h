// The add-node menu of node windows: a filter pass over the node catalogue (by the window's
// node-kind mask, the typed search words and the pin a wire is dragged from) and the drawing
// pass inside the owner's open popup, which answers the chosen type id and conversion, or a
// request for a reference node of a selected stage object. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VDragDropItem;
class VScrollableNodesWindow;
struct NodeCatalogueCategory;
struct NodeTypeConversion;

// The one add-node menu record of the process, made at start-up.
struct NodeMenuState
{
    char searchText[32] = {};    // 31 characters and the terminating zero
    bool focusRequest = false;   // give the search field the keyboard focus on the next draw
    bool searchFocused = true;   // the search field had the focus during this draw
    int32_t highlightedRow = 0;  // the row Enter picks; moved by the owner's Up and Down keys
    int32_t rowCounter = 0;      // rows drawn so far in this draw
    int32_t previousRowCount = 0;  // rows drawn in the previous draw
};

// Made by the start-up step "add-node menu state"; null before and after.
NodeMenuState* GetNodeMenuState();
void CreateNodeMenuState();
void DestroyNodeMenuState();

// The pin a new node must fit: it must output `outputType` (-1: no demand) or accept
// `inputType` (-1: none). The Devices window passes (-1, -1).
struct NodeMenuPinPair
{
    int32_t outputType = -1;
    int32_t inputType = -1;
    uint8_t flags = 0;
};

// The stage objects selected in the Objects window, offered under "Create reference"; the
// stage fills it. Unset: nothing is offered.
struct NodeMenuLinks
{
    std::function<std::vector<VDragDropItem*>()> selectedStageObjects;
};
NodeMenuLinks& GetNodeMenuLinks();

// Recomputes the visible flags of every entry and conversion from the search text and the
// window's pin filter; asks for the search field's focus and highlights row 0.
void BuildNodeMenu(VScrollableNodesWindow& window, int32_t nodeKindMask);
// The recursive part of the search-mode filter pass.
void FilterNodeMenuCategory(NodeCatalogueCategory& category, std::vector<std::string> path,
                            const std::vector<std::string>& words, int32_t dataType, bool fromOutput,
                            int32_t objectKind, int32_t nodeKindMask);
// Visible entries the mask allows, in the category and all below it.
int CountVisibleNodeEntries(const NodeCatalogueCategory& category, int32_t nodeKindMask);

// The menu body inside the owner's open popup: the chosen type id, -1 when nothing was chosen,
// -2 when a "Create reference" item was chosen (then `reference` holds its drag item).
int DrawAddNodeMenu(VScrollableNodesWindow& window, int32_t nodeKindMask, NodeMenuPinPair pins, int32_t& convertFrom,
                    int32_t& convertTo, int32_t objectKind, VDragDropItem*& reference);
int DrawNodeMenuCategory(VScrollableNodesWindow& window, NodeCatalogueCategory& category, int32_t nodeKindMask,
                         NodeMenuPinPair pins, int32_t& convertFrom, int32_t& convertTo, int32_t objectKind,
                         bool forceOpen);
// One conversion row: -1 not shown, 0 shown, 1 chosen. `row` is the category's row index.
int DrawConversionItem(int32_t typeId, const NodeTypeConversion& conversion, NodeMenuPinPair pins,
                       int32_t objectKind, bool inList, int32_t& row);
bool ConversionMatchesPin(const NodeTypeConversion& conversion, NodeMenuPinPair pins, int32_t objectKind);
// The row label of a conversion of a type, without the "##" part.
std::string ConversionRowLabel(int32_t typeId, int32_t from, int32_t to);
