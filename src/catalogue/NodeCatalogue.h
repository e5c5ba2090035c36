// The node catalogue: one record per node type (display name, description, search words, the
// editors that may hold it, menu flags, pin data types and conversions) and the add-node
// category tree. Built once at start-up, read everywhere, freed at shut-down; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Editors that may hold a node type; a window offers an entry when the masks share a bit.
enum NodeEditorMask : int32_t
{
    NodeEditorMask_Layer = 1,     // layer node editor (layers and output content areas)
    NodeEditorMask_Devices = 2,   // devices window
    NodeEditorMask_Projector = 4, // projector editor
};

enum NodeCatalogueFlags : int32_t
{
    NodeCatalogueFlags_Hidden = 2,      // never offered by the add-node menu
    NodeCatalogueFlags_Deprecated = 4,  // never offered; existing nodes keep working
    NodeCatalogueFlags_EarlyAccess = 8, // offered only while the early-access switch is on
};

// One allowed typing of a node whose pin types are decided on creation.
struct NodeTypeConversion
{
    int32_t From = -1; // retyped input side; -1: no retyped input
    int32_t To = -1;   // retyped output side; -1: none; 0 (Wildcard): outputs keep their types
    bool Shown = false; // add-node menu state
};

struct NodeCatalogueEntry
{
    // The name is stored capitalised (CapitaliseNodeTypeName); a group other than -1 marks the
    // entry deprecated in favour of that type.
    NodeCatalogueEntry(int32_t typeId, std::string_view name, std::string description, int32_t editorMask,
                       int32_t group);

    void SetPinTypes(std::vector<int32_t> inputTypes, std::vector<int32_t> outputTypes);
    void SetExtraPinTypes(std::vector<int32_t> inputObjectKinds, std::vector<int32_t> outputObjectKinds);
    void AddConversion(int32_t from, int32_t to);

    bool Has(int32_t flag) const { return (Flags & flag) != 0; }

    int32_t TypeId = 0;
    int32_t Group = -1;
    int32_t EditorMask = 0;
    int32_t Flags = 0;
    std::string Tags;
    std::string Name;
    std::string Description;
    std::vector<NodeTypeConversion> Conversions;
    std::vector<int32_t> InputTypes;
    std::vector<int32_t> OutputTypes;
    std::vector<int32_t> InputObjectKinds;
    std::vector<int32_t> OutputObjectKinds;
    bool ShownInMenu = false; // add-node menu state
};

struct NodeCatalogueCategory
{
    NodeCatalogueCategory(std::string name, std::vector<std::unique_ptr<NodeCatalogueCategory>> children,
                          std::vector<NodeCatalogueEntry*> entries);

    std::string Name;
    std::vector<std::unique_ptr<NodeCatalogueCategory>> Children; // menu order
    std::vector<NodeCatalogueEntry*> Entries;                      // menu order, not owned
};

// Owner of every entry; its order carries no meaning, lookups go by type id.
extern std::vector<std::unique_ptr<NodeCatalogueEntry>> NodeCatalogue;
// The top-level categories of the add-node menu in menu order (owner of the whole tree).
extern std::vector<std::unique_ptr<NodeCatalogueCategory>> NodeCategoryRoots;

// What the launch options and options.ini decide about the catalogue.
struct CatalogueBuildOptions
{
    bool earlyAccess = false;               // "-earlyaccess"
    uint32_t omittedDeviceFamilies = 0;     // bit n set by "-omit" n: that family's devices are hidden
    std::vector<int32_t> projectFlags;      // values of the options.ini "project flags"
};

// Builds every entry and the category tree from the catalogue tables, then applies the options:
// omitted device families hidden, the ZELK pin table (183) offered when the project flags hold
// "-zelk". A second call rebuilds rather than duplicates. False, with a log line, when the
// tables are inconsistent (the catalogue is still built from what could be read).
bool BuildNodeCatalogue(const CatalogueBuildOptions& options);
// Frees the entries and the tree and empties both lists, and the node type records.
void FreeNodeCatalogue();
// The shut-down release: the catalogue, then the vocabulary tables of the start-up. The node
// type records the live nodes point at are kept for FreeNodeTypeRecords, and the pin data type
// records their pins point at for FreePinDataTypeTable.
void FreeStartupTables();
// Frees the node type records; only once no node is left.
void FreeNodeTypeRecords();

// The entry of a type id, or null (with a log line) when there is none.
NodeCatalogueEntry* FindNodeCatalogueEntry(int32_t typeId);
// The entry whose stored (capitalised) Name equals the text, or null (with a log line).
NodeCatalogueEntry* FindNodeCatalogueEntryByName(std::string_view name);

// The early-access switch as the last build set it.
bool NodeCatalogueEarlyAccess();
// True when a window of the given node-kind mask may offer the entry in its add-node menu as far
// as the entry itself decides: masks share a bit, neither Hidden nor Deprecated, and EarlyAccess
// only while the switch is on. (The menu adds the category, pin filter and search words.)
bool NodeCatalogueEntryOffered(const NodeCatalogueEntry& entry, int32_t windowMask);

// First character of every blank-separated word, and of every "/"-separated part of a word,
// upper-cased (ASCII letters only): "Key up/down" -> "Key Up/Down".
std::string CapitaliseNodeTypeName(std::string_view given);
