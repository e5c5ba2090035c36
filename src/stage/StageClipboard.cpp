// Copy, paste and duplicate of stage objects and object collections through the program's own
// clipboard. The text is plain JSON marked with "Source": "Viewport", so it also carries
// objects from one project into another: every paste gives its objects fresh ids and maps the
// references between them.
#include "stage/ObjectsWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/SmallDataHelpers.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform/OutsideJson.h"
#include "platform_app/KeyCodes.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageObjectJson.h"
#include "stage/objects/VBatch.h"
#include "stage/StagePicking.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "ui/ScopedFlags.h"

#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
// The share name of projectors and throwers: the name other machines find their picture by.
constexpr uint32_t kShareNameProperty = 187;

VXSizedStringProperty<32>* ShareNameOf(ViewportActor* a)
{
    return a ? dynamic_cast<VXSizedStringProperty<32>*>(a->FindProperty(kShareNameProperty)) : nullptr;
}

// While the text is taken by any projector or thrower (or by a copy made in this paste), a new
// candidate is formed from it with "_" and 8 random capital letters.
std::string MakeUniqueShareName(const std::string& name, const std::vector<std::string>& extra, std::size_t maxBytes)
{
    std::vector<std::string> used = StageShareNames();
    used.insert(used.end(), extra.begin(), extra.end());
    return MakeUniqueNDisplayName(name, used, {}, maxBytes);
}

// The dock point: three numbers a float holds, or none. Hand-made text with a number past a
// float would move every copy by an infinite offset; a short array or a text in it names no
// point to land under the mouse.
bool ReadDockPoint(const JsonValue& array, glm::vec3& out)
{
    if (!array.IsArray() || array.Size() < 3) return false;
    glm::vec3 v(0.0f);
    for (rapidjson::SizeType i = 0; i < 3; ++i)
        if (!JsonNumberAsFloat(array[i], v[static_cast<int>(i)])) return false;
    out = v;
    return true;
}

// Where the ray through the mouse meets the horizontal plane at height h; false when the
// viewport is not shown, the mouse is not over it, or the ray runs along or away from the plane.
bool MousePointAtHeight(float h, glm::vec3& out)
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport || viewport->width <= 0 || viewport->height <= 0 || !ImGui::GetCurrentContext()) return false;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const glm::vec2 local(mouse.x - static_cast<float>(viewport->screenOrigin.x),
                          mouse.y - static_cast<float>(viewport->screenOrigin.y));
    // Outside the picture (a paste from the Objects window) the copies stay where they were.
    if (local.x < 0.0f || local.y < 0.0f || local.x >= static_cast<float>(viewport->width) ||
        local.y >= static_cast<float>(viewport->height))
        return false;
    const PickView view{&viewport->camera, glm::vec2(viewport->width, viewport->height)};
    const StageRay ray = CameraRayAt(view, local);
    if (std::abs(ray.direction.y) < 1e-6f) return false;
    const float t = (h - ray.origin.y) / ray.direction.y;
    if (!(t > 0.0f) || !std::isfinite(t)) return false;
    out = ray.origin + t * ray.direction;
    return true;
}

// The new mappings of a pasted canvas on one target, gathered while the copies are built and
// added once they are on the stage.
struct CanvasTwins
{
    ContentSourceCollection* target = nullptr;
    std::vector<OutputContentArea*> areas;
};

// Every target of the output maps: the stage objects that receive content (canvases first),
// then the video outputs.
std::vector<ContentSourceCollection*> ContentTargets()
{
    std::vector<ContentSourceCollection*> targets;
    for (ViewportActor* a : CollectEveryActor())
        if (a->ContentSources) targets.push_back(a->ContentSources.get());
    if (VideoOutputController* outputs = GetVideoOutputController())
        for (VideoOutput* o : outputs->Outputs)
            if (o) targets.push_back(o);
    return targets;
}

// Each mapping of a source canvas's areas (the whole input area, then its sub-areas) gets a
// twin that shows the copy's matching area at the same place.
void TwinCanvasMappings(ViewportActor* source, ViewportActor* copy, std::vector<CanvasTwins>& twins)
{
    if (!source || !copy || !source->SourceEntry || !copy->SourceEntry) return;
    std::vector<InputContentArea*> from{source->SourceEntry->DefaultArea};
    std::vector<InputContentArea*> to{copy->SourceEntry->DefaultArea};
    from.insert(from.end(), source->SourceEntry->Areas.begin(), source->SourceEntry->Areas.end());
    to.insert(to.end(), copy->SourceEntry->Areas.begin(), copy->SourceEntry->Areas.end());
    const std::vector<ContentSourceCollection*> targets = ContentTargets();
    for (size_t k = 0; k < from.size() && k < to.size(); ++k)
    {
        if (!from[k] || !to[k]) continue;
        for (ContentSourceCollection* target : targets)
            for (OutputContentArea* block : target->Blocks)
            {
                if (!block || block->InputArea != from[k]) continue;
                OutputContentArea* twin = CreateObjectWithNewId<OutputContentArea>(to[k]);
                twin->UlDock.SetSilently(block->UlDock.Value());
                twin->Resolution.SetSilently(block->Resolution.Value());
                auto it = std::find_if(twins.begin(), twins.end(), [&](const CanvasTwins& t) { return t.target == target; });
                if (it == twins.end()) it = twins.insert(twins.end(), CanvasTwins{target, {}});
                it->areas.push_back(twin);
            }
    }
}

// True when folder lies on the parent chain of parent (or is parent).
bool WouldLoop(const VXObjectCollection* folder, const VXObjectCollection* parent)
{
    size_t steps = ObjectCollectionList().size() + 2;
    for (const VXObjectCollection* c = parent; c && steps > 0; c = c->Parent.current, --steps)
        if (c == folder) return true;
    return steps == 0;
}

glm::vec3 WorldPositionOf(ViewportActor* a)
{
    return a->Parent.current ? a->GetWorldPosition() : a->Position.current;
}

// The collection a pasted element names, looked up through the paste's id map: one pasted in
// the same text is its new copy, any other id an existing collection.
VXObjectCollection* FolderNamed(const ObjectRef& ref)
{
    if (!ref.valid || !ref.byId || ref.id < 0) return nullptr;
    auto* folder = dynamic_cast<VXObjectCollection*>(FindObjectById(ref.id));
    return folder && folder->VXType == VXType_ObjectCollection ? folder : nullptr;
}

VXObjectCollection* FolderNamed(const PendingObjectRef& ref)
{
    if (!ref.pending || !ref.byId || ref.id < 0) return nullptr;
    auto* folder = dynamic_cast<VXObjectCollection*>(FindObjectById(static_cast<uint32_t>(ref.id)));
    return folder && folder->VXType == VXType_ObjectCollection ? folder : nullptr;
}
}  // namespace

void ObjectsWindow::CopySelectionToClipboard(bool withDock)
{
    // Collections bring everything they hold: their sub-collections and their members, not the
    // members' child objects, which stand outside them.
    const std::vector<VXObjectCollection*> chosen = SelectedCollections;
    CollectionSelection selection{SelectedObjects, SelectedCollections};
    for (VXObjectCollection* c : chosen) selection.Add(c, true);
    if (SelectedObjects.empty() && SelectedCollections.empty()) return;

    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    w.StartObject();
    w.Member("Source", "Viewport");
    w.Key("Data");
    w.StartObject();
    w.Key("Collections");
    w.StartArray();
    for (VXObjectCollection* c : SelectedCollections)
    {
        w.StartObject();
        WriteObjectIdentity(*c, w);
        c->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
    w.Key("OldObjects");
    w.StartArray();
    for (ViewportActor* a : SelectedObjects) w.Uint(a->VXId());
    w.EndArray();
    glm::vec3 sum(0.0f);
    w.Key("Objects");
    w.StartArray();
    for (ViewportActor* a : SelectedObjects)
    {
        w.StartObject();
        WriteObjectIdentity(*a, w);
        a->WriteJson(w);
        w.EndObject();
        sum += WorldPositionOf(a);
    }
    w.EndArray();
    if (withDock)
    {
        const glm::vec3 dock = SelectedObjects.empty() ? sum : sum / static_cast<float>(SelectedObjects.size());
        w.Key("Dock");
        w.StartArray();
        for (int i = 0; i < 3; ++i) w.Float(dock[i]);
        w.EndArray();
    }
    w.EndObject();
    w.EndObject();
    SetClipboardText(text);
    LogMessage("Clipboard", LogLevel_Info, "Selection copied to clipboard");
}

void ObjectsWindow::PasteFromClipboard()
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
    const JsonValue* source = FindJsonMember("Source", document);
    const JsonValue* data = FindJsonMember("Data", document);
    // Text of the other editors (another "Source", or none that is a string) is theirs.
    if (!source || !source->IsString() || std::string(source->GetString(), source->GetStringLength()) != "Viewport")
        return;
    if (!data || !(data->IsObject() || data->IsArray())) return;
    PasteObjects(*data);
    ApplySearchFilter(ObjectsView_Objects);
}

void ObjectsWindow::PasteObjects(const JsonValue& data)
{
    ClearSelection();
    if (!data.IsObject()) return;
    const JsonValue* objects = FindJsonMember("Objects", data);
    if (!objects) return;

    // The objects that were copied, one per position of "Objects"; none where an entry is
    // missing, is not a number or names an object that is gone.
    std::vector<ViewportActor*> sources;
    if (const JsonValue* old = FindJsonMember("OldObjects", data); old && old->IsArray())
        for (const JsonValue& v : old->GetArray())
            sources.push_back(v.IsUint() ? FindActorByVXId(v.GetUint()) : nullptr);
    auto sourceAt = [&](size_t i) { return i < sources.size() ? sources[i] : nullptr; };
    // The collections that were copied, one per pasted collection: the collection of its old
    // id here while it still carries the copied name (text from another show may name another).
    std::vector<VXObjectCollection*> folderSources;
    const JsonValue* collections = FindJsonMember("Collections", data);
    if (collections && collections->IsArray())
        for (const JsonValue& e : collections->GetArray())
        {
            if (!e.IsObject()) continue;
            const JsonValue* id = FindJsonMember("VXId", e);
            std::string name;
            auto* found = id && id->IsUint() ? dynamic_cast<VXObjectCollection*>(FindObjectById(id->GetUint())) : nullptr;
            if (found && found->VXType != VXType_ObjectCollection) found = nullptr;
            if (found && (!ReadJsonString("Name", e, name) || name != found->Name.Text())) found = nullptr;
            folderSources.push_back(found);
        }

    std::vector<VXObjectCollection*> folders;
    std::vector<VXObjectCollection*> folderParents;
    std::vector<ViewportActor*> copies;
    std::vector<ViewportActor*> copySources;
    std::vector<VXObjectCollection*> copyFolders;
    std::vector<ViewportActor*> copyParents;
    std::vector<CanvasTwins> twins;
    {
        // The copies are built without records; they are recorded once they are complete.
        ScopedUndoSuppress quiet;
        ScopedCreationScope scope;
        std::vector<std::string> given;
        for (VXObjectCollection* c : ObjectCollectionList())
            if (c) given.emplace_back(c->Name.Text());

        if (collections && collections->IsArray())
            for (const JsonValue& e : collections->GetArray())
            {
                if (!e.IsObject()) continue;
                auto* folder = CreateObject<VXObjectCollection>(AllocateObjectId(&e), VXType_ObjectCollection);
                folder->ReadJson(e);
                const std::string name = MakeUniqueObjectName(folder->Name.Text(), 0, folder->Name.current.size() - 1, given);
                folder->Name.SetText(name);
                given.push_back(name);
                folders.push_back(folder);
                SelectCollection(folder, false, false);
            }

        std::vector<std::string> shareNames;
        if (objects->IsArray())
        {
            size_t i = 0;
            for (const JsonValue& e : objects->GetArray())
            {
                const size_t position = i++;
                if (!e.IsObject()) continue;
                ViewportActor* copy = CreateActorFromJson(AllocateObjectId(&e), e);
                if (!copy) continue;
                // The object this block was copied from, when the object of its old id here is
                // still that one (text from another project may name an unrelated object).
                ViewportActor* source = PastedBlockOriginal(sourceAt(position), *copy, e);
                // Read, the block joined the group of its old parent id at once: it stays there
                // when that group is pasted with it or holds its original, not when the id names
                // another show's group.
                if (ViewportActor* group = copy->Parent.current)
                    if (std::find(copies.begin(), copies.end(), group) == copies.end() &&
                        (!source || source->Parent.current != group))
                        copy->DetachFromParent(group);
                // A 3D model takes the mesh of the object it was copied from instead of loading
                // its asset again; without that object (another project's paste) it loads its
                // mesh from its asset like any new model.
                if (auto* model = copy->Type == ViewportActorType_Model3D ? dynamic_cast<VBatch*>(copy) : nullptr)
                {
                    auto* from = dynamic_cast<VBatch*>(source);
                    if (from && from->Mesh && from->MeshBuilt && !from->IsPointCloud() && !from->Placeholder)
                    {
                        model->ReleaseResources();
                        model->SetMesh(*from->Mesh);
                    }
                    else
                        QueueModelLoad(model);
                }
                if (copy->Type == ViewportActorType_Thrower || copy->Type == ViewportActorType_Projector)
                    if (VXSizedStringProperty<32>* share = ShareNameOf(copy))
                    {
                        // Unique as the property holds it (other machines find the picture by
                        // this text): made to fit, not cut afterwards into a taken name.
                        const std::string unique = MakeUniqueShareName(ConcatEllipsized(share->Text(), ".copy"),
                                                                       shareNames, share->current.size() - 1);
                        share->SetText(unique);
                        shareNames.emplace_back(share->Text());
                    }
                // A canvas copy is shown wherever its source is; without the source it is not.
                if (copy->Type == ViewportActorType_Canvas) TwinCanvasMappings(source, copy, twins);
                const std::string name = MakeUniqueObjectName(copy->Name.Text(), 0, copy->Name.current.size() - 1, given);
                copy->Name.SetText(name);
                given.emplace_back(copy->Name.Text());
                // Under the name the copy has from now on, the one the status line and the
                // Objects window show: the copied object's name would name the original.
                LogMessage("Viewport", LogLevel_Info, "\"%s\" created", copy->Name.Text());
                copy->WorldMatrix = glm::mat4(1.0f);
                copy->UpdateWorldMatrix();
                copy->Color.SetSilently(RandomColor());
                copy->DMXIndex.SetSilently(-1);
                copies.push_back(copy);
                copySources.push_back(source);
                SelectActor(copy, false, false);
            }
        }

        // A copy read before its group's copy went under the group its old id named then, the
        // original: with every copy made, that id names the group's copy, which takes it below.
        for (ViewportActor* c : copies)
        {
            ViewportActor* now = c->Parent.current;
            if (!now || !c->PendingParent.byId || c->PendingParent.id < 0 ||
                std::find(copies.begin(), copies.end(), now) != copies.end())
                continue;
            ViewportActor* named = AsViewportActor(FindObjectById(static_cast<uint32_t>(c->PendingParent.id)));
            if (!named || named == now || std::find(copies.begin(), copies.end(), named) == copies.end()) continue;
            c->DetachFromParent(now);
            c->PendingParent.pending = true;
        }

        // References a copy keeps for its next frame step name the objects pasted with it by
        // their new ids while the remap still knows them.
        for (ViewportActor* c : copies) c->RemapPastedReferences();

        // Parents of the pasted collections: a collection pasted with it, or the parent of the
        // collection it was copied from; an id that names anything else (another show's
        // collection) leaves it at the top.
        for (size_t i = 0; i < folders.size(); ++i)
        {
            VXObjectCollection* folder = folders[i];
            VXObjectCollection* parent = FolderNamed(folder->PendingParent);
            const bool pasted = std::find(folders.begin(), folders.end(), parent) != folders.end();
            VXObjectCollection* original = i < folderSources.size() ? folderSources[i] : nullptr;
            if (parent && !pasted && (!original || original->Parent.current != parent)) parent = nullptr;
            folderParents.push_back(parent != folder ? parent : nullptr);
            folder->PendingParent = ObjectRef{};
            folder->PendingParentKey.clear();
        }

        // The offset that puts the dock point under the mouse, at the group's mean height.
        glm::vec3 offset(0.0f);
        glm::vec3 dockPoint(0.0f);
        if (const JsonValue* dock = FindJsonMember("Dock", data); dock && ReadDockPoint(*dock, dockPoint) && !copies.empty())
        {
            // The copies' mean height in the world, as the dock point was taken: a copy read
            // under its group holds its position relative to that group.
            float h = 0.0f;
            for (ViewportActor* c : copies)
            {
                c->UpdateWorldMatrix();
                h += c->GetWorldPosition().y;
            }
            h /= static_cast<float>(copies.size());
            glm::vec3 target;
            if (MousePointAtHeight(h, target)) offset = target - dockPoint;
        }
        // The stage as it stands: nothing below adds to it or takes from it.
        const std::vector<ViewportActor*> onStage = CollectEveryActor();
        for (size_t i = 0; i < copies.size(); ++i)
        {
            ViewportActor* c = copies[i];
            // The offset is a move in the world. A copy under a group pasted with it moves with
            // that group; one under an existing group takes the moved pose seen from the group.
            ViewportActor* group = c->Parent.current;
            if (offset != glm::vec3(0.0f) && !(group && std::find(copies.begin(), copies.end(), group) != copies.end()))
            {
                if (group)
                {
                    c->UpdateWorldMatrix();
                    glm::vec3 local;
                    glm::quat turn;
                    LocalPoseUnder(*group, glm::translate(glm::mat4(1.0f), offset) * c->WorldMatrix, local, turn);
                    c->Position.SetSilently(local);
                }
                else
                    c->Position.SetSilently(c->Position.current + offset);
            }
            c->UpdateWorldMatrix();
            // The folder and the group a copy was in: their copies when they were copied too,
            // else the folder or group its original is in now. The clipboard outlives the show
            // and ids start again in the next, so an old id alone may name an unrelated one.
            ViewportActor* original = copySources[i];
            VXObjectCollection* folder = FolderNamed(c->PendingCollection);
            if (folder && std::find(folders.begin(), folders.end(), folder) == folders.end() &&
                (!original || original->Collection.current != folder))
                folder = nullptr;
            copyFolders.push_back(folder);
            c->PendingCollection.pending = false;
            ViewportActor* parent = nullptr;
            if (c->PendingParent.pending && c->PendingParent.byId && c->PendingParent.id >= 0)
                parent = AsViewportActor(FindObjectById(static_cast<uint32_t>(c->PendingParent.id)));
            const bool pasted = std::find(copies.begin(), copies.end(), parent) != copies.end();
            if (parent && !pasted && (!original || original->Parent.current != parent ||
                                      std::find(onStage.begin(), onStage.end(), parent) == onStage.end()))
                parent = nullptr;
            copyParents.push_back(parent != c ? parent : nullptr);
            c->PendingParent.pending = false;
        }
    }

    // Now on the stage, each as one recorded creation with its memberships.
    UndoController* undo = GetUndoController();
    const bool recorded = undo && InTransaction();
    for (size_t i = 0; i < folders.size(); ++i)
    {
        VXObjectCollection* folder = folders[i];
        if (recorded) undo->RecordObjectCreated(*folder);
        VXObjectCollection* parent = folderParents[i];
        // Hand-made text may name collections as each other's parents: a link that would close
        // a loop is refused and the collection stays at the top level.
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
        ObjectCollectionList().push_back(folder);
    }
    SceneRoot* root = GetSceneRoot();
    for (size_t i = 0; i < copies.size(); ++i)
    {
        ViewportActor* copy = copies[i];
        if (recorded) undo->RecordObjectCreated(*copy);
        // A copy inside a group goes with the group, not into a collection of its own.
        VXObjectCollection* folder = copyParents[i] ? nullptr : copyFolders[i];
        if (folder)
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
        // An object that offers content gets its entry in the output maps, a 3D model too (each
        // part of a many-part one): its original was given one when it was placed.
        if (copy->HasCapability(CapabilityFlags_OffersContent))
            if (VideoOutputController* outputs = GetVideoOutputController()) outputs->AddContentSourceFor(copy, true);
    }
    // What the copies observe, once every copy is on the stage: a projector pasted before the
    // screen it lights finds that screen's copy. Their records name these by id already.
    for (ViewportActor* c : copies) c->ResolvePendingReferences();
    // Into their groups once every copy is recorded: a child copied before its group names a
    // group whose creation a redo has to have made already.
    for (size_t i = 0; i < copies.size(); ++i)
        if (copyParents[i]) AttachActorToParent(copies[i], copyParents[i], false);
    for (CanvasTwins& t : twins)
    {
        for (OutputContentArea* area : t.areas) t.target->AddArea(area);
        t.target->RelabelAreas();
    }
    // The pick target learns of the copies with the next frame, as of any object made.
    if (!copies.empty())
        if (StageViewport* viewport = GetStageViewport()) viewport->pickBufferStale = true;
    RequestStageRoutingRefresh();
}

void ObjectsWindow::DuplicateSelection(bool withDock)
{
    // Nothing to copy: the paste would bring back whatever an earlier copy left on the clipboard,
    // and emptying it afterwards would lose that copy.
    if (SelectedObjects.empty() && SelectedCollections.empty()) return;
    ScopedUndoStep step("");
    // The copy is the duplicate's own: what the operator had copied (on the system clipboard too
    // in remote-support mode) is still there afterwards.
    ClipboardKeptScope kept;
    {
        IdRegenerationScope freshPins;
        CopySelectionToClipboard(withDock);
    }
    PasteFromClipboard();
}

void HandleStageEditShortcuts(bool withDelete)
{
    if (!ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || ImGui::IsAnyItemActive()) return;
    ObjectsWindow& w = GetObjectsWindow();
    if (io.KeyCtrl && ImGui::IsKeyPressed(KeyCode_A + ('c' - 'a'), false))
    {
        IdRegenerationScope freshPins;
        w.CopySelectionToClipboard(true);
    }
    if (io.KeyCtrl && ImGui::IsKeyPressed(KeyCode_A + ('v' - 'a'), false))
    {
        ScopedUndoStep step("");
        w.PasteFromClipboard();
    }
    if (withDelete && !io.KeyCtrl && ImGui::IsKeyPressed(KeyCode_Delete, false)) DeleteSelectionAsUndoStep();
}
