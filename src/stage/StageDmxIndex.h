// The DMX index of canvases, stage objects and assets: collection x 256 + index in the
// collection (-1: not assigned), the lookups over the scene root's lists, the setter, the
// search for a free index and the inspector field through which users assign one. Indexes
// need not be unique; lookups answer the first holder in list order. Main thread.
#pragma once

#include <cstdint>
#include <functional>

class SceneRoot;
class VXObject;

constexpr int32_t DmxIndexNotAssigned = -1;

// Object kinds of the lookups (pin data-type numbers).
enum DmxObjectKind_ : int32_t
{
    DmxObjectKind_StageObject = 16,  // canvases, then the other stage objects
    DmxObjectKind_Canvas = 17,
    DmxObjectKind_Device = 18,
    DmxObjectKind_Asset = 19,  // dispersed, then repository assets; narrowed by the asset kind
    DmxObjectKind_Mapping = 89,  // as 16
};

// Device nodes (kind 18) keep their index in a class of the devices library, which reads and
// sets it for the stage; empty: devices hold no index.
struct StageDmxDeviceLinks
{
    std::function<bool(VXObject* object, int32_t& index)> indexOf;  // false: not a device
    std::function<void(VXObject* object, int32_t index)> setIndex;
};
StageDmxDeviceLinks& GetStageDmxDeviceLinks();

// The first object of the kind's lists holding the index; null for other kinds and for an index
// below 0 (none is assigned).
VXObject* FindByDmxIndex(const SceneRoot& root, int32_t index, int32_t objectKind, int32_t assetKind);
// Sets the DMX index of a canvas, stage object or asset as a recorded edit; any other object
// is left as it is. Always true.
bool SetObjectDmxIndex(int32_t index, VXObject* object);
// Counts index up from its value (from 0 when it is below) until no object of the kind holds it
// (kinds 18, 19, 89); other kinds leave it as it was. With no free index up to 65535 it becomes -1.
void FindFreeDmxIndex(const SceneRoot& root, int32_t& index, int32_t objectKind, int32_t assetKind);
// The object's index; -1 for objects without one.
int32_t DmxIndexOf(VXObject* object);

// The "Collection" and "Index" drop-downs of inspectors, with the taken-index warning.
void DrawDmxIndexField(VXObject* object, int32_t objectKind, int32_t assetKind);

// The index manager window of the timelines finds, sets and lists indexed objects through the
// stage; bound with the stage's registration.
void BindStageIndexSlots();
void UnbindStageIndexSlots();
