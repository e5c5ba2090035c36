// The two structures stage objects live in at once: groups (a null object or a fixture
// placement carries its children when it moves) and folders (object collections). Attaching
// and detaching keep an object's place in the world; the chain walks read the hidden, locked
// and disabled states that folders pass down; search matches are marked up both chains.
#pragma once

#include "stage/ViewportActor.h"

#include <functional>
#include <vector>

class VXObjectCollection;

// Makes `parent` the object's group object keeping the object's world placement. With
// transformOnly only the local pose is recomputed (an undo or a peer restores the lists). A
// parent that is the object itself or lies below it is refused with a log line.
void AttachActorToParent(ViewportActor* object, ViewportActor* parent, bool transformOnly);
// Whether a parent named by outside text (a file, a pasted or a peer's object) is refused: a
// canvas holds no other stage object, since neither browser would list one under it. Logs the
// warning when it is.
bool RefuseReadParent(const ViewportActor& object, const ViewportActor& parent);

// A world pose as the local pose of a child of `parent` (scale dropped).
void LocalPoseUnder(ViewportActor& parent, const glm::mat4& world, glm::vec3& position, glm::quat& rotation);

// The parent, its parent and so on to the top; stops before an object met twice.
std::vector<ViewportActor*> AncestorChain(const ViewportActor* object);
// The objects below `object` in its groups, depth first in list order, each once and the
// object itself never: two groups holding each other (a file's or a peer's lists) end the walk.
std::vector<ViewportActor*> GroupDescendants(const ViewportActor* object);

// ---- folder chains ---------------------------------------------------------------------------
// Each walks the collection, then its parent collection, to the top.
bool IsCollectionChainDisabled(const VXObjectCollection* collection, bool& out);
bool IsCollectionChainHiddenInCanvasMap(const VXObjectCollection* collection, bool& out);
bool IsCollectionChainHiddenInOutputMap(const VXObjectCollection* collection, bool& out);
// The first collection of the chain whose bool property `propertyId` is true.
bool GetCollectionChainFlag(const VXObjectCollection* collection, uint32_t propertyId, bool& out);
// From the object up its groups to the first one in a folder, then that folder's chain.
bool GetGroupCollectionFlag(const ViewportActor* object, uint32_t propertyId, bool& out);
// What the object inherits (its own property is not part of the walk).
bool GetInheritedActorFlag(const ViewportActor* object, uint32_t propertyId, bool& out);
// True when `collection` is `start` or one of the collections above it.
bool IsCollectionInChainOf(const VXObjectCollection* collection, const VXObjectCollection* start);
// Links a folder read with a parent reference under that parent, without records. A parent that
// is the folder itself or lies below it is refused with a log line: the ring would drop out of
// the browser and every walk down it would never end.
void LinkCollectionUnder(VXObjectCollection* collection, VXObjectCollection* parent);

// ---- search marks ----------------------------------------------------------------------------
// Context bits: 4 the Objects window, 8 the canvas maps, else the output maps.
constexpr uint32_t kSearchContextObjects = 0x04;
constexpr uint32_t kSearchContextCanvasMaps = 0x08;
constexpr uint32_t kSearchContextOutputMaps = 0x10;
// The index of a context's flag in SearchMatch and UpdateMarkers.
int SearchMatchSlot(uint32_t bits);
void MarkCollectionChainDirty(VXObjectCollection* collection, uint32_t bits);
void MarkActorChainDirty(ViewportActor* object, uint32_t bits);
// Runs the Objects window's search again for the context (a no-op until a search is set).
void RefreshObjectsSearch(uint32_t bits);
void SetObjectsSearchRefresher(std::function<void(uint32_t bits)> refresher);

// Canvases for type 0, else the objects of the actor collection of that type.
unsigned CountViewportActorsOfType(ViewportActorType type);

// ---- removal helpers -------------------------------------------------------------------------
// The object a removal payload names (a stage object, a canvas, any object pointer).
VXObject* RemovedObjectOf(const RemovalPayload& payload);
// Takes a stage object that is being destroyed out of the scene root's lists and out of every
// parent, child and observed list, without records.
void ForgetRemovedActor(ViewportActor* actor);

// ---- folder lists ----------------------------------------------------------------------------
// The project's folders of stage objects (kind 24) and of canvases (kind 47), in list order.
std::vector<VXObjectCollection*>& ObjectCollectionList();
std::vector<VXObjectCollection*>& CanvasCollectionList();
