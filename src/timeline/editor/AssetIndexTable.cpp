// The index table of numbered collections and the autofill and empty operations of the index
// manager.
#include "timeline/editor/AssetIndexTable.h"

#include "core/object/VXItemCollection.h"
#include "core/util/TextConversion.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

const char* const kIndexCollectionNames[kIndexCollectionRows] = {
    "Videos", "3D model", "Audio", "Notch block", "Unreal", "TouchDesigner component", "Mapping", "Device",
};
const int32_t kIndexAssetKinds[6] = {2, 4, 8, 32, 64, 1024};

namespace
{
// The asset repository's folders of the first six rows (the file watcher's base folders): the
// collections the repository makes are named by them, not by the rows' labels.
const char* const kIndexRepositoryFolders[6] = {"Videos", "3DModels", "Audio", "Notch", "UnrealEngine", "TouchDesigner"};

bool IsRowCollection(int row, const std::string& name)
{
    return name == kIndexCollectionNames[row] || (row < 6 && name == kIndexRepositoryFolders[row]);
}
}  // namespace

AssetIndexHooks& GetAssetIndexHooks()
{
    static AssetIndexHooks hooks;
    return hooks;
}

int IndexCollectionRow(int32_t type, int32_t assetKind)
{
    if (type == 89) return 6;
    if (type == 18) return 7;
    for (int row = 0; row < 6; ++row)
        if (kIndexAssetKinds[row] == assetKind) return row;
    return 0;
}

int NumberedName(const std::string& name, std::string* rest)
{
    if (name.size() < 4 || name[3] != '_') return -1;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[static_cast<size_t>(i)]))) return -1;
    if (rest) *rest = name.substr(4);
    return (name[0] - '0') * 100 + (name[1] - '0') * 10 + (name[2] - '0');
}

void RegisterAssetIndex(TimelineManager* manager, VXAssetCollection& item, bool add)
{
    if (!manager) return;
    VXAssetCollection* parent = item.Parent.current;
    if (!parent) return;
    // The row is the one of the collection the item sits in; a folder whose name is no row's
    // keeps no numbers.
    const std::string name = PathToUtf8(std::filesystem::path(Utf8ToPath(item.Name.Text())).stem());
    std::string rest;
    const int number = NumberedName(name, &rest);
    if (number < 0 || number > 255) return;
    const std::string collectionName = parent->Name.Text();
    for (int row = 0; row < kIndexCollectionRows; ++row)
        if (IsRowCollection(row, collectionName))
        {
            manager->IndexTable[static_cast<size_t>(row)][static_cast<size_t>(number)] = add ? rest : std::string();
            return;
        }
}

std::vector<VXObject*> IndexFamilyItems(int family, int collectionKind)
{
    const AssetIndexHooks& hooks = GetAssetIndexHooks();
    if (family == 18) return hooks.devices ? hooks.devices() : std::vector<VXObject*>{};
    return hooks.items ? hooks.items(family, collectionKind) : std::vector<VXObject*>{};
}

void AutofillCollectionIndices(TimelineManager* manager, int family, int collectionKind, bool emptySlotsOnly)
{
    (void)manager;
    const AssetIndexHooks& hooks = GetAssetIndexHooks();
    if (!hooks.setIndex || !hooks.indexOf) return;
    const std::vector<VXObject*> items = IndexFamilyItems(family, collectionKind);
    std::vector<bool> taken(256, false);
    auto numberOf = [](VXObject* o) {
        const char* n = o->GetName();
        return NumberedName(PathToUtf8(std::filesystem::path(Utf8ToPath(n ? n : "")).stem()));
    };
    if (emptySlotsOnly)
    {
        for (VXObject* o : items)
            if (const int i = hooks.indexOf(o); i >= 0 && i < 256) taken[static_cast<size_t>(i)] = true;
        // A slot is free only when the type's lookup finds no holder: the mapping lookups search
        // every stage object, not only the mapping kinds listed here, and a slot a primitive
        // holds would send a DMX selector of that index to the primitive.
        if (hooks.findByIndex)
            for (int32_t i = 0; i < 256; ++i)
                if (!taken[static_cast<size_t>(i)] && hooks.findByIndex(i, family, collectionKind))
                    taken[static_cast<size_t>(i)] = true;
        // Named numbers first, then the remaining items in list order take the free slots.
        std::vector<VXObject*> waiting;
        for (VXObject* o : items)
        {
            if (hooks.indexOf(o) >= 0) continue;
            const int n = numberOf(o);
            if (n >= 0 && n < 256 && !taken[static_cast<size_t>(n)])
            {
                taken[static_cast<size_t>(n)] = true;
                hooks.setIndex(n, o);
            }
            else
                waiting.push_back(o);
        }
        // The free indices are those of the whole range, bank after bank: a first bank that is
        // full goes on into the next rather than leaving the remaining items without one.
        int32_t slot = 0;
        for (VXObject* o : waiting)
        {
            if (hooks.findFree)
                slot = hooks.findFree(slot, family, collectionKind);
            else
                while (slot < 256 && taken[static_cast<size_t>(slot)]) ++slot;
            if (slot < 0 || (!hooks.findFree && slot >= 256)) break;
            if (slot < 256) taken[static_cast<size_t>(slot)] = true;
            hooks.setIndex(slot, o);
        }
        return;
    }
    // A number that an object outside the listed items holds (for mappings, any stage object
    // the lookups search) is not handed out: two holders would leave a DMX selector of it to
    // the one the lookup meets first.
    if (hooks.findByIndex)
        for (int32_t i = 0; i < 256; ++i)
            if (VXObject* holder = hooks.findByIndex(i, family, collectionKind))
                if (std::find(items.begin(), items.end(), holder) == items.end()) taken[static_cast<size_t>(i)] = true;
    // Every numbered item takes its number (the first in list order on a clash); items without
    // a number keep theirs unless a numbered item took it.
    std::vector<VXObject*> unnumbered;
    for (VXObject* o : items)
    {
        const int n = numberOf(o);
        if (n >= 0 && n < 256 && !taken[static_cast<size_t>(n)])
        {
            taken[static_cast<size_t>(n)] = true;
            hooks.setIndex(n, o);
        }
        else
            unnumbered.push_back(o);
    }
    for (VXObject* o : unnumbered)
    {
        const int i = hooks.indexOf(o);
        if (i >= 0 && i < 256 && taken[static_cast<size_t>(i)]) hooks.setIndex(-1, o);
    }
}

void EmptyCollectionIndices(int family, int collectionKind)
{
    const AssetIndexHooks& hooks = GetAssetIndexHooks();
    if (!hooks.setIndex) return;
    for (VXObject* o : IndexFamilyItems(family, collectionKind)) hooks.setIndex(-1, o);
}
