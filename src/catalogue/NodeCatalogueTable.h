// The contents of the node catalogue as plain rows, laid out so that each can be read against
// its node type at a glance; NodeCatalogue.cpp turns them into entries.
#pragma once

#include <cstdint>
#include <span>

// A layer node type. Type lists are comma-separated data type names (CatalogueTypeNames);
// conversions are "From->To" pairs, "none" standing for -1; "@N" copies entry N's pairs.
// Flags: "Hidden", "Deprecated" and "group N" (a group always means deprecated).
struct LayerNodeRow
{
    int32_t typeId;
    const char* name; // as given; stored capitalised
    int32_t mask;     // NodeEditorMask bits
    const char* flags;
    const char* inputTypes;
    const char* outputTypes;
    const char* conversions;
    const char* tags;
    const char* description;
};

// A device node type: editor mask 2, no pin types, no conversions.
struct DeviceNodeRow
{
    int32_t typeId;
    const char* name;
    int32_t family; // omit bit of the launch option "-omit"; -1: belongs to no family
    const char* tags;
    const char* description;
};

// One category of the add-node menu: depth 0 is a top-level category, a deeper row is a child
// of the nearest row above it that is one level up. entries: "id name" items in menu order,
// separated by "; "; the name is the one given to the entry and must match it.
struct CategoryRow
{
    int depth;
    const char* name;
    const char* entries;
};

struct CatalogueTypeName
{
    const char* name; // names two types share carry their id: "Audio (15)", "Audio (45)"
    int32_t id;
};

// The object kinds accepted by the VX Object inputs of the two entries that name them.
struct ObjectKindRow
{
    int32_t typeId;
    int32_t kinds[2];
};

std::span<const LayerNodeRow> LayerNodeRows();
std::span<const DeviceNodeRow> DeviceNodeRows();
std::span<const CategoryRow> CategoryRows();
std::span<const CatalogueTypeName> CatalogueTypeNames();
std::span<const ObjectKindRow> ObjectKindRows();
