// Questions over every stage object (by type, by id) and the passes that run over all of them:
// the per-frame update in type order, the forwarding of a thrower's picture to the surfaces
// that list it, and the propagation of the machines that show an object to what it observes.
// There is no index: each query builds a fresh list from the scene root's two collections.
#pragma once

#include "stage/ViewportActor.h"

#include <string>
#include <vector>

// Every type that lives in the actor collection, in the order the type lists show them.
extern const std::vector<int32_t> AllActorTypes;
// Throwers, video screens, 3D models, projectors and fixtures: the map editors' object list.
extern const std::vector<int32_t> MapViewActorTypes;

// Appends the canvases (when the first canvas's type is listed) and then every object of the
// actor collection whose type is listed; nothing is de-duplicated. True when `result` holds
// at least one entry afterwards.
bool CollectActorsOfTypes(std::vector<ViewportActor*>& result, std::vector<int32_t> types);
// Every object of the actor collection (canvases are not included).
bool CollectAllActors(std::vector<ViewportActor*>& result);
// Grouped by type in the order of `types`.
bool CollectActorsByTypeOrder(std::vector<ViewportActor*>& result, const std::vector<int32_t>& types);
// Canvases first, then every other stage object.
std::vector<ViewportActor*> CollectEveryActor();
ViewportActor* FindActorByVXId(uint32_t id);
// The projectors (type 4) in the scene root's object collections.
int CountProjectors();
// The nDisplay share names of the stage's projectors, then of its throwers; `except` (an object
// naming itself) is left out.
std::vector<std::string> StageShareNames(const ViewportActor* except = nullptr);

// Every stage object lets its drawing resources go, canvases first (they are made again on
// use); a canvas is asked again with the others.
void ReleaseAllCanvasResources();

// Hands a thrower's texture to every 3D model, video screen and fixture that lists the thrower.
void ForwardThrowerTexture(ViewportActor* thrower, const RenderPlacement& record, std::shared_ptr<NodeTexture> texture);
// The same with the placement of a Render texture node (none: the defaults).
void ForwardThrowerTextureFromNode(ViewportActor* thrower, const VRenderToCanvasOrObjectNode* node,
                                   std::shared_ptr<NodeTexture> texture);

// Once per frame: world matrices, then warnings and the per-frame step of every stage object,
// throwers, 3D models, video screens, fixtures and projectors first (canvases are stepped by
// the canvas maps).
void UpdateStageObjects();
// The order UpdateStageObjects steps the objects in.
std::vector<ViewportActor*> StageObjectsInUpdateOrder();

// Warnings of the viewport: one entry per code and object, emptied by the application each frame.
struct StageWarning
{
    int32_t code = 0;
    std::string objectName;
};
std::vector<StageWarning>& StageWarnings();

// Machine propagation: which machines show an object, passed on to what it observes.
void AddActorMachine(ViewportActor* object, const std::string& address);
void PropagateMachinesToObserved(ViewportActor* source, ViewportActor* observed);
void PropagateAllMachines();
// Takes back from every asset the machines the stage objects gave it, before a refresh gives
// them again: a machine that no longer shows the objects drawn from it keeps no claim on it.
void ForgetAssetStageMachines();
// The machines an object runs on by its settings and the machines that show it.
std::vector<std::string> ResolveActorRunOnMachines(const ViewportActor& object);

// The start-up's static tables of the stage's editors: the new-object form and the four tree
// menus' states, each put in its initial state. The type lists above are constants.
void InitStageStaticTables();
