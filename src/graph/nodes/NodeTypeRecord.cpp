#include "graph/nodes/NodeTypeRecord.h"

std::vector<std::unique_ptr<NodeTypeRecord>>& NodeTypeRecords()
{
    static std::vector<std::unique_ptr<NodeTypeRecord>> list;
    return list;
}

const NodeTypeRecord* FindNodeTypeRecord(int32_t typeId)
{
    for (const auto& entry : NodeTypeRecords())
        if (entry && entry->typeId == typeId) return entry.get();
    return nullptr;
}
