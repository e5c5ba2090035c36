// Layer connections: one variable of a layer follows a variable of another layer. Every frame,
// while a connection is enabled and both layers are active, the destination variable takes a
// copy of the source's value. The connections live in one list of the scene root, in order of
// creation; the newest one into a variable wins.
#pragma once

#include "core/object/UpwardClasses.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/util/ObjectHousekeeping.h"

#include <functional>
#include <vector>

class LayerState;
class VLayerWindow;
class VVariable;
class VVariableList;
class VVariableSubList;

// A reference to an object of one kind (a timeline, a layer): read back from records and from
// files only when the object found is of that kind.
class VXKindRefProperty : public VXObjectRefProperty<VXObject>
{
public:
    VXKindRefProperty(VXObject* owner, uint32_t id, int32_t kind, PropertyCallback callback)
        : VXObjectRefProperty<VXObject>(owner, id, nullptr, std::move(callback)), Kind(kind)
    {
    }
    // The object with the id when it is of the kind, else null.
    VXObject* Lookup(uint32_t id) const;

    const int32_t Kind;

protected:
    VXObject* Resolve(uint32_t id) const override { return Lookup(id); }
};

// A reference to a variable of a layer's list, the only variables a connection copies between.
// One of the global list, an object or a content area would never be applied, and goes with its
// object without a word to the connections: files and records naming one leave the end empty.
class VXLayerVariableRefProperty : public VXObjectRefProperty<VVariable>
{
public:
    using VXObjectRefProperty<VVariable>::VXObjectRefProperty;
    // The variable with the id when it lies in a layer's list, else null.
    static VVariable* Lookup(uint32_t id);

protected:
    VVariable* Resolve(uint32_t id) const override { return Lookup(id); }
};

inline constexpr uint32_t kConnectionSrcTimelineId = 220;
inline constexpr uint32_t kConnectionSrcLayerId = 221;
inline constexpr uint32_t kConnectionSrcVariableId = 222;
inline constexpr uint32_t kConnectionDstTimelineId = 223;
inline constexpr uint32_t kConnectionDstLayerId = 224;
inline constexpr uint32_t kConnectionDstVariableId = 225;
inline constexpr uint32_t kConnectionEnabledId = 226;

// Results of ApplyLayerConnections, kept in the destination's ConnectionState.
enum LayerConnectionResult : int32_t
{
    LayerConnection_None = -1,     // no connection applied
    LayerConnection_Copied = 0,
    LayerConnection_Refused = 2,   // the winning source refused the copy
};

class VXLayerConnection : public VXObject
{
public:
    explicit VXLayerConnection(uint32_t id);
    ~VXLayerConnection() override;

    // The reference keys of the set ends (each end's chain stops at its first empty link),
    // then "Enabled".
    void WriteJson(JsonWriter& writer) override;
    // Undo, redo or a peer changed a property: the scene links are rebuilt two frames later.
    void OnPropertyChanged(int propertyId) override;
    // Each key present is looked up with a class check (a variable must be a layer's) and
    // stored silently.
    void ReadJson(const JsonValue& json);

    VXKindRefProperty srcTimeline;                  // 220
    VXKindRefProperty srcLayer;                     // 221
    VXLayerVariableRefProperty srcVariable;         // 222
    VXKindRefProperty dstTimeline;                  // 223
    VXKindRefProperty dstLayer;                     // 224
    VXLayerVariableRefProperty dstVariable;         // 225
    VXProperty<bool> Enabled;                       // 226
};

using LayerConnectionList = VXObjectCollectionProperty<VXLayerConnection>;

// The scene root's list; null until a scene root is set (and in tests that make none).
LayerConnectionList* GetLayerConnectionList();
void SetLayerConnectionList(LayerConnectionList* list);
// Code that edits the list's items directly (not through its edits) calls this.
void InvalidateLayerConnectionIndex();
// Gives the object model's containers the class test of connections (start-up, once).
void InstallLayerConnectionCasts();

// What the connections need of the timeline manager, which is not part of the program yet.
struct LayerConnectionHooks
{
    // Rebuild the scene links (run-on machines of connected layers) two frames from now.
    std::function<void()> requestSceneLinkRefresh;
    // The timeline or layer a removal payload announces, as a connection's end holds it (a
    // removed timeline comes as a VXTimeline*, a removed layer as a VLayer*, classes of the
    // timelines); null for any other payload.
    std::function<VXObject*(const RemovalPayload&)> removedTimelineOrLayer;
};
LayerConnectionHooks& GetLayerConnectionHooks();

// The layer that owns the variable's list, and the layer's object; null for variables of the
// global list, of objects and of content areas.
LayerState* LayerOfVariable(VVariable* variable);
VXObject* LayerObjectOfVariable(VVariable* variable);

// The per-frame step of one variable: the newest applicable connection into it copies its
// source's value. Returns a LayerConnectionResult for the variable's ConnectionState.
int ApplyLayerConnections(VVariable* destination);
// Connects the variable to every user variable of its data type on the destination layer that
// it does not feed yet; built-in variables (not removable, or in groups that are not
// editable) are never connected. Returns the number of connections made.
int ConnectVariableToLayer(VVariable* source, VVariableList* destinationLayerList);
// What a drop on a layer in the timeline editor ties to the layer, after the layer's reference
// variables took what they accept (VXTimeline::AssignItemToLayers):
// - a variable: ConnectVariableToLayer with the layer's list. When nothing on the layer can
//   follow a Mapping or Viewport object variable, the layer first gets its own such variable,
//   holding what the dropped one holds now, and that one is connected;
// - a canvas or stage object that no variable of the layer holds: a Mapping variable for it
//   (a Viewport object variable for what cannot be mapped onto).
// A variable made here comes with its reference node, wired into a new Render texture (a
// Mapping) or a bypassed Set object transform (a Viewport object). Returns the number of
// connections made.
int ConnectObjectToLayer(VDragDropItem* item, VLayerWindow& destinationLayer);
// The log line of a drop that made connections (nothing for 0): the layer, then the variable.
void LogLayerConnectionsCreated(int count, VVariable* source, const char* layerName);
// How many of the layers are an end of at least one connection.
int CountLayersWithConnections(const std::vector<VXObject*>& layers);
// Removes every connection that has one of the layers at an end (recorded for undo when a
// transaction is open).
void RemoveLayerConnectionsOfLayers(const std::vector<VXObject*>& layers);
// The removal broadcast's slot: the ends that name the removed timeline, layer, variable or a
// variable of the removed group are emptied, and so is every variable end that names one of a
// removed layer's variables (they go with the layer unannounced); the connections stay. Each
// clearing is recorded, so that undoing the removal puts the end back.
void ClearLayerConnectionReferences(const RemovalPayload& removed);
// A variable moved into another layer's list: the ends that name it take that layer and its
// timeline (recorded sets, in the move's undo step), so that each end stays one chain.
void FollowLayerVariableToItsLayer(VVariable* variable);
// Closing the project: every connection is removed, without change records.
void RemoveAllLayerConnections();
// Reads the project's "LayerConnections" array and appends the connections in file order.
void ReadLayerConnections(const JsonValue& array);
// Writes the array: one framed element per connection, in list order.
void WriteLayerConnections(JsonWriter& writer);
// Undo and redo of a connection's creation or removal (object kind 33).
bool RecreateLayerConnectionFromRecord(const JsonValue& data);
bool RemoveLayerConnectionByRecord(const JsonValue& data);
// The enabled, complete connections as (source layer, destination layer), for handing the
// destination's run-on machines to the source.
std::vector<std::pair<VXObject*, VXObject*>> LayerConnectionLinks();

// The status of a connection's row: the text and its palette colour.
struct LayerConnectionStatus
{
    const char* text;
    int colour;
};
LayerConnectionStatus GetLayerConnectionStatus(const VXLayerConnection& connection);

// What the "Layer connections" window lists; the timeline manager fills it in.
struct LayerConnectionBrowse
{
    std::function<std::vector<VXObject*>()> timelines;
    std::function<std::vector<VXObject*>(VXObject* timeline)> layersOf;
};
LayerConnectionBrowse& GetLayerConnectionBrowse();
// The body of the "Layer connections" tool window (inside its begun window).
void DrawLayerConnectionsWindow();
