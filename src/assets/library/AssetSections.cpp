#include "assets/library/AssetSections.h"

#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetCreation.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/VXItemCollection.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr int kCollectionType = 256;

bool gNoAssetRepository = false;

bool IsContainer(const JsonValue* v) { return v && (v->IsObject() || v->IsArray()); }

bool IsCollectionElement(const JsonValue& element)
{
    int type = 0;
    return ReadJsonInt("Type", element, type) && type == kCollectionType;
}

template <class Fn>
void ForEachElement(const JsonValue& section, Fn&& fn)
{
    if (section.IsArray())
    {
        for (const JsonValue& e : section.GetArray())
            if (e.IsObject()) fn(e);
    }
    else if (section.IsObject())
    {
        for (auto it = section.MemberBegin(); it != section.MemberEnd(); ++it)
            if (it->value.IsObject()) fn(it->value);
    }
}

template <class Fn>
void ForEachId(const JsonValue* array, Fn&& fn)
{
    if (!array || !array->IsArray()) return;
    for (const JsonValue& v : array->GetArray())
        if (v.IsUint()) fn(FindObjectById(v.GetUint()));
}

VXAssetCollection* AsCollection(VXObject* o) { return dynamic_cast<VXAssetCollection*>(o); }

// A file may name a folder as its own child or as the child of one of its descendants; such a
// link would make the tree a loop (and every walk up the parents endless), so it is skipped.
bool WouldLoop(const VXAssetCollection* child, const VXAssetCollection* parent)
{
    size_t steps = 0;
    for (const VXAssetCollection* p = parent; p && steps < 100000; p = p->Parent.Value(), ++steps)
        if (p == child) return true;
    return steps >= 100000;
}
VAsset* AsAsset(VXObject* o) { return dynamic_cast<VAsset*>(o); }

void SetParentFrom(const char* key, const JsonValue& element, VXAssetCollection& collection)
{
    const JsonValue* v = FindJsonMember(key, element);
    if (!v) return;
    VXAssetCollection* parent = v->IsUint() ? AsCollection(FindObjectById(v->GetUint())) : nullptr;
    if (parent && WouldLoop(&collection, parent)) parent = nullptr;
    collection.Parent.SetSilently(parent);
}

// The folder that took each object this read placed in a folder. A damaged file may name an
// asset or a folder in two folders; it goes into the first that lists it only, or removing it
// later would take it out of one list and leave a freed pointer in the other.
using Adopters = std::unordered_map<const VXObject*, VXAssetCollection*>;

void AdoptCollection(VXAssetCollection* child, VXAssetCollection& collection, Adopters& adopters)
{
    if (!child || adopters.count(child) || WouldLoop(child, &collection)) return;
    adopters.emplace(child, &collection);
    child->Parent.SetSilently(&collection);
    collection.Collections.Items().push_back(child);
}

void AdoptAsset(VAsset* asset, VXAssetCollection& collection, Adopters& adopters)
{
    if (!asset || !adopters.emplace(asset, &collection).second) return;
    asset->Parent.SetSilently(&collection);
    collection.Children.Items().push_back(asset);
}

void AdoptCollections(const JsonValue* ids, VXAssetCollection& collection, Adopters& adopters)
{
    ForEachId(ids, [&](VXObject* o) { AdoptCollection(AsCollection(o), collection, adopters); });
}

void AdoptAssets(const JsonValue* ids, VXAssetCollection& collection, Adopters& adopters)
{
    ForEachId(ids, [&](VXObject* o) { AdoptAsset(AsAsset(o), collection, adopters); });
}

// Older files list child folders and assets together under "Data"."Children".
void AdoptMixed(const JsonValue* ids, VXAssetCollection& collection, Adopters& adopters)
{
    ForEachId(ids, [&](VXObject* o) {
        if (VXAssetCollection* child = AsCollection(o)) AdoptCollection(child, collection, adopters);
        else AdoptAsset(AsAsset(o), collection, adopters);
    });
}

// A folder's parent is the folder whose list holds it, whatever its own "Parent" says. One that
// no folder lists but whose "Parent" names a folder joins that folder's list (or stays at the
// top when that would make a loop), so that no parent link outlives the folder it names.
void SettleParents(AssetLists& root, const Adopters& adopters)
{
    std::vector<VXAssetCollection*> all = root.DispersedAssetCollections.Items();
    all.insert(all.end(), root.RepositoryAssetCollections.begin(), root.RepositoryAssetCollections.end());
    for (VXAssetCollection* c : all)
        if (auto it = c ? adopters.find(c) : adopters.end(); it != adopters.end()) c->Parent.SetSilently(it->second);
    for (VXAssetCollection* c : all)
    {
        VXAssetCollection* parent = c ? c->Parent.Value() : nullptr;
        if (!parent || adopters.count(c)) continue;
        if (WouldLoop(c, parent)) c->Parent.SetSilently(nullptr);
        else parent->Collections.Items().push_back(c);
    }
}

using Remembered = std::vector<std::pair<const JsonValue*, VXAssetCollection*>>;

// Makes the element's folder, files it in the project's folder list (in the repository's when
// it has a repository path) and remembers it with its element, for the linking after.
void ReadFolderElement(const JsonValue& e, AssetLists& root, Remembered& remembered)
{
    if (VXAssetCollection* c = CreateAssetCollectionFromJson(e))
    {
        (c->RepositoryPath.empty() ? root.DispersedAssetCollections : root.RepositoryAssetCollections)
            .Items()
            .push_back(c);
        remembered.emplace_back(&e, c);
    }
}

// Older files keep the project's asset folders in a section of their own, "Collections", beside
// "Assets". Its folders join the project's (or the repository's) folder list like those of the
// first section and are linked with them; a folder that section named already is not made
// twice. The next save writes them into "DAssets", which takes the older section's place.
void ReadOlderFolderSection(const JsonValue* section, AssetLists& root, Remembered& remembered)
{
    if (!IsContainer(section)) return;
    ForEachElement(*section, [&](const JsonValue& e) {
        // Only asset folders: a record of another kind is no folder of this tree.
        int kind = VXType_AssetCollection;
        if (ReadJsonInt("VXType", e, kind) && kind != VXType_AssetCollection) return;
        unsigned id = 0;
        if (ReadJsonUint("VXId", e, id))
            for (const auto& [element, made] : remembered)
                if (made->VXId() == id) return;
        ReadFolderElement(e, root, remembered);
    });
}

void WriteElements(JsonWriter& w, const std::vector<VXAssetCollection*>& collections,
                   const std::vector<VAsset*>& assets)
{
    for (VXAssetCollection* c : collections)
    {
        w.StartObject();
        WriteObjectIdentity(*c, w);
        c->WriteJson(w);
        w.EndObject();
    }
    for (VAsset* a : assets)
    {
        w.StartObject();
        WriteObjectIdentity(*a, w);
        a->WriteJson(w);
        w.EndObject();
    }
}

void ClearAssetLists()
{
    AssetLists* root = GetAssetLists();
    if (!root) return;
    // The links go first: a removed asset leaves its folder, which may be gone already.
    for (auto* list : {&root->DispersedAssets, &root->RepositoryAssets})
        for (VAsset* asset : *list) asset->Parent.SetSilently(nullptr);
    for (auto* list : {&root->DispersedAssetCollections, &root->RepositoryAssetCollections})
        for (VXAssetCollection* c : *list)
        {
            c->Parent.SetSilently(nullptr);
            c->Children.Items().clear();
            c->Collections.Items().clear();
        }
    root->DispersedAssets.Items().clear();
    root->DispersedAssetCollections.Items().clear();
    root->RepositoryAssets.Items().clear();
    root->RepositoryAssetCollections.Items().clear();
}
}

void SetNoAssetRepository(bool on) { gNoAssetRepository = on; }
bool NoAssetRepository() { return gNoAssetRepository; }

// ---- writing ---------------------------------------------------------------------------------

// The asset's own writer takes no option: what it writes is the same for every kind of save.
void WriteProjectAssetArray(JsonWriter& w, bool)
{
    w.StartArray();
    if (AssetLists* root = GetAssetLists())
        WriteElements(w, root->DispersedAssetCollections.Items(), root->DispersedAssets.Items());
    w.EndArray();
}

void WriteRepositoryAssetArray(JsonWriter& w, bool)
{
    w.StartArray();
    if (AssetLists* root = GetAssetLists(); root && !gNoAssetRepository)
        WriteElements(w, root->RepositoryAssetCollections.Items(), root->RepositoryAssets.Items());
    w.EndArray();
}

void WriteAssetSections(JsonWriter& w, bool option)
{
    w.Key("DAssets");
    WriteProjectAssetArray(w, option);
    w.Key("RAssets");
    WriteRepositoryAssetArray(w, option);
}

// ---- reading ---------------------------------------------------------------------------------

VAsset* ReadAsset(const JsonValue& element)
{
    VAsset* asset = ReadAssetFromJson(element);
    if (asset)
        QueueAssetReload(asset, 0);
    return asset;
}

void ReadAssetSections(const JsonValue& project)
{
    AssetLists* root = GetAssetLists();
    if (!root || !project.IsObject()) return;
    Adopters adopters;

    const JsonValue* first = FindJsonMember("Assets", project);
    if (!IsContainer(first)) first = FindJsonMember("DAssets", project);
    if (IsContainer(first) || IsContainer(FindJsonMember("Collections", project)))
    {
        Remembered remembered;
        if (IsContainer(first)) ForEachElement(*first, [&](const JsonValue& e) {
            if (!IsCollectionElement(e))
            {
                if (VAsset* asset = ReadAsset(e))
                    (asset->Repo ? root->RepositoryAssets : root->DispersedAssets).Items().push_back(asset);
                return;
            }
            ReadFolderElement(e, *root, remembered);
        });
        ReadOlderFolderSection(FindJsonMember("Collections", project), *root, remembered);
        for (auto& [element, collection] : remembered)
        {
            // A folder already taken by a folder's list keeps that folder as its parent.
            if (!adopters.count(collection)) SetParentFrom("Collection", *element, *collection);
            const JsonValue* data = FindJsonMember("Data", *element);
            if (IsContainer(data))
            {
                AdoptMixed(data->IsObject() ? FindJsonMember("Children", *data) : data, *collection, adopters);
                continue;
            }
            if (!adopters.count(collection)) SetParentFrom("Parent", *element, *collection);
            AdoptCollections(FindJsonMember("Collections", *element), *collection, adopters);
            AdoptAssets(FindJsonMember("Children", *element), *collection, adopters);
        }
    }

    const JsonValue* repository = FindJsonMember("RAssets", project);
    if (IsContainer(repository))
    {
        Remembered remembered;
        ForEachElement(*repository, [&](const JsonValue& e) {
            if (!IsCollectionElement(e))
            {
                if (VAsset* asset = ReadAsset(e))
                {
                    asset->Repo = true;
                    root->RepositoryAssets.Items().push_back(asset);
                }
                return;
            }
            if (VXAssetCollection* c = CreateAssetCollectionFromJson(e))
            {
                root->RepositoryAssetCollections.Items().push_back(c);
                remembered.emplace_back(&e, c);
            }
        });
        for (auto& [element, collection] : remembered)
        {
            if (!adopters.count(collection)) SetParentFrom("Collection", *element, *collection);
            if (!adopters.count(collection)) SetParentFrom("Parent", *element, *collection);
            AdoptCollections(FindJsonMember("Collections", *element), *collection, adopters);
            AdoptAssets(FindJsonMember("Children", *element), *collection, adopters);
        }
    }

    SettleParents(*root, adopters);
    for (VXAssetCollection* c : root->DispersedAssetCollections) c->UpdateLabel();
    // Repository folders enter the numbered-folder table here, as the repository pass that
    // made them entered them: the index manager names "001_Intro" under "Videos" after a
    // reopen as well. Their parents are settled by now, and the table reads the parent's name.
    auto& numbered = GetAssetContentHooks().registerNumberedCollection;
    for (VXAssetCollection* c : root->RepositoryAssetCollections)
    {
        c->UpdateLabel();
        if (numbered && !c->Missing) numbered(*c, true);
    }
}

// ---- reset ---------------------------------------------------------------------------------

void ResetAssetLists()
{
    ClearAssetLists();
    AssetManager* manager = GetAssetManager();
    if (!manager) return;
    AssetImportState& state = manager->ImportState();
    state.pending.clear();
    EndImportDialogs(state);
    state.assets.Invalidate();
    state.collections.Invalidate();
}
