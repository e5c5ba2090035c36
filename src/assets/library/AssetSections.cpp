#include "assets/library/AssetSections.h"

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

void AdoptCollections(const JsonValue* ids, VXAssetCollection& collection)
{
    ForEachId(ids, [&](VXObject* o) {
        if (VXAssetCollection* child = AsCollection(o); child && !WouldLoop(child, &collection))
        {
            child->Parent.SetSilently(&collection);
            collection.Collections.Items().push_back(child);
        }
    });
}

void AdoptAssets(const JsonValue* ids, VXAssetCollection& collection)
{
    ForEachId(ids, [&](VXObject* o) {
        if (VAsset* asset = AsAsset(o))
        {
            asset->Parent.SetSilently(&collection);
            collection.Children.Items().push_back(asset);
        }
    });
}

// Older files list child folders and assets together under "Data"."Children".
void AdoptMixed(const JsonValue* ids, VXAssetCollection& collection)
{
    ForEachId(ids, [&](VXObject* o) {
        if (VXAssetCollection* child = AsCollection(o))
        {
            if (WouldLoop(child, &collection)) return;
            child->Parent.SetSilently(&collection);
            collection.Collections.Items().push_back(child);
        }
        else if (VAsset* asset = AsAsset(o))
        {
            asset->Parent.SetSilently(&collection);
            collection.Children.Items().push_back(asset);
        }
    });
}

using Remembered = std::vector<std::pair<const JsonValue*, VXAssetCollection*>>;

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

    const JsonValue* first = FindJsonMember("Assets", project);
    if (!IsContainer(first)) first = FindJsonMember("DAssets", project);
    if (IsContainer(first))
    {
        Remembered remembered;
        ForEachElement(*first, [&](const JsonValue& e) {
            if (!IsCollectionElement(e))
            {
                if (VAsset* asset = ReadAsset(e))
                    (asset->Repo ? root->RepositoryAssets : root->DispersedAssets).Items().push_back(asset);
                return;
            }
            if (VXAssetCollection* c = CreateAssetCollectionFromJson(e))
            {
                (c->RepositoryPath.empty() ? root->DispersedAssetCollections : root->RepositoryAssetCollections)
                    .Items()
                    .push_back(c);
                remembered.emplace_back(&e, c);
            }
        });
        for (auto& [element, collection] : remembered)
        {
            SetParentFrom("Collection", *element, *collection);
            const JsonValue* data = FindJsonMember("Data", *element);
            if (IsContainer(data))
            {
                AdoptMixed(data->IsObject() ? FindJsonMember("Children", *data) : data, *collection);
                continue;
            }
            SetParentFrom("Parent", *element, *collection);
            AdoptCollections(FindJsonMember("Collections", *element), *collection);
            AdoptAssets(FindJsonMember("Children", *element), *collection);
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
            SetParentFrom("Collection", *element, *collection);
            SetParentFrom("Parent", *element, *collection);
            AdoptCollections(FindJsonMember("Collections", *element), *collection);
            AdoptAssets(FindJsonMember("Children", *element), *collection);
        }
    }

    for (VXAssetCollection* c : root->DispersedAssetCollections) c->UpdateLabel();
    // The numbered-folder table of the repository folders comes with the timeline editor.
    for (VXAssetCollection* c : root->RepositoryAssetCollections) c->UpdateLabel();
}

// ---- reset ---------------------------------------------------------------------------------

void ResetAssetLists()
{
    ClearAssetLists();
    AssetManager* manager = GetAssetManager();
    if (!manager) return;
    AssetImportState& state = manager->ImportState();
    state.pending.clear();
    state.request.Clear();
    state.sequenceDialogState = ImportDialog_Idle;
    state.modelDialogState = ImportDialog_Idle;
    state.assets.Invalidate();
    state.collections.Invalidate();
}
