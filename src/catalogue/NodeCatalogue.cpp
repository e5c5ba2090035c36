// Building, looking up and freeing the node catalogue from the rows of NodeCatalogueTable.
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeTypeRecord.h"

#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/object/vocabulary/VocabularyTables.h"
#include "core/util/LogMessage.h"
#include "catalogue/NodeCatalogueTable.h"

#include <charconv>
#include <string>
#include <unordered_map>

// Entries are held by unique_ptr, so the raw pointers in the two indexes and in the category tree
// stay valid when this vector grows.
std::vector<std::unique_ptr<NodeCatalogueEntry>> NodeCatalogue;
std::vector<std::unique_ptr<NodeCatalogueCategory>> NodeCategoryRoots;

namespace
{
const char* const kLogCategory = "Nodes";

// Lookups run once per node construction and per menu rebuild; both indexes point into
// NodeCatalogue and are rebuilt and cleared with it.
std::unordered_map<int32_t, NodeCatalogueEntry*> gById;
// Keyed by the capitalised name. When two entries share a name, the first one added keeps the key.
std::unordered_map<std::string, NodeCatalogueEntry*> gByName;
bool gEarlyAccess = false;

// Bytes outside a to z pass through unchanged, so UTF-8 text is left intact.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits at every occurrence of the separator; an empty text gives no parts.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator)
{
    // The parts are views into the given text, which must outlive them. The separator must not be
    // empty, or start would never advance. Two separators in a row give an empty part between
    // them.
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// The whole text must be a number: "12" and "-1" pass, while "12x", " 12", an empty text and a
// number beyond int32_t return false.
bool ParseInt(std::string_view text, int32_t& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// One reader serves a whole build. It resolves data type names and gathers every table error into
// ok, so that building goes on past a bad row.
class RowReader
{
public:
    RowReader()
    {
        for (const CatalogueTypeName& t : CatalogueTypeNames()) mTypes.emplace(t.name, t.id);
    }

    // Fail clears this and nothing sets it again; BuildNodeCatalogue returns it as its result.
    bool ok = true;

    bool Type(std::string_view name, int32_t typeId, int32_t& id)
    {
        // "none" is answered before the table lookup and counts as success. An unknown name leaves
        // id as it was and returns false.
        if (name == "none")
        {
            id = -1;
            return true;
        }
        auto it = mTypes.find(std::string(name));
        if (it == mTypes.end()) return Fail(typeId, "unknown data type", name);
        id = it->second;
        return true;
    }

    std::vector<int32_t> Types(std::string_view list, int32_t typeId)
    {
        std::vector<int32_t> ids;
        for (std::string_view name : Split(list, ", "))
        {
            int32_t id = 0;
            // An unknown name is reported and left out, so the list can be shorter than the row's
            // text.
            if (Type(name, typeId, id)) ids.push_back(id);
        }
        return ids;
    }

    // Returns false so that a caller can report and leave in one statement. The text is printed
    // with its length because a string_view need not end in a null character.
    bool Fail(int32_t typeId, const char* what, std::string_view text)
    {
        LogMessage(kLogCategory, LogLevel_Error, "Node catalogue: type %d: %s \"%.*s\"", typeId, what,
                   static_cast<int>(text.size()), text.data());
        ok = false;
        return false;
    }

private:
    std::unordered_map<std::string, int32_t> mTypes;
};

// Flags and group of a row: "Hidden", "Deprecated", "group N", separated by ", ".
void ReadFlags(RowReader& reader, const LayerNodeRow& row, int32_t& flags, int32_t& group)
{
    // Starts from no flags and group -1, the value that means no replacement. "Hidden, group 57"
    // gives the Hidden bit and group 57; the Deprecated bit then comes from the entry's
    // constructor.
    flags = 0;
    group = -1;
    for (std::string_view word : Split(row.flags, ", "))
    {
        if (word == "Hidden")
            flags |= NodeCatalogueFlags_Hidden;
        else if (word == "Deprecated")
            flags |= NodeCatalogueFlags_Deprecated;
        else if (word.starts_with("group ") && ParseInt(word.substr(6), group))
            continue;
        else
            reader.Fail(row.typeId, "unknown flag", word);
    }
}

void ReadConversions(RowReader& reader, const LayerNodeRow& row, NodeCatalogueEntry& entry)
{
    std::string_view text = row.conversions;
    if (text.starts_with("@"))
    {
        int32_t source = 0;
        // A malformed number and an id without an entry both end as null, so one check covers
        // them. Only rows already appended can be found, which makes the order of the table's rows
        // matter.
        NodeCatalogueEntry* from = ParseInt(text.substr(1), source) ? FindNodeCatalogueEntry(source) : nullptr;
        if (!from)
        {
            reader.Fail(row.typeId, "conversions copied from a type not built before it", text);
            return;
        }
        // Only the pair is copied; Shown starts as false in the new entry.
        for (const NodeTypeConversion& c : from->Conversions) entry.AddConversion(c.From, c.To);
        return;
    }
    for (std::string_view pair : Split(text, ", "))
    {
        // "none->X" gives two sides and becomes From -1 with To the id of X. A pair without an
        // arrow gives one side and one with two arrows gives three; both are malformed.
        std::vector<std::string_view> sides = Split(pair, "->");
        int32_t from = 0, to = 0;
        if (sides.size() != 2)
            reader.Fail(row.typeId, "malformed conversion", pair);
        else if (reader.Type(sides[0], row.typeId, from) && reader.Type(sides[1], row.typeId, to))
            entry.AddConversion(from, to);
    }
}

NodeCatalogueEntry* Append(std::unique_ptr<NodeCatalogueEntry> entry, RowReader& reader)
{
    NodeCatalogueEntry* e = entry.get();
    // emplace leaves an existing id alone, so the first row with an id wins. The later entry is
    // reported and then destroyed with the unique_ptr on return, which is why callers must check
    // for null before using it.
    if (!gById.emplace(e->TypeId, e).second)
    {
        reader.Fail(e->TypeId, "type id listed twice", e->Name);
        return nullptr;
    }
    gByName.emplace(e->Name, e);
    NodeCatalogue.push_back(std::move(entry));
    return e;
}

void BuildLayerEntries(RowReader& reader)
{
    // Maps a type id to its object kinds row, so that each layer row needs one lookup instead of a
    // search through the list.
    std::unordered_map<int32_t, const ObjectKindRow*> kinds;
    for (const ObjectKindRow& k : ObjectKindRows()) kinds.emplace(k.typeId, &k);

    for (const LayerNodeRow& row : LayerNodeRows())
    {
        int32_t flags = 0, group = -1;
        ReadFlags(reader, row, flags, group);
        auto entry = std::make_unique<NodeCatalogueEntry>(row.typeId, row.name, row.description, row.mask, group);
        // Added to the flags rather than assigned, because the constructor has already set
        // Deprecated when the row names a group.
        entry->Flags |= flags;
        std::vector<int32_t> inputs = reader.Types(row.inputTypes, row.typeId);
        std::vector<int32_t> outputs = reader.Types(row.outputTypes, row.typeId);
        if (!inputs.empty() || !outputs.empty()) entry->SetPinTypes(std::move(inputs), std::move(outputs));
        if (auto it = kinds.find(row.typeId); it != kinds.end())
            entry->SetExtraPinTypes({it->second->kinds[0], it->second->kinds[1]}, {});
        // Appended before its conversions are read so that a later row may copy them.
        NodeCatalogueEntry* e = Append(std::move(entry), reader);
        // A row refused for its repeated id has no entry left to fill, so its conversions and tags
        // are skipped.
        if (!e) continue;
        ReadConversions(reader, row, *e);
        e->Tags = row.tags;
    }
}

void BuildDeviceEntries(RowReader& reader, uint32_t omittedFamilies)
{
    for (const DeviceNodeRow& row : DeviceNodeRows())
    {
        auto entry = std::make_unique<NodeCatalogueEntry>(row.typeId, row.name, row.description,
                                                          NodeEditorMask_Devices, -1);
        entry->Tags = row.tags;
        // The range check comes first because shifting by a negative count or by 32 and more is
        // undefined; it also lets family -1 through unhidden. A mask of 5 has bits 0 and 2 set and
        // hides families 0 and 2.
        if (row.family >= 0 && row.family < 32 && (omittedFamilies & (1u << row.family)) != 0)
            entry->Flags |= NodeCatalogueFlags_Hidden;
        Append(std::move(entry), reader);
    }
}

// Builds the category at rows[at] with its descendants (the following deeper rows); at ends
// on the first row after them.
std::unique_ptr<NodeCatalogueCategory> BuildCategory(RowReader& reader, std::span<const CategoryRow> rows,
                                                     std::size_t& at)
{
    // Moves past its own row first, so every call consumes at least one row and the callers' loops
    // end. With depths 0, 1, 2, 1, 0 the first call takes rows 0 to 3: rows 1 and 3 become its
    // children, row 2 a child of row 1, and at ends on 4.
    const CategoryRow& row = rows[at++];
    std::vector<std::unique_ptr<NodeCatalogueCategory>> children;
    while (at < rows.size() && rows[at].depth > row.depth)
    {
        // A row more than one level deeper has no direct parent here. It is reported and dropped,
        // and the loop goes on with the next row.
        if (rows[at].depth != row.depth + 1)
        {
            reader.Fail(-1, "category skips a level", rows[at].name);
            ++at;
            continue;
        }
        children.push_back(BuildCategory(reader, rows, at));
    }
    std::vector<NodeCatalogueEntry*> entries;
    for (std::string_view item : Split(row.entries, "; "))
    {
        // "id name": the name guards the id against a slip in the table.
        std::size_t blank = item.find(' ');
        // Stays -1 in the log line when the item has no blank to split at.
        int32_t typeId = -1;
        NodeCatalogueEntry* entry = nullptr;
        if (blank != std::string_view::npos && ParseInt(item.substr(0, blank), typeId))
            entry = FindNodeCatalogueEntry(typeId);
        if (!entry)
            reader.Fail(typeId, "category lists an unknown type", item);
        else if (entry->Name != CapitaliseNodeTypeName(item.substr(blank + 1)))
            reader.Fail(typeId, "category names the type otherwise", item);
        else
            entries.push_back(entry);
    }
    return std::make_unique<NodeCatalogueCategory>(row.name, std::move(children), std::move(entries));
}

// Runs after both entry builders, since each category item is resolved through the id index.
void BuildCategoryTree(RowReader& reader)
{
    std::span<const CategoryRow> rows = CategoryRows();
    std::size_t at = 0;
    while (at < rows.size())
    {
        if (rows[at].depth != 0)
        {
            reader.Fail(-1, "category without a parent", rows[at].name);
            ++at;
            continue;
        }
        NodeCategoryRoots.push_back(BuildCategory(reader, rows, at));
    }
}
}

NodeCatalogueEntry::NodeCatalogueEntry(int32_t typeId, std::string_view name, std::string description,
                                       int32_t editorMask, int32_t group)
    : TypeId(typeId), Group(group), EditorMask(editorMask), Name(CapitaliseNodeTypeName(name)),
      Description(std::move(description))
{
    // The replacement type alone is enough to deprecate an entry, even when its row does not say
    // "Deprecated".
    if (group != -1) Flags |= NodeCatalogueFlags_Deprecated;
}

void NodeCatalogueEntry::SetPinTypes(std::vector<int32_t> inputTypes, std::vector<int32_t> outputTypes)
{
    InputTypes = std::move(inputTypes);
    OutputTypes = std::move(outputTypes);
}

void NodeCatalogueEntry::SetExtraPinTypes(std::vector<int32_t> inputObjectKinds, std::vector<int32_t> outputObjectKinds)
{
    InputObjectKinds = std::move(inputObjectKinds);
    OutputObjectKinds = std::move(outputObjectKinds);
}

void NodeCatalogueEntry::AddConversion(int32_t from, int32_t to) { Conversions.push_back({from, to, false}); }

NodeCatalogueCategory::NodeCatalogueCategory(std::string name,
                                             std::vector<std::unique_ptr<NodeCatalogueCategory>> children,
                                             std::vector<NodeCatalogueEntry*> entries)
    : Name(std::move(name)), Children(std::move(children)), Entries(std::move(entries))
{
}

// In "key up/down" the letters at 0, 4 and 7 are raised, giving "Key Up/Down". A name already
// capitalised comes back unchanged.
std::string CapitaliseNodeTypeName(std::string_view given)
{
    std::string name(given);
    // Every first character of a word or of a "/"-part follows a blank, a "/" or the start.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i == 0 || name[i - 1] == ' ' || name[i - 1] == '/') name[i] = UpperAscii(name[i]);
    return name;
}

bool BuildNodeCatalogue(const CatalogueBuildOptions& options)
{
    // Emptying everything first keeps a rebuild from finding its own ids already taken. It also
    // deletes the type records, so no live node may still point at one.
    FreeNodeCatalogue();
    gEarlyAccess = options.earlyAccess;
    RowReader reader;
    BuildLayerEntries(reader);
    BuildDeviceEntries(reader, options.omittedDeviceFamilies);
    BuildCategoryTree(reader);

    // Needs the entries in place, and so follows the builders. Only the Hidden bit is cleared; a
    // deprecated entry would still not be offered.
    for (int32_t flag : options.projectFlags)
        if (flag == ProjectArgument_ShowZelkPinTable)
            if (NodeCatalogueEntry* zelk = FindNodeCatalogueEntry(ZelkPinTableNodeType))
                zelk->Flags &= ~NodeCatalogueFlags_Hidden;

    // The graph core knows each type by its record: id, name, deprecation and conversions.
    std::vector<std::unique_ptr<NodeTypeRecord>>& records = NodeTypeRecords();
    for (const auto& entry : NodeCatalogue)
    {
        auto record = std::make_unique<NodeTypeRecord>();
        record->typeId = entry->TypeId;
        record->name = entry->Name;
        if (entry->Has(NodeCatalogueFlags_Deprecated)) record->flags |= NodeTypeRecordFlag_Deprecated;
        if (!entry->Conversions.empty()) record->flags |= NodeTypeRecordFlag_Conversions;
        record->replacementType = entry->Group;
        records.push_back(std::move(record));
    }
    // False if any row was reported, although the entries and records that could be made are in
    // place.
    return reader.ok;
}

namespace
{
void FreeCatalogueEntries()
{
    // The indexes hold plain pointers to the entries, so they are emptied before the entries go. A
    // lookup after this logs a warning and returns null.
    gById.clear();
    gByName.clear();
    // The tree refers to the entries, so it goes first.
    NodeCategoryRoots.clear();
    NodeCatalogue.clear();
}
}  // namespace

void FreeNodeCatalogue()
{
    FreeCatalogueEntries();
    NodeTypeRecords().clear();
}

void FreeStartupTables()
{
    // The type records stay: every node of the show points at its own and reads it until the
    // node is deleted, which at exit comes after this release. So do the pin data types: a
    // node's pins read theirs as the node lets go of its wires.
    FreeCatalogueEntries();
    FreeVocabularyTables(/*keepPinDataTypes=*/true);
}

void FreeNodeTypeRecords() { NodeTypeRecords().clear(); }

NodeCatalogueEntry* FindNodeCatalogueEntry(int32_t typeId)
{
    auto it = gById.find(typeId);
    if (it != gById.end()) return it->second;
    LogMessage(kLogCategory, LogLevel_Warning, "No node type %d in the node catalogue", typeId);
    return nullptr;
}

NodeCatalogueEntry* FindNodeCatalogueEntryByName(std::string_view name)
{
    // The match is exact and case-sensitive: "Key Up/Down" can be found where "Key up/down" is
    // not, so callers pass the capitalised form.
    auto it = gByName.find(std::string(name));
    if (it != gByName.end()) return it->second;
    LogMessage(kLogCategory, LogLevel_Warning, "No node type named \"%.*s\" in the node catalogue",
               static_cast<int>(name.size()), name.data());
    return nullptr;
}

// Freeing the catalogue does not reset the switch; it changes only with the next build.
bool NodeCatalogueEarlyAccess() { return gEarlyAccess; }

bool NodeCatalogueEntryOffered(const NodeCatalogueEntry& entry, int32_t windowMask)
{
    // An entry with mask 5 (layer and projector) shares no bit with a devices window of mask 2 and
    // is refused here.
    if ((entry.EditorMask & windowMask) == 0) return false;
    if (entry.Has(NodeCatalogueFlags_Hidden) || entry.Has(NodeCatalogueFlags_Deprecated)) return false;
    return !entry.Has(NodeCatalogueFlags_EarlyAccess) || gEarlyAccess;
}
