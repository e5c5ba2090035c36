// Copy, paste and duplicate of whole canvases and canvas folders through the program's own
// clipboard, as a document marked "Source": "Canvas". A paste gives the copies fresh ids and
// unique names, puts them into their folders (a folder pasted with them, else the one they were
// copied from) and places, on every receiving object, twins of the areas that showed the
// copied canvas.
#include "stage/canvas/CanvasController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "catalogue/VLayerWindow.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform/OutsideJson.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "ui/ScopedFlags.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace
{
// The new output areas of one receiving object, added once the copies are on the stage.
struct TargetGroup
{
    ContentSourceCollection* target = nullptr;
    std::vector<OutputContentArea*> areas;
};

// Every output area on a receiving stage object that shows the area.
std::vector<OutputContentArea*> OutputAreasShowing(const InputContentArea* input)
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, MapViewActorTypes);
    std::vector<OutputContentArea*> showing;
    for (ViewportActor* object : objects)
        if (object && object->ContentSources)
            for (OutputContentArea* area : object->ContentSources->Blocks)
                if (area && area->InputArea == input) showing.push_back(area);
    return showing;
}

// Area k of the copy (the whole-canvas area first, then the cut areas) takes over every
// placement of area k of the original: position, size and turn; flips and layouts stay behind.
void TwinMappings(const ViewportActor* original, ViewportActor* copy, std::vector<TargetGroup>& groups)
{
    if (!original || !copy || !original->SourceEntry || !copy->SourceEntry) return;
    std::vector<InputContentArea*> from{original->SourceEntry->DefaultArea};
    std::vector<InputContentArea*> to{copy->SourceEntry->DefaultArea};
    from.insert(from.end(), original->SourceEntry->Areas.begin(), original->SourceEntry->Areas.end());
    to.insert(to.end(), copy->SourceEntry->Areas.begin(), copy->SourceEntry->Areas.end());
    for (size_t k = 0; k < from.size() && k < to.size(); ++k)
    {
        if (!from[k] || !to[k]) continue;
        for (OutputContentArea* shown : OutputAreasShowing(from[k]))
        {
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [&](const TargetGroup& g) { return g.target == shown->Owner; });
            if (it == groups.end()) it = groups.insert(groups.end(), TargetGroup{shown->Owner, {}});
            OutputContentArea* twin = CreateObjectWithNewId<OutputContentArea>(to[k]);
            twin->UlDock.SetSilently(shown->UlDock.Value());
            twin->Resolution.SetSilently(shown->Resolution.Value());
            twin->Rot.SetSilently(shown->Rot.Value());
            it->areas.push_back(twin);
        }
    }
}

// The canvas folder a pasted element names through the paste's id map: one pasted in the same
// text is its new copy, any other id an existing canvas folder; else none.
VXObjectCollection* CanvasFolderAt(bool valid, bool byId, int64_t id)
{
    if (!valid || !byId || id < 0) return nullptr;
    auto* folder = dynamic_cast<VXObjectCollection*>(FindObjectById(static_cast<uint32_t>(id)));
    return folder && folder->VXType == VXType_CanvasCollection ? folder : nullptr;
}

// True when folder lies on the parent chain of parent (or is parent): such a link would loop.
bool WouldLoop(const VXObjectCollection* folder, const VXObjectCollection* parent)
{
    size_t steps = CanvasCollectionList().size() + 2;
    for (const VXObjectCollection* c = parent; c && steps > 0; c = c->Parent.current, --steps)
        if (c == folder) return true;
    return steps == 0;
}

void WriteBlock(JsonWriter& w, VXObject& object)
{
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
}

void NoteProjectModified()
{
    if (auto& sink = GetProjectModifiedSink()) sink();
}
}  // namespace

void CanvasController::CopySelectedCanvases()
{
    // A folder brings its sub-folders and its canvases.
    const std::vector<VXObjectCollection*> chosen = selectedCanvasCollections;
    for (VXObjectCollection* folder : chosen) SelectCanvasCollection(folder, true);
    if (selectedCanvases.empty() && selectedCanvasCollections.empty()) return;

    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    w.StartObject();
    w.Member("Source", "Canvas");
    w.Key("Data");
    w.StartObject();
    w.Key("Collections");
    w.StartArray();
    for (VXObjectCollection* folder : selectedCanvasCollections)
        if (folder) WriteBlock(w, *folder);
    w.EndArray();
    w.Key("OldObjects");
    w.StartArray();
    for (ViewportActor* canvas : selectedCanvases)
        if (canvas) w.Uint(canvas->VXId());
    w.EndArray();
    w.Key("Objects");
    w.StartArray();
    for (ViewportActor* canvas : selectedCanvases)
        if (canvas) WriteBlock(w, *canvas);
    w.EndArray();
    w.EndObject();
    w.EndObject();
    SetClipboardText(text);
    LogMessage("Clipboard", LogLevel_Info, "Selection copied to clipboard");
}

void CanvasController::PasteCanvases()
{
    const std::string text = GetClipboardText();
    if (text.empty()) return;
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, text))
    {
        LogMessage("Clipboard", LogLevel_Error, "Failed to parse clipboard contents");
        return;
    }
    if (!document.IsObject()) return;
    // Text of the other editors (another "Source") is theirs.
    const JsonValue* source = FindJsonMember("Source", document);
    if (!source || !source->IsString() || std::string_view(source->GetString(), source->GetStringLength()) != "Canvas")
        return;
    const JsonValue* data = FindJsonMember("Data", document);
    if (!data || !(data->IsObject() || data->IsArray())) return;
    InsertCanvasesFromJson(*data);
    ApplyCanvasFilter();
}

void CanvasController::InsertCanvasesFromJson(const rapidjson::Value& data)
{
    ClearSelection();
    if (!data.IsObject()) return;
    // The canvases that were copied, one per position of "Objects": none where the entry is
    // missing, not a number, or names a canvas that is gone or another one; such a copy maps
    // nowhere.
    std::vector<ViewportActor*> originals;
    if (const JsonValue* old = FindJsonMember("OldObjects", data); old && old->IsArray())
        for (const JsonValue& v : old->GetArray())
            originals.push_back(v.IsUint() ? FindActorByVXId(v.GetUint()) : nullptr);
    const JsonValue* objects = FindJsonMember("Objects", data);
    if (!objects) return;

    std::vector<VXObjectCollection*> folders;
    std::vector<VXObjectCollection*> folderParents;
    std::vector<ViewportActor*> copies;
    std::vector<VXObjectCollection*> copyFolders;
    std::vector<TargetGroup> groups;
    {
        // The copies are built without records; each is recorded once it is complete.
        ScopedUndoSuppress quiet;
        ScopedCreationScope scope;
        std::vector<std::string> taken;
        for (VXObjectCollection* folder : CanvasCollectionList())
            if (folder) taken.emplace_back(folder->Name.Text());
        const JsonValue* collections = FindJsonMember("Collections", data);
        if (collections && (collections->IsArray() || collections->IsObject()))
            for (const JsonValue* e : JsonContainerElements(*collections))
            {
                if (!e || !e->IsObject()) continue;
                auto* folder = CreateObject<VXObjectCollection>(AllocateObjectId(e), VXType_CanvasCollection);
                folder->ReadJson(*e);
                folder->Name.SetText(MakeUniqueObjectName(folder->Name.Text(), 0, folder->Name.current.size() - 1, taken));
                taken.emplace_back(folder->Name.Text());
                folders.push_back(folder);
                SelectCanvasCollection(folder, false);
            }

        if (objects->IsArray())
        {
            size_t position = 0;
            for (const JsonValue& e : objects->GetArray())
            {
                const size_t i = position++;
                if (!e.IsObject()) continue;
                ViewportActor* copy = CreateActorFromJson(AllocateObjectId(&e), e);
                if (!copy)
                {
                    LogMessage("Clipboard", LogLevel_Warning, "Canvas %zu of the clipboard could not be made", i + 1);
                    continue;
                }
                LogMessage("Viewport", LogLevel_Info, "\"%s\" created", copy->Name.Text());
                if (copy->Type == ViewportActorType_Canvas)
                    TwinMappings(PastedBlockOriginal(i < originals.size() ? originals[i] : nullptr, *copy, e), copy, groups);
                copy->Name.SetText(MakeUniqueObjectName(copy->Name.Text(), 0, copy->Name.current.size() - 1, taken));
                taken.emplace_back(copy->Name.Text());
                copy->WorldMatrix = glm::mat4(1.0f);
                copy->UpdateWorldMatrix();
                copy->Color.SetSilently(RandomColor());
                copy->DMXIndex.SetSilently(-1);
                copies.push_back(copy);
                SelectCanvas(copy);
            }
        }
        ResolvePendingObjectIds();

        for (VXObjectCollection* folder : folders)
        {
            const ObjectRef& ref = folder->PendingParent;
            VXObjectCollection* parent = CanvasFolderAt(ref.valid, ref.byId, ref.id);
            folderParents.push_back(parent != folder ? parent : nullptr);
            folder->PendingParent = ObjectRef{};
            folder->PendingParentKey.clear();
        }
        for (ViewportActor* copy : copies)
        {
            const PendingObjectRef& ref = copy->PendingCollection;
            copyFolders.push_back(CanvasFolderAt(ref.pending, ref.byId, ref.id));
            copy->PendingCollection.pending = false;
        }
    }

    // On the stage now, each as one recorded creation with its memberships.
    UndoController* undo = GetUndoController();
    const bool recorded = undo && InTransaction() && UndoSuppressDepth() == 0;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        VXObjectCollection* folder = folders[i];
        if (recorded) undo->RecordObjectCreated(*folder);
        VXObjectCollection* parent = folderParents[i];
        if (parent && WouldLoop(folder, parent))
        {
            LogMessage("Clipboard", LogLevel_Warning, "\"%s\" cannot be put inside its own collection", folder->Name.Text());
            parent = nullptr;
        }
        if (parent)
        {
            if (recorded)
            {
                parent->Collections.PushBack(folder);
                folder->Parent.Set(parent);
            }
            else
            {
                parent->Collections.items.push_back(folder);
                folder->Parent.SetSilently(parent);
            }
        }
        CanvasCollectionList().push_back(folder);
    }
    SceneRoot* root = GetSceneRoot();
    for (size_t i = 0; i < copies.size(); ++i)
    {
        ViewportActor* copy = copies[i];
        copy->ResolvePendingReferences();
        if (recorded) undo->RecordObjectCreated(*copy);
        if (VXObjectCollection* folder = copyFolders[i])
        {
            if (recorded)
            {
                folder->Children.PushBack(copy);
                copy->Collection.Set(folder);
            }
            else
            {
                folder->Children.items.push_back(copy);
                copy->Collection.SetSilently(folder);
            }
        }
        if (root) root->AddActor(copy);
        if (copy->HasCapability(CapabilityFlags_OffersContent))
            if (VideoOutputController* outputs = GetVideoOutputController()) outputs->AddContentSourceFor(copy);
    }
    for (TargetGroup& group : groups)
    {
        if (!group.target) continue;
        for (OutputContentArea* area : group.areas) group.target->AddArea(area);
        group.target->RelabelAreas();
    }
    NoteProjectModified();
}

void CanvasController::DuplicateSelectedCanvases()
{
    // With nothing selected the copy writes nothing, and the paste would bring back whatever
    // was copied earlier and then throw the clipboard away.
    if (selectedCanvases.empty() && selectedCanvasCollections.empty()) return;
    // The copy is the duplicate's own: what the operator had copied (on the system clipboard too
    // in remote-support mode) is still there afterwards.
    {
        ClipboardKeptScope kept;
        {
            // The copies' node pins get fresh ids rather than their originals'.
            IdRegenerationScope freshPins;
            CopySelectedCanvases();
        }
        PasteCanvases();
    }
    ApplyCanvasFilter();
}
