/*
 * Gathers stage objects from the scene root and runs whole-stage passes over them. The queries by
 * type or id come down to CollectActorsOfTypes, which appends raw pointers to the caller's list
 * and adds nothing while there is no scene root; thrower forwarding, the frame step and the
 * release of resources build on it. Machine propagation walks the actor collection instead: it
 * grows each observed object's ShownOnMachines and hands the resolved machines on to the assets
 * and layers that object is drawn from. ForgetAssetStageMachines undoes the asset part of this, so
 * in a refresh it has to run before PropagateAllMachines.
 */
#include "stage/StageQueries.h"

#include "assets/VAsset.h"
#include "assets/VBatchAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXProperty.h"
#include "layers/VLayer.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VVideoScreen.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "ui/NewObjectPopups.h"
#include "ui/TreeContextMenus.h"

#include <algorithm>
#include <unordered_set>

// When passed to CollectActorsOfTypes this works only as a set: the order of the numbers matters
// to CollectActorsByTypeOrder, not to a plain collect.
const std::vector<int32_t> AllActorTypes = {3, 1, 11, 15, 12, 4, 14, 9, 16, 13, 6, 7, 18, 17, 19};
const std::vector<int32_t> MapViewActorTypes = {3, 1, 12, 4, 6};

namespace
{
ViewportActor* CanvasAsActor(VCanvas* canvas)
{
    // The conversion goes through a function pointer that is set at run time. While it is null
    // every canvas converts to null, so the queries report no canvases.
    if (!canvas || !UpwardCast<VCanvas>::toObject) return nullptr;
    return AsViewportActor(UpwardCast<VCanvas>::toObject(canvas));
}

bool Listed(const std::vector<int32_t>& types, int32_t type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

void AddUnique(std::vector<std::string>& list, const std::string& text)
{
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}
}  // namespace

bool CollectActorsOfTypes(std::vector<ViewportActor*>& result, std::vector<int32_t> types)
{
    SceneRoot* root = GetSceneRoot();
    if (root)
    {
        // Only the first canvas is tested: the canvas collection holds canvases only.
        const auto& canvases = root->CanvasCollection.items;
        if (!canvases.empty())
        {
            // A first canvas that is null or can't be converted leaves out all the canvases, not
            // just itself.
            ViewportActor* first = CanvasAsActor(canvases.front());
            if (first && Listed(types, first->Type))
                for (VCanvas* c : canvases)
                    if (ViewportActor* a = CanvasAsActor(c)) result.push_back(a);
        }
        // Objects come out in collection order, whatever the order of `types`: with types {4, 3}
        // and a collection holding types 3, 4, 3, the result is 3, 4, 3. A type listed twice does
        // not add an object twice, because each entry is tested once.
        for (ViewportActor* a : root->ActorCollection.items)
            if (a && Listed(types, a->Type)) result.push_back(a);
    }
    return !result.empty();
}

bool CollectAllActors(std::vector<ViewportActor*>& result) { return CollectActorsOfTypes(result, AllActorTypes); }

// Runs one full collect per type, so types {4, 3} over a collection of 3, 4, 3 give 4, 3, 3.
// Unlike the plain collect, a type listed twice brings its objects in twice.
bool CollectActorsByTypeOrder(std::vector<ViewportActor*>& result, const std::vector<int32_t>& types)
{
    for (int32_t type : types)
    {
        std::vector<ViewportActor*> ofType;
        if (CollectActorsOfTypes(ofType, {type})) result.insert(result.end(), ofType.begin(), ofType.end());
    }
    return !result.empty();
}

// Both collects drop null entries, so callers may use the pointers without a check, as
// FindActorByVXId does.
std::vector<ViewportActor*> CollectEveryActor()
{
    std::vector<ViewportActor*> all;
    CollectActorsOfTypes(all, {ViewportActorType_Canvas});
    CollectAllActors(all);
    return all;
}

// Builds the whole list and scans it on each call, so the cost grows with the stage. If two
// objects shared an id, the first would win, with canvases ahead of the rest.
ViewportActor* FindActorByVXId(uint32_t id)
{
    for (ViewportActor* a : CollectEveryActor())
        if (a->VXId() == id) return a;
    return nullptr;
}

// ---- throwers ------------------------------------------------------------------------------------

void ForwardThrowerTexture(ViewportActor* thrower, const RenderPlacement& record, std::shared_ptr<NodeTexture> texture)
{
    // Only direct observers get the picture; the observed lists are not followed further. The
    // texture is handed on without a move because several surfaces may list the same thrower.
    std::vector<ViewportActor*> surfaces;
    CollectActorsOfTypes(surfaces, {ViewportActorType_Model3D, ViewportActorType_VideoScreen, ViewportActorType_Fixture});
    for (ViewportActor* s : surfaces)
    {
        const auto& observed = s->ObservedObjects.items;
        if (std::find(observed.begin(), observed.end(), thrower) != observed.end())
            s->RenderTextureToContentArea(record, thrower, texture);
    }
}

void ForwardThrowerTextureFromNode(ViewportActor* thrower, const VRenderToCanvasOrObjectNode* node,
                                   std::shared_ptr<NodeTexture> texture)
{
    RenderPlacement record;  // without a node: the defaults
    // The defaults here are a fresh RenderPlacement with its clip mode set to stretch; a node's
    // placement replaces the whole record instead.
    if (!node) record.clipMode = ClipMode_Stretch;
    else record = node->placement;
    ForwardThrowerTexture(thrower, record, std::move(texture));
}

// ---- per frame -----------------------------------------------------------------------------------

std::vector<StageWarning>& StageWarnings()
{
    // One list shared by all callers, made on first use. UpdateStageObjects only appends to it, so
    // without the clearing step registered for each frame the entries would pile up.
    static std::vector<StageWarning> warnings;
    return warnings;
}

// Picks the leading types one at a time, then appends what is left, keeping collection order
// within each group. Fixture A, thrower B, fixture C and an object D of a type not in kFirst come
// out as B, A, C, D.
std::vector<ViewportActor*> StageObjectsInUpdateOrder()
{
    std::vector<ViewportActor*> all;
    CollectAllActors(all);
    std::vector<ViewportActor*> ordered;
    ordered.reserve(all.size());
    static const int32_t kFirst[] = {ViewportActorType_Thrower, ViewportActorType_Model3D, ViewportActorType_VideoScreen,
                                     ViewportActorType_Fixture, ViewportActorType_Projector};
    for (int32_t type : kFirst)
        for (ViewportActor* a : all)
            if (a->Type == type) ordered.push_back(a);
    for (ViewportActor* a : all)
        if (std::find(std::begin(kFirst), std::end(kFirst), a->Type) == std::end(kFirst)) ordered.push_back(a);
    return ordered;
}

void UpdateStageObjects()
{
    const std::vector<ViewportActor*> ordered = StageObjectsInUpdateOrder();
    // A loop of its own, so that every object's world matrix is rebuilt before the first
    // UpdateActor runs. Merged with the loop below, an early object's step could read a later
    // object's matrix from the previous frame.
    for (ViewportActor* a : ordered)
    {
        a->WorldMatrix = glm::mat4(1.0f);
        a->UpdateWorldMatrix();
    }
    for (ViewportActor* a : ordered)
    {
        std::vector<int32_t> codes;
        // Asked before UpdateActor, so the warnings describe the object as it stood ahead of this
        // frame's step.
        if (a->CollectWarnings(codes))
            for (int32_t code : codes) StageWarnings().push_back({code, a->Name.Text()});
        a->UpdateActor();
    }
}

// ---- machines ------------------------------------------------------------------------------------

std::vector<std::string> ResolveActorRunOnMachines(const ViewportActor& object)
{
    return ResolveRunOnMachines(object.ShownOnMachines, object.WorkOn.Items(), object.AutoWorkMode.current);
}

namespace
{
// Appends the addresses the list lacks; true when it grew.
bool AddMissing(std::vector<std::string>& list, const std::vector<std::string>& addresses)
{
    // Addresses repeated within the input are added once too: list {A} with addresses {B, B, A}
    // becomes {A, B} and returns true.
    bool grew = false;
    for (const std::string& address : addresses)
    {
        if (std::find(list.begin(), list.end(), address) != list.end()) continue;
        list.push_back(address);
        grew = true;
    }
    return grew;
}

void HandMachinesToAsset(VAsset* asset, const std::vector<std::string>& machines)
{
    if (!asset) return;
    // stageMachines records what the stage handed over, while autoWorkOn is the list being
    // extended. Both must receive the same addresses, since ForgetAssetStageMachines uses the
    // first to know what to take out of the second.
    AddMissing(asset->stageMachines, machines);
    AddMissing(asset->autoWorkOn, machines);
    asset->UpdateWorkOnState();
}

// A layer's variable runs where its layer does: the layer takes the machines, and hands them on
// to the assets its nodes play.
void HandMachinesToVariableHolder(VVariable* variable, const std::vector<std::string>& machines)
{
    // Does nothing for a null variable, one without a list, or one whose list is not owned by a
    // VLayer.
    VVariableList* list = variable ? variable->List() : nullptr;
    auto* layer = list ? dynamic_cast<VLayer*>(list->OwnerLayer()) : nullptr;
    if (layer) layer->TakeObjectMachines(machines);
}

// What an object is drawn from must be on the machines it runs on: a 3D model's asset, a
// video screen's opacity-mask asset and the layer of its mask variable.
void HandMachinesToSources(ViewportActor& object)
{
    if (object.Type == ViewportActorType_Model3D)
    {
        auto* model = dynamic_cast<VBatch*>(&object);
        if (model && model->Asset.current) HandMachinesToAsset(model->Asset.current, ResolveActorRunOnMachines(object));
    }
    else if (object.Type == ViewportActorType_VideoScreen)
    {
        auto* screen = dynamic_cast<VVideoScreen*>(&object);
        // Leaves before the machines are resolved when there is no source to give them to. With
        // just one of the two set, the other is passed as null and its helper ignores it.
        if (!screen || (!screen->TranMaskAsset.current && !screen->TranMaskVar.current)) return;
        const std::vector<std::string> machines = ResolveActorRunOnMachines(object);
        HandMachinesToAsset(screen->TranMaskAsset.current, machines);
        HandMachinesToVariableHolder(screen->TranMaskVar.current, machines);
    }
}
}  // namespace

void ForgetAssetStageMachines()
{
    // Goes through the master list rather than the stage, so an asset that no stage object uses
    // any longer is reached as well.
    for (VXObject* object : AllObjects())
    {
        auto* asset = dynamic_cast<VAsset*>(object);
        if (!asset || asset->stageMachines.empty()) continue;
        std::vector<std::string>& automatic = asset->autoWorkOn;
        // With autoWorkOn {A, B, C} and stageMachines {B}, autoWorkOn is left as {A, C}. The
        // record is cleared only after this loop has read it.
        for (const std::string& machine : asset->stageMachines)
            automatic.erase(std::remove(automatic.begin(), automatic.end(), machine), automatic.end());
        asset->stageMachines.clear();
        asset->UpdateWorkOnState();
    }
}

void AddActorMachine(ViewportActor* object, const std::string& address)
{
    if (!object) return;
    // The address has to go in first, because the hand-over resolves the object's machines from
    // ShownOnMachines. The hand-over runs even when the address was already there, so an asset or
    // mask assigned since then still gets its machines.
    AddUnique(object->ShownOnMachines, address);
    HandMachinesToSources(*object);
}

namespace
{
// Depth first; each object is passed on once per call, so observed lists that loop back (a
// file may hold them) end instead of recursing without end. An object reached here is shown
// where its source runs, so it hands those machines on as one shown directly does.
void PropagateFrom(ViewportActor* source, ViewportActor* observed, std::unordered_set<const ViewportActor*>& visited)
{
    if (!source || !observed) return;
    // Comes before the visited test on purpose: an object reached by a second path still takes
    // that source's machines, and only the walk below it is skipped. The resolved list is a
    // separate vector, so an object observing itself can grow its own list during the loop.
    for (const std::string& address : ResolveActorRunOnMachines(*source)) AddActorMachine(observed, address);
    if (!visited.insert(observed).second) return;
    for (ViewportActor* next : observed->ObservedObjects.items) PropagateFrom(observed, next, visited);
}
}  // namespace

void PropagateMachinesToObserved(ViewportActor* source, ViewportActor* observed)
{
    std::unordered_set<const ViewportActor*> visited;
    // Marks the start as already walked. With A observing B and B observing A, A receives B's
    // machines and the walk ends there.
    if (source) visited.insert(source);
    PropagateFrom(source, observed, visited);
}

void PropagateAllMachines()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return;
    // Each pass starts from the lists the previous one grew. Machines that reached an object after
    // its observed objects had been walked can so be carried further down.
    for (int pass = 0; pass < 3; ++pass)
        for (ViewportActor* a : root->ActorCollection.items)
        {
            if (!a) continue;
            for (ViewportActor* o : a->ObservedObjects.items) PropagateMachinesToObserved(a, o);
        }
}

void InitStageStaticTables()
{
    GetNewObjectDialogState() = NewObjectDialogState{};
    GetObjectTreeMenu().Reset();
    GetCanvasTreeMenu().Reset();
    GetAssetTreeMenu().Reset();
    GetOutputMapsListMenu().Reset();
}

void ReleaseAllCanvasResources()
{
    // Both lists are complete before the first release, so the loops never run over the scene
    // root's live collections.
    std::vector<ViewportActor*> canvases;
    CollectActorsOfTypes(canvases, {ViewportActorType_Canvas});
    std::vector<ViewportActor*> others;
    CollectAllActors(others);
    for (ViewportActor* a : canvases)
        if (a) a->ReleaseResources();
    for (ViewportActor* a : others)
        if (a) a->ReleaseResources();
}

int CountProjectors()
{
    std::vector<ViewportActor*> projectors;
    CollectActorsOfTypes(projectors, {ViewportActorType_Projector});
    return static_cast<int>(projectors.size());
}

// Names come back as stored, with empty and repeated ones included, so a caller can see that a
// name is already in use.
std::vector<std::string> StageShareNames(const ViewportActor* except)
{
    // Projectors and throwers both keep their share name as property 187.
    constexpr uint32_t kShareNameProperty = 187;
    std::vector<std::string> names;
    for (int32_t type : {ViewportActorType_Projector, ViewportActorType_Thrower})
    {
        std::vector<ViewportActor*> objects;
        CollectActorsOfTypes(objects, {type});
        // The property is looked up by number, so one path serves both types; an object without
        // it, or holding it as another property type, adds no name.
        for (ViewportActor* a : objects)
            if (a && a != except)
                if (auto* p = dynamic_cast<VXSizedStringProperty<32>*>(a->FindProperty(kShareNameProperty)))
                    names.emplace_back(p->Text());
    }
    return names;
}
