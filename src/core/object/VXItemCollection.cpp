#include "core/object/VXItemCollection.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/DragDropState.h"

#include <rapidjson/document.h>

#include <algorithm>

VDragDropItem::~VDragDropItem() { ForgetDragItem(this); }

VXItemCollection::VXItemCollection(uint32_t id, VXObjectType kind)
    : VXObject(id, kind), Name(this, 71, "", RecordPropertyChange)
{
    AddProperty(&Name);
}

void VXItemCollection::WriteJson(JsonWriter& w)
{
    w.Key("Name");
    w.String(Name.Text());
    w.Key("Type");
    w.Int(256);
    w.Key("Open");
    w.Bool(Open);
    WriteCollectionJson(w);
}

void VXItemCollection::ReadJson(const JsonValue& json)
{
    std::string name;
    if (ReadJsonString("Name", json, name))
    {
        Name.SetText(name);
        UpdateStem();
    }
    ReadJsonBool("Open", json, Open);
    ReadCollectionJson(json);
}

std::string CollectionStem(const std::string& name)
{
    std::string s = name;
    // A drive-style root name ("C:") is not part of the last component.
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) s = s.substr(2);
    size_t slash = s.find_last_of("\\/");
    std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
    if (size_t colon = last.find(':'); colon != std::string::npos) last = last.substr(0, colon);
    if (last == "." || last == "..") return last;
    size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return last;
    return last.substr(0, dot);
}

void VXItemCollection::UpdateStem()
{
    DisplayName = CollectionStem(Name.Text());
}

namespace
{
// The log category of a folder's warnings: the assets window's or the stage's.
const char* FolderCategory(const VXAssetCollection*) { return "Asset"; }
const char* FolderCategory(const VXObjectCollection*) { return "Viewport"; }

// True (with a warning) when the folder under `parent` would be inside itself.
template <class Collection>
bool RefuseFolderParent(const Collection& folder, const Collection* parent)
{
    size_t steps = 0;
    const Collection* up = parent;
    while (up && up != &folder && steps < 100000)
    {
        up = up->Parent.current;
        ++steps;
    }
    if (!up) return false;
    LogMessage(FolderCategory(&folder), LogLevel_Warning, "\"%s\" cannot be placed under \"%s\": it would contain itself",
               folder.Name.Text(), parent->Name.Text());
    return true;
}
}  // namespace

template <class Collection>
bool VXFolderParentProperty<Collection>::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    int id = 0;
    if (ReadJsonInt(usePrevious ? "Prev" : "Current", json, id) && static_cast<uint32_t>(id) != kNullObjectRef)
        if (const auto* folder = dynamic_cast<const Collection*>(this->Owner))
            if (RefuseFolderParent(*folder, this->Resolve(static_cast<uint32_t>(id)))) return false;
    return VXObjectRefProperty<Collection>::DeserializeChange(json, usePrevious);
}

template class VXFolderParentProperty<VXAssetCollection>;
template class VXFolderParentProperty<VXObjectCollection>;

VXAssetCollection::VXAssetCollection(uint32_t id)
    : VXItemCollection(id, VXType_AssetCollection), VDragDropItem(6),
      Parent(this, 60, nullptr, RecordPropertyChange),
      Collections(this, 62, RecordPropertyChange),
      Children(this, 59, RecordPropertyChange)
{
    Name.SetText("Collection");
    AddProperty(&Parent);
    AddProperty(&Children);
    AddProperty(&Collections);
}

void VXAssetCollection::UpdateLabel()
{
    size_t n = Children.Size() + Collections.Size();
    if (n == 0) CountText = "Empty";
    else CountText = std::to_string(n) + (n == 1 ? " item" : " items");
    Label = "Collection (" + CountText + ")";
}

void VXAssetCollection::WriteCollectionJson(JsonWriter& w)
{
    if (Parent.current)
    {
        w.Key("Parent");
        w.Uint(Parent.current->VXId());
    }
    if (!RepositoryPath.empty())
    {
        w.Key("Repository");
        w.String(RepositoryPath.string());
    }
    if (!Collections.Empty())
    {
        JsonArrayScope a(w, "Collections");
        for (VXAssetCollection* c : Collections) w.Uint(c->VXId());
    }
    if (!Children.Empty())
    {
        JsonArrayScope a(w, "Children");
        for (VAsset* c : Children) w.Uint(ObjectIdOfUpward(c));
    }
}

void VXAssetCollection::ReadCollectionJson(const JsonValue& json)
{
    int parent = 0;
    if (ReadJsonInt("Parent", json, parent))
        if (auto* p = dynamic_cast<VXAssetCollection*>(FindObjectById(static_cast<uint32_t>(parent))))
        {
            // A record from a peer or a damaged file may name the folder itself as its parent;
            // it stays at the top.
            if (!RefuseFolderParent(*this, p)) Parent.SetSilently(p);
        }
    std::string repo;
    if (ReadJsonString("Repository", json, repo))
    {
        // Older files stored the folder below the project's assets folder; only a leading
        // "\Assets\" is that prefix.
        const std::string prefix = "\\Assets\\";
        if (repo.compare(0, prefix.size(), prefix) == 0) repo = repo.substr(prefix.size());
        // Shows saved on Windows separate the folders with backslashes, which are no separators
        // here: read whole, "Videos\Clips" would name one folder that is not on disk.
        std::replace(repo.begin(), repo.end(), '\\', '/');
        RepositoryPath = std::filesystem::path(repo);
    }
}

VXObjectCollection::VXObjectCollection(uint32_t id, VXObjectType kind)
    : VXItemCollection(id, kind), VDragDropItem(7),
      Hidden(this, 46, false, RecordPropertyChange),
      Locked(this, 48, false, RecordPropertyChange),
      Disabled(this, 47, false, RecordPropertyChange),
      Parent(this, 60, nullptr, RecordPropertyChange),
      Collections(this, 62, RecordPropertyChange),
      Children(this, 59, RecordPropertyChange)
{
    Name.SetText("Collection");
    AddProperty(&Parent);
    AddProperty(&Children);
    AddProperty(&Collections);
    AddProperty(&Hidden);
    AddProperty(&Locked);
    AddProperty(&Disabled);
}

void VXObjectCollection::WriteCollectionJson(JsonWriter& w)
{
    if (Parent.current)
    {
        w.Key("Parent");
        w.Uint(Parent.current->VXId());
    }
    if (!Collections.Empty())
    {
        JsonArrayScope a(w, "Collections");
        for (VXObjectCollection* c : Collections) w.Uint(c->VXId());
    }
    if (!Children.Empty())
    {
        JsonArrayScope a(w, "Children");
        for (ViewportActor* c : Children) w.Uint(ObjectIdOfUpward(c));
    }
    JsonWriteBool(w, "Hidden", Hidden.current);
    JsonWriteBool(w, "Locked", Locked.current);
    JsonWriteBool(w, "Disabled", Disabled.current);
}

void VXObjectCollection::ReadCollectionJson(const JsonValue& json)
{
    PendingParent = ObjectRef{};
    PendingParentKey.clear();
    if (const JsonValue* parent = FindJsonMember("Parent", json))
    {
        PendingParent = ReadObjectRefValue(*parent);
        // Keep the key beyond the life of the document it was read from.
        if (PendingParent.key)
        {
            PendingParentKey.assign(PendingParent.key, kObjectKeyLength);
            PendingParent.key = PendingParentKey.c_str();
        }
    }
    for (VXProperty<bool>* p : {&Hidden, &Locked, &Disabled})
    {
        const char* key = p == &Hidden ? "Hidden" : p == &Locked ? "Locked" : "Disabled";
        bool value = false;
        if (ReadJsonBool(key, json, value))
        {
            p->current = value;
            p->Accept();
        }
    }
}

void JsonWriteBool(JsonWriter& w, const char* key, bool value)
{
    w.Key(key);
    w.Bool(value);
}

void JsonWriteString(JsonWriter& w, const char* key, const std::string& value)
{
    w.Key(key);
    w.String(value);
}

bool JsonGetString(const char* key, const JsonValue& object, std::string& out)
{
    return ReadJsonString(key, object, out);
}
