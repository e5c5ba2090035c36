#include "stage/ViewportSection.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageQueries.h"
#include "stage/ViewportMeasures.h"

#include <algorithm>
#include <rapidjson/document.h>
#include <utility>
#include <vector>

namespace
{
void WriteFolders(JsonWriter& w, const char* key, const std::vector<VXObjectCollection*>& folders)
{
    w.Key(key);
    w.StartArray();
    for (VXObjectCollection* f : folders)
    {
        if (!f) continue;
        w.StartObject();
        WriteObjectIdentity(*f, w);
        f->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}

void ReadFolders(const JsonValue& section, const char* key, VXObjectType kind, std::vector<VXObjectCollection*>& list)
{
    const JsonValue* array = FindJsonMember(key, section);
    if (!array || !array->IsArray()) return;
    for (const JsonValue& e : array->GetArray())
    {
        if (!e.IsObject()) continue;
        auto* folder = CreateObjectFromJson<VXObjectCollection>(e, kind);
        if (!folder) continue;
        folder->ReadJson(e);
        list.push_back(folder);
    }
}

// An int option only when the value is a whole number (a file may hold anything there).
void ReadIntOption(const JsonValue& section, const char* key, int32_t& out)
{
    const JsonValue* v = FindJsonMember(key, section);
    if (v && v->IsNumber()) out = v->IsInt() ? v->GetInt() : SaturatingInt32(v->GetDouble());
}

// The thumbnail columns: a whole number from 1 to 32. Anything else is reported and the
// nearest count in range (or the present one for a non-number) is kept, since a count below 1
// would leave the tile grid without columns.
void ReadColumnsOption(const JsonValue& section, int32_t& out)
{
    const JsonValue* v = FindJsonMember("Cols", section);
    if (!v) return;
    int32_t read = out;
    ReadIntOption(section, "Cols", read);
    const int32_t held = std::clamp(read, 1, 32);
    if (!v->IsInt() || held != read)
        LogMessage("Viewport", LogLevel_Warning,
                   "The project's thumbnail column count is not a whole number from 1 to 32: %d is used.", held);
    out = held;
}

// The view angle: a vertical view of 1 to 179 degrees. The viewport cannot show none at all
// or a half turn and more, and keeps its angle; the section keeps its own too (with a warning),
// so that the next save writes the angle that is shown, not the one refused.
void ReadViewAngleOption(const JsonValue& section, const char* key, int32_t& out)
{
    if (!FindJsonMember(key, section)) return;
    int32_t read = out;
    ReadIntOption(section, key, read);
    if (read >= 1 && read <= 179)
    {
        out = read;
        return;
    }
    LogMessage("Viewport", LogLevel_Warning,
               "The project's view angle %d is not from 1 to 179 degrees: %d is kept.", read, out);
}

void ReadBoolOption(const JsonValue& section, const char* key, bool& out)
{
    if (const JsonValue* v = FindJsonMember(key, section)) out = v->IsTrue();
}

// The pose numbers as the element holds them, when it holds all of them.
void RememberFilePose(ViewportActor& a, const JsonValue& e)
{
    const JsonValue* pos = FindJsonMember("Pos", e);
    const JsonValue* rot = FindJsonMember("Rot", e);
    auto numbers = [](const JsonValue* v, rapidjson::SizeType n) {
        if (!v || !v->IsArray() || v->Size() < n) return false;
        for (rapidjson::SizeType i = 0; i < n; ++i)
            if (!(*v)[i].IsNumber()) return false;
        return true;
    };
    if (!numbers(pos, 3) || !numbers(rot, 4)) return;
    ViewportActor::FilePose pose;
    for (rapidjson::SizeType i = 0; i < 3; ++i) pose.position[static_cast<int>(i)] = static_cast<float>((*pos)[i].GetDouble());
    for (rapidjson::SizeType i = 0; i < 4; ++i) pose.rotation[static_cast<int>(i)] = static_cast<float>((*rot)[i].GetDouble());
    a.UpdateWorldMatrix();
    pose.world = a.WorldMatrix;
    pose.valid = true;
    a.LoadedPose = pose;
}

// A stage object of a real kind with a usable reference that no maker of this program makes.
// A fixture entry that names no model is no fixture, but the entry is the user's: it is kept
// and written back as it was read.
bool IsFixtureEntryWithoutModel(const JsonValue& e)
{
    const JsonValue* t = FindJsonMember("Type", e);
    if (!t || !t->IsInt() || t->GetInt() != ViewportActorType_Fixture || !ReadObjectRef(e).valid) return false;
    const JsonValue* data = FindJsonMember("Data", e);
    const JsonValue* name = data && data->IsObject() ? FindJsonMember("Fixture", *data) : nullptr;
    return !name || !name->IsString();
}

// An entry that makes a canvas: its type read as the object's maker reads it.
bool IsCanvasEntry(const JsonValue& e)
{
    const JsonValue* t = e.IsObject() ? FindJsonMember("Type", e) : nullptr;
    return t && t->IsNumber() && SaturatingInt64(t->GetDouble()) == ViewportActorType_Canvas;
}

bool IsKindWithoutMaker(const JsonValue& e)
{
    if (!e.IsObject() || !ReadObjectRef(e).valid) return false;
    const JsonValue* t = FindJsonMember("Type", e);
    if (!t || !t->IsInt()) return false;
    const int type = t->GetInt();
    if (type < 0 || type > kLastViewportActorType) return false;
    if (type == ViewportActorType_CurvedVideoScreen || type == ViewportActorType_Camera ||
        type == ViewportActorType_FixtureConnection || type == ViewportActorType_Group)
        return false;
    return !HasStageObjectMaker(type);
}

VXObjectCollection* FolderById(int64_t id)
{
    if (id < 0) return nullptr;
    return dynamic_cast<VXObjectCollection*>(FindObjectById(static_cast<uint32_t>(id)));
}

void LinkFolderParents(const std::vector<VXObjectCollection*>& folders)
{
    for (VXObjectCollection* c : folders)
    {
        if (!c || !c->PendingParent.valid) continue;
        VXObjectCollection* parent = c->PendingParent.byId ? FolderById(c->PendingParent.id) : nullptr;
        LinkCollectionUnder(c, parent);
        c->PendingParent = ObjectRef{};
        c->PendingParentKey.clear();
    }
}

void LinkActorFolder(ViewportActor* a)
{
    if (!a->PendingCollection.pending) return;
    VXObjectCollection* folder = a->PendingCollection.byId ? FolderById(a->PendingCollection.id) : nullptr;
    // A canvas joins a canvas folder and any other object an object folder: in a folder of the
    // other tree neither browser would list it.
    const VXObjectType kind = a->Type == ViewportActorType_Canvas ? VXType_CanvasCollection : VXType_ObjectCollection;
    if (folder && folder->VXType != kind) folder = nullptr;
    if (folder && !a->Parent.current)
    {
        auto& members = folder->Children.items;
        if (std::find(members.begin(), members.end(), a) == members.end()) members.push_back(a);
        a->Collection.SetSilently(folder);
    }
    a->PendingCollection.pending = false;
}
}  // namespace

ViewportSectionOptions& GetViewportSectionOptions()
{
    static ViewportSectionOptions options;
    return options;
}

void WriteViewportSection(JsonWriter& w)
{
    const ViewportSectionOptions& o = GetViewportSectionOptions();
    w.StartObject();
    WriteFolders(w, "Collections", ObjectCollectionList());
    WriteFolders(w, "CanCollections", CanvasCollectionList());
    const std::vector<ViewportActor*> all = CollectEveryActor();
    if (!all.empty() || !o.keptObjects.empty())
    {
        w.Key("Objects");
        w.StartArray();
        for (ViewportActor* a : all)
        {
            w.StartObject();
            WriteObjectIdentity(*a, w);
            a->WriteJson(w);
            w.EndObject();
        }
        for (const std::string& kept : o.keptObjects) WriteKeptJson(w, kept);
        w.EndArray();
    }
    if (CountMeasures() > 0)
    {
        w.Key("Measures");
        w.StartArray();
        for (MeasureObject* m : GetMeasureList().items)
        {
            w.StartObject();
            WriteObjectIdentity(*m, w);
            m->WriteJson(w);
            w.EndObject();
        }
        w.EndArray();
    }
    w.Key("CamMode");
    w.Int(o.camMode);
    w.Key("CamSmooth");
    w.Bool(o.camSmooth);
    w.Key("CamAngle");
    w.Int(o.viewAngle);
    w.Key("ShowLabels");
    w.Bool(GetObjectsWindow().ShowLabels);
    w.Key("HideVirtual");
    w.Bool(o.hideVirtual);
    w.Key("ViewAngle");
    w.Int(o.viewAngle);
    w.Key("Cols");
    w.Int(o.columns);
    for (const auto& [key, value] : o.keptMembers)
    {
        w.Key(key);
        if (!WriteKeptJson(w, value)) w.Null();
    }
    w.EndObject();
}

void ResolvePendingStageLinks()
{
    LinkFolderParents(ObjectCollectionList());
    std::vector<ViewportActor*> all = CollectEveryActor();
    for (ViewportActor* a : all)
    {
        if (!a->PendingParent.pending) continue;
        a->PendingParent.pending = false;
        ViewportActor* parent =
            a->PendingParent.byId ? FindActorByVXId(static_cast<uint32_t>(a->PendingParent.id)) : nullptr;
        if (!parent || parent == a->Parent.current || RefuseReadParent(*a, *parent)) continue;
        // The pose read is the world pose: attaching turns it into one relative to the parent.
        a->WorldMatrix = glm::mat4(1.0f);
        a->UpdateWorldMatrix();
        AttachActorToParent(a, parent, false);
    }
    for (ViewportActor* a : all)
        if (a->Type != ViewportActorType_Canvas) LinkActorFolder(a);
    LinkFolderParents(CanvasCollectionList());
    for (ViewportActor* a : all)
        if (a->Type == ViewportActorType_Canvas) LinkActorFolder(a);
}

bool StageLoadUnderWay() { return GetViewportSectionOptions().loadUnderWay; }

bool ReadViewportSection(const JsonValue& section)
{
    if (!section.IsObject()) return true;
    GetViewportSectionOptions().loadUnderWay = true;
    ReadFolders(section, "Collections", VXType_ObjectCollection, ObjectCollectionList());
    ReadFolders(section, "CanCollections", VXType_CanvasCollection, CanvasCollectionList());
    ViewportSectionOptions& o = GetViewportSectionOptions();
    o.keptObjects.clear();
    o.keptMembers.clear();
    static const char* const kKnown[] = {"Collections", "CanCollections", "Objects", "Measures", "CamMode", "CamSmooth",
                                         "CamAngle", "ShowLabels", "HideVirtual", "ViewAngle", "Cols"};
    for (auto it = section.MemberBegin(); it != section.MemberEnd(); ++it)
    {
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown))
            o.keptMembers.emplace_back(key, KeepJsonText(it->value));
    }
    // Each object with the element it was made from: the stored id does not name it (objects
    // stored with the pending id, or whose id was taken, are told apart only by their element).
    std::vector<std::pair<ViewportActor*, const JsonValue*>> made;
    if (const JsonValue* objects = FindJsonMember("Objects", section); objects && objects->IsArray())
    {
        SceneRoot* root = GetSceneRoot();
        // Canvases first, as this program writes them: the output areas of a receiving object
        // name the canvases' input areas, which must be there when the object reads them, also
        // in a file that lists the object first. Canvases and the other objects are kept in
        // lists of their own, so neither list's order changes.
        for (const bool canvases : {true, false})
            for (const JsonValue& e : objects->GetArray())
            {
                if (IsCanvasEntry(e) != canvases) continue;
                ViewportActor* a = CreateStageObject(e, false);
                if (a && root) root->AddActor(a);
                if (a) made.emplace_back(a, &e);
                if (!a && (IsKindWithoutMaker(e) || IsFixtureEntryWithoutModel(e)))
                    o.keptObjects.push_back(KeepJsonText(e));
            }
    }
    ResolvePendingStageLinks();
    // Remember what the file said of each pose, for the next save of an untouched stage; the
    // world matrix it is kept for is the one with the parents linked.
    for (const auto& [a, e] : made) RememberFilePose(*a, *e);

    if (const JsonValue* measures = FindJsonMember("Measures", section); measures && measures->IsArray())
        for (const JsonValue& e : measures->GetArray())
            if (MeasureObject* m = ReadMeasureObject(e)) GetMeasureList().items.push_back(m);
    ReadIntOption(section, "CamMode", o.camMode);
    ReadBoolOption(section, "CamSmooth", o.camSmooth);
    ReadViewAngleOption(section, "CamAngle", o.viewAngle);
    ReadBoolOption(section, "ShowLabels", GetObjectsWindow().ShowLabels);
    ReadBoolOption(section, "HideVirtual", o.hideVirtual);
    ReadViewAngleOption(section, "ViewAngle", o.viewAngle);
    ReadColumnsOption(section, o.columns);
    if (o.camMode != 0 && o.camMode != 1) o.camMode = 0;
    // No selection survives a project change: every selection set, and the stage's marks.
    ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                    SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
    // The Objects window's search starts empty: every row is shown.
    for (ViewportActor* a : CollectEveryActor())
    {
        a->Selected = false;
        a->SearchMatch[1] = 1;
    }
    for (VXObjectCollection* f : ObjectCollectionList()) f->UpdateMarkers[1] = 1;
    RefreshObjectsSearch(kSearchContextObjects);
    return true;
}

void ResolveStageObjectsAfterLoad()
{
    GetViewportSectionOptions().loadUnderWay = false;
    std::vector<ViewportActor*> ordered;
    CollectActorsByTypeOrder(ordered, {ViewportActorType_Canvas});
    CollectActorsByTypeOrder(ordered, AllActorTypes);
    for (ViewportActor* a : ordered) a->ResolvePendingReferences();
    // Then each kind finishes what needs the whole stage (a projector's pose setup refreshes).
    for (ViewportActor* a : ordered) a->FinalizeAfterLoad();
}
