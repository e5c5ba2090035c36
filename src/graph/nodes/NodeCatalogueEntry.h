// A node type of the catalogue: its type id, name and flags. The node catalogue fills the list
// at start-up; a node finds its entry by type id when it is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum NodeCatalogueFlags : uint32_t
{
    NodeCatalogueFlag_Deprecated = 1,  // the type has a replacement type
};

struct NodeCatalogueEntry
{
    int32_t typeId = 0;
    std::string name;
    uint32_t flags = 0;
    int32_t replacementType = 0;

    bool IsDeprecated() const { return (flags & NodeCatalogueFlag_Deprecated) != 0; }
};

std::vector<std::unique_ptr<NodeCatalogueEntry>>& NodeCatalogueList();
// The entry of the type id, or null.
const NodeCatalogueEntry* FindNodeCatalogueEntry(int32_t typeId);
