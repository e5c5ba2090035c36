/*
 * Owns the node type entries in one shared list, searched linearly.
 */
#include "graph/nodes/NodeCatalogueEntry.h"

std::vector<std::unique_ptr<NodeCatalogueEntry>>& NodeCatalogueList()
{
    static std::vector<std::unique_ptr<NodeCatalogueEntry>> list;
    return list;
}

const NodeCatalogueEntry* FindNodeCatalogueEntry(int32_t typeId)
{
    // Empty slots are skipped; of duplicate ids the first wins.
    for (const auto& entry : NodeCatalogueList())
        if (entry && entry->typeId == typeId) return entry.get();
    return nullptr;
}
