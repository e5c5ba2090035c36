// What a node needs to know of its type: id, name, whether it is deprecated and whether it
// converts pin types. The node catalogue, built above the graph core, publishes one record
// per entry at start-up; a node finds its record by type id when it is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum NodeTypeRecordFlags : uint32_t
{
    NodeTypeRecordFlag_Deprecated = 1,  // the type has a replacement type
    NodeTypeRecordFlag_Conversions = 2, // the type converts pin types: its pins follow its wires
};

struct NodeTypeRecord
{
    int32_t typeId = 0;
    std::string name;
    uint32_t flags = 0;
    int32_t replacementType = 0;

    bool IsDeprecated() const { return (flags & NodeTypeRecordFlag_Deprecated) != 0; }
    bool HasConversions() const { return (flags & NodeTypeRecordFlag_Conversions) != 0; }
};

std::vector<std::unique_ptr<NodeTypeRecord>>& NodeTypeRecords();
// The entry of the type id, or null.
const NodeTypeRecord* FindNodeTypeRecord(int32_t typeId);
