/*
 * Keeps the connections that copy the value of one layer variable into another, and applies,
 * edits, saves and draws them. One shared list holds them oldest first; ApplyLayerConnections asks
 * a lazily rebuilt index for those into a destination and lets the newest one that passes its
 * tests do the copy. Whatever changes a connection or the list must leave that index stale,
 * through the change callbacks or by an explicit Invalidate after a silent edit. Edits made by a
 * drop, by the window or by removing layers are recorded when an undo transaction is open, and ask
 * for a refresh through a hook. Loading resolves ids at once, so the layers and their variables
 * must exist before the connections are read.
 */
#include "variables/LayerConnections.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/GraphLinks.h"
#include "catalogue/DroppedItems.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include "ui/Buttons.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
// Set through SetLayerConnectionList and null until then, so each function that walks the list
// tests it first.
LayerConnectionList* gConnections = nullptr;

LayerState* LayerStateOf(VXObject* object) { return object ? dynamic_cast<LayerState*>(object) : nullptr; }

// Every variable of every running layer asks for its connections each frame, while only a
// few are destinations. The index keeps, per destination, its connections newest first, in
// an open-addressing table that answers a miss in about one probe; it is rebuilt only when
// the list or a connection changed, so a frame costs the connections' copies, not the
// variables times the connections.
class ConnectionIndex
{
public:
    // Only counts up; the work waits for the next Find. A hundred edits between two frames
    // therefore cost a single rebuild.
    void Invalidate() { ++version; }
    // A connection with its layer ends as layer states, found once per rebuild (the ends
    // change only through the connection's properties, which make the index stale).
    struct Entry
    {
        // A raw pointer: the connection's destructor makes the index stale, so the next Find
        // rebuilds before it could hand out a deleted one.
        VXLayerConnection* connection;
        LayerState* srcLayer;   // null when the end is empty
        LayerState* dstLayer;
        // Tells an empty end from an end whose object is no LayerState. Both have a null srcLayer,
        // but ApplyLayerConnections lets the first pass and skips the connection for the second.
        bool srcLayerSet;
        bool dstLayerSet;
    };
    // The connections into the variable, newest first; empty when none.
    std::pair<const Entry*, size_t> Find(VVariable* destination)
    {
        // The returned range points into flat, so it holds only until a Find that follows an
        // Invalidate. Callers use it at once and don't keep it.
        if (builtVersion != version) Rebuild();
        const size_t h = Hash(destination);
        // Most variables are no destination: a small bit filter that stays in the first-level
        // cache answers them without touching the table.
        if ((filter[(h >> 7) & kFilterMask] & (uint64_t{1} << (h & 63))) == 0) return {nullptr, 0};
        size_t i = h & mask;
        for (;;)
        {
            const Slot& slot = slots[i];
            // An empty slot ends the probe. One can always be reached, because Rebuild makes at
            // least four slots for each listed connection.
            if (!slot.key) return {nullptr, 0};
            if (slot.key == destination) return {flat.data() + slot.start, slot.count};
            i = (i + 1) & mask;
        }
    }

private:
    struct Slot
    {
        // Null marks a free slot, so null can't be looked up as a destination;
        // ApplyLayerConnections returns before asking for it.
        VVariable* key = nullptr;
        uint32_t start = 0;
        uint32_t count = 0;
    };
    // Objects are aligned, so the lowest address bits hardly differ. The shifts and the
    // multiplication spread the higher bits down to the low ones, which are what the filter and
    // the table mask use.
    static size_t Hash(const void* p)
    {
        uint64_t x = reinterpret_cast<uintptr_t>(p);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
    void Rebuild()
    {
        builtVersion = version;
        slots.clear();
        flat.clear();
        filter.fill(0);
        // Without a list the table has no slots at all. The filter, just zeroed, then makes Find
        // return before it would index into them.
        if (!gConnections) return;
        const std::vector<VXLayerConnection*>& items = gConnections->Items();
        // Newest first, grouped by destination (stable: the newest stays first in a group).
        std::vector<VXLayerConnection*> order;
        order.reserve(items.size());
        // New connections are appended, so walking backwards gives the newest first. Empty entries
        // and connections without a destination variable are left out, since no Find could ask for
        // them.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (*it && (*it)->dstVariable.Value()) order.push_back(*it);
        // std::less gives a total order over unrelated pointers, which the built-in < does not
        // promise. The order itself means nothing; it only brings equal destinations together.
        std::stable_sort(order.begin(), order.end(), [](VXLayerConnection* a, VXLayerConnection* b) {
            return std::less<VVariable*>()(a->dstVariable.Value(), b->dstVariable.Value());
        });
        flat.reserve(order.size());
        for (VXLayerConnection* c : order)
        {
            VXObject* src = c->srcLayer.Value();
            VXObject* dst = c->dstLayer.Value();
            flat.push_back(Entry{c, LayerStateOf(src), LayerStateOf(dst), src != nullptr, dst != nullptr});
        }
        // The capacity stays a power of two, so that `h & mask` can replace a division, and the
        // table is at most a quarter full. With 5 connections 16 is less than 20, so it grows to
        // 32 and mask is 31.
        size_t capacity = 16;
        while (capacity < order.size() * 4) capacity <<= 1;
        slots.assign(capacity, Slot{});
        mask = capacity - 1;
        // Each pass takes one group of equal destinations and stores where it lies in flat. With
        // two connections into A and one into B, and A sorted first, A gets start 0 and count 2, B
        // gets start 2 and count 1.
        for (size_t k = 0; k < flat.size();)
        {
            VVariable* key = flat[k].connection->dstVariable.Value();
            size_t end = k;
            while (end < flat.size() && flat[end].connection->dstVariable.Value() == key) ++end;
            const size_t h = Hash(key);
            // Must pick the same word and bit as Find does, or a real destination would be
            // reported as a miss. For h = 0x1285 the word is 0x1285 >> 7 = 37 and the bit is
            // 0x1285 & 63 = 5.
            filter[(h >> 7) & kFilterMask] |= uint64_t{1} << (h & 63);
            size_t i = h & mask;
            while (slots[i].key) i = (i + 1) & mask;
            slots[i] = Slot{key, static_cast<uint32_t>(k), static_cast<uint32_t>(end - k)};
            k = end;
        }
    }

    // 512 words of 64 bits take 4 KiB. The count must stay a power of two because kFilterMask is
    // derived from it. Two destinations may share a bit; that costs a probe in the table, never a
    // wrong answer.
    static constexpr size_t kFilterWords = 512;  // 32,768 bits
    static constexpr size_t kFilterMask = kFilterWords - 1;
    std::array<uint64_t, kFilterWords> filter{};
    // Starts one ahead of builtVersion, so that the first Find builds the table.
    uint64_t version = 1;
    uint64_t builtVersion = 0;
    std::vector<Slot> slots;
    std::vector<Entry> flat;
    size_t mask = 0;
};

ConnectionIndex gIndex;
ConnectionIndex& Index() { return gIndex; }

// The change callback of every connection property and of the list: the standard record,
// and the index is stale from now on.
void RecordConnectionChange(VXCallbackPropertyBase& property, void* change, int flags)
{
    Index().Invalidate();
    RecordPropertyChange(property, change, flags);
}

// Null for a null variable, for one that is in no list, and for one whose list belongs to no
// layer. The callers treat these three cases alike.
LayerVariableOwner* OwnerOf(VVariable* variable)
{
    VVariableList* list = variable ? variable->List() : nullptr;
    return list ? list->OwnerLayer() : nullptr;
}


// Asks the layer that owns the variable now, not the layer stored in the connection's end; the two
// can differ.
bool OwnerLayerActive(VVariable* variable)
{
    LayerState* layer = LayerOfVariable(variable);
    return layer && layer->IsActive();
}

// The hook may be unset, and then nothing is asked for. Functions that change several connections
// call this once after their loop, not per connection.
void RequestRefresh()
{
    if (const auto& refresh = GetLayerConnectionHooks().requestSceneLinkRefresh) refresh();
}

// A template because the layer and timeline ends and the variable ends are different property
// classes. Only the object's id is written, which ReadJson hands to the same property's Lookup.
template <class P>
void WriteRef(JsonWriter& w, const char* key, P& property)
{
    w.Key(key);
    w.Uint(property.IdOf(property.Value()));
}

// Walks the live vectors, so the visitor must not add or remove groups or variables of this list.
// ConnectDroppedVariable creates its new variable only after its walk has ended for that reason.
template <class F>
void ForEachVariable(VVariableList* list, F&& visit)
{
    if (!list) return;
    for (VVariableSubList* group : list->Groups.Items())
    {
        if (!group) continue;
        for (VVariable* variable : group->Vars.Items())
            if (variable) visit(group, variable);
    }
}
}  // namespace

// ---- references of one kind ----------------------------------------------------------------

VXObject* VXKindRefProperty::Lookup(uint32_t id) const
{
    // An id that now belongs to an object of another kind counts as not found, so a timeline end
    // can't come to hold a layer through its id.
    VXObject* object = FindObjectById(id);
    return object && object->VXType == Kind ? object : nullptr;
}

VVariable* VXLayerVariableRefProperty::Lookup(uint32_t id)
{
    // A variable outside a layer's list is refused too. Its list must thus already be attached to
    // the layer when the id is looked up.
    auto* variable = dynamic_cast<VVariable*>(FindObjectById(id));
    return variable && OwnerOf(variable) ? variable : nullptr;
}

// ---- the connection object -------------------------------------------------------------------

VXLayerConnection::VXLayerConnection(uint32_t id)
    : VXObject(id, VXType_LayerConnection),
      srcTimeline(this, kConnectionSrcTimelineId, VXType_Timeline, &RecordConnectionChange),
      srcLayer(this, kConnectionSrcLayerId, VXType_Layer, &RecordConnectionChange),
      srcVariable(this, kConnectionSrcVariableId, nullptr, &RecordConnectionChange),
      dstTimeline(this, kConnectionDstTimelineId, VXType_Timeline, &RecordConnectionChange),
      dstLayer(this, kConnectionDstLayerId, VXType_Layer, &RecordConnectionChange),
      dstVariable(this, kConnectionDstVariableId, nullptr, &RecordConnectionChange),
      Enabled(this, kConnectionEnabledId, false, &RecordConnectionChange)
{
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &srcTimeline, &srcLayer, &srcVariable, &dstTimeline, &dstLayer, &dstVariable, &Enabled})
        AddProperty(p);
}

// The index keeps raw pointers to connections, so it must not outlive this one unnoticed,
// whichever way the object is deleted.
VXLayerConnection::~VXLayerConnection() { Index().Invalidate(); }

void VXLayerConnection::WriteJson(JsonWriter& w)
{
    // An end's chain is written up to its first empty link: a layer without its timeline, or
    // a variable without its layer, would not be found again where the editors look for it.
    if (srcTimeline.Value())
    {
        WriteRef(w, "srcTimeline", srcTimeline);
        if (srcLayer.Value())
        {
            WriteRef(w, "srcLayer", srcLayer);
            if (srcVariable.Value()) WriteRef(w, "srcVariable", srcVariable);
        }
    }
    if (dstTimeline.Value())
    {
        WriteRef(w, "dstTimeline", dstTimeline);
        if (dstLayer.Value())
        {
            WriteRef(w, "dstLayer", dstLayer);
            if (dstVariable.Value()) WriteRef(w, "dstVariable", dstVariable);
        }
    }
    w.Key("Enabled");
    w.Bool(Enabled.Value());
}

// The id is ignored: a change to whichever property can alter what is copied or which layers are
// linked.
void VXLayerConnection::OnPropertyChanged(int propertyId)
{
    (void)propertyId;
    Index().Invalidate();
    RequestRefresh();
}

// A key that is missing leaves its property as it was, while a key with a null reference or an
// unknown id empties it. Reading only {"Enabled": true} thus keeps all six references.
void VXLayerConnection::ReadJson(const JsonValue& json)
{
    // Marking the index stale before the values change is enough, as it is rebuilt only when the
    // next Find asks.
    Index().Invalidate();
    auto readId = [&](const char* key, uint32_t& id) {
        const JsonValue* member = FindJsonMember(key, json);
        if (!member) return false;
        // Non-negative numbers take this branch, so the signed one below sees just negative ones
        // and keeps their 32 bits: -1 becomes 4294967295. Text, fractions and numbers beyond 32
        // bits become the null reference.
        if (member->IsUint()) id = member->GetUint();
        else if (member->IsInt()) id = static_cast<uint32_t>(member->GetInt());
        else id = kNullObjectRef;
        return true;
    };
    // Each end through its own property's lookup, which takes only objects of its kind.
    auto readEnd = [&](const char* key, auto& property) {
        uint32_t id = 0;
        if (readId(key, id)) property.SetSilently(id == kNullObjectRef ? nullptr : property.Lookup(id));
    };
    readEnd("srcTimeline", srcTimeline);
    readEnd("srcLayer", srcLayer);
    readEnd("srcVariable", srcVariable);
    readEnd("dstTimeline", dstTimeline);
    readEnd("dstLayer", dstLayer);
    readEnd("dstVariable", dstVariable);
    if (const JsonValue* enabled = FindJsonMember("Enabled", json))
    {
        // A value that is not a bool counts as false, so a damaged entry loads switched off.
        Enabled.Store(enabled->IsBool() && enabled->GetBool());
        Enabled.Accept();
    }
}

// ---- the list ---------------------------------------------------------------------------------

LayerConnectionList* GetLayerConnectionList() { return gConnections; }
void SetLayerConnectionList(LayerConnectionList* list)
{
    // May be null, which turns the functions here off. The index is marked stale below because its
    // entries belong to the list set before.
    gConnections = list;
    InstallLayerConnectionCasts();
    Index().Invalidate();
    // Every edit of the list (inserts, erases, undo and redo) leaves the index stale.
    if (list && list->Callback)
    {
        // Copied by value into the wrapper. Were the callback read from the list at call time, the
        // wrapper would find itself there and call itself without end.
        PropertyCallback recorded = list->Callback;
        list->Callback = [recorded](VXCallbackPropertyBase& p, void* change, int flags) {
            Index().Invalidate();
            recorded(p, change, flags);
        };
    }
}

void InvalidateLayerConnectionIndex() { Index().Invalidate(); }

// Gives typed code the way from a general object to a connection and back; dynamic_cast yields
// null for an object of another class. Running it again only stores the same two functions.
void InstallLayerConnectionCasts()
{
    UpwardCast<VXLayerConnection>::fn = [](VXObject* o) { return dynamic_cast<VXLayerConnection*>(o); };
    UpwardCast<VXLayerConnection>::toObject = [](VXLayerConnection* c) { return static_cast<VXObject*>(c); };
}

// Built at the first call, so it can be filled in before or after the list is set. The hooks used
// here are tested before each call, as they may be empty.
LayerConnectionHooks& GetLayerConnectionHooks()
{
    static LayerConnectionHooks hooks;
    return hooks;
}

// The interface that answers whether the layer is active and which timeline it is on. For
// comparing with a connection's layer end use LayerObjectOfVariable, since the ends hold the
// object pointer.
LayerState* LayerOfVariable(VVariable* variable)
{
    LayerVariableOwner* owner = OwnerOf(variable);
    return owner ? owner->LayerStateOf() : nullptr;
}
VXObject* LayerObjectOfVariable(VVariable* variable)
{
    LayerVariableOwner* owner = OwnerOf(variable);
    return owner ? owner->LayerObject() : nullptr;
}

// Looks up the connections into the destination and goes through them from the newest.
// LayerConnection_None means that no connection passed the tests and nothing was copied; Copied
// and Refused both mean that one was chosen and tried.
int ApplyLayerConnections(VVariable* destination)
{
    if (!gConnections || !destination) return LayerConnection_None;
    auto [entries, count] = Index().Find(destination);
    if (count == 0) return LayerConnection_None;
    // The destination's own layer is the same for every connection into it: asked once.
    LayerState* destinationOwner = LayerOfVariable(destination);
    if (!destinationOwner) return LayerConnection_None;
    // Three states: -1 not asked, 0 inactive, 1 active. The answer is the same for each connection
    // in the loop, so the layer is asked at most once here.
    int destinationActive = -1;  // not asked yet
    // A failed test moves on to the next older connection, but a refused copy does not. If the
    // newest of three is disabled and the second passes but its copy is refused, the result is
    // Refused and the third is never tried.
    for (size_t k = 0; k < count; ++k)
    {
        const auto& e = entries[k];
        VXLayerConnection* c = e.connection;
        // A layer end that is set must be active; an end left empty holds nothing back.
        if (e.srcLayerSet && (!e.srcLayer || !e.srcLayer->IsActive())) continue;
        if (e.dstLayerSet && (!e.dstLayer || !e.dstLayer->IsActive())) continue;
        if (c->dstVariable.Value() != destination) continue;
        if (!c->Enabled.Value()) continue;
        VVariable* source = c->srcVariable.Value();
        if (!source) continue;
        // The layers that own the two variables must be active too (usually the ends just
        // asked, then not asked again).
        if (destinationActive < 0)
            destinationActive = (destinationOwner == e.dstLayer && e.dstLayerSet) || destinationOwner->IsActive();
        if (!destinationActive) continue;
        // Normally the owner is the layer end just found active, and it isn't asked again. When
        // the end is empty or names a different layer, the owner itself must be active.
        LayerState* sourceOwner = LayerOfVariable(source);
        if (!sourceOwner || (!(sourceOwner == e.srcLayer && e.srcLayerSet) && !sourceOwner->IsActive())) continue;
        // A type mismatch skips the connection instead of refusing it, so an older one with a
        // matching type still gets its turn.
        if (source->dataType != destination->dataType) continue;
        // The newest connection that passes decides, whatever the copy's outcome.
        return source->CopyValueTo(destination) ? LayerConnection_Copied : LayerConnection_Refused;
    }
    return LayerConnection_None;
}

// Makes one connection from the source to each user variable of the same type in the destination
// list and returns how many are new. With three matching variables, one of them connected already,
// it makes two and returns 2.
int ConnectVariableToLayer(VVariable* source, VVariableList* destinationList)
{
    if (!source || !destinationList || !gConnections) return 0;
    LayerVariableOwner* sourceOwner = OwnerOf(source);
    LayerVariableOwner* destinationOwner = destinationList->OwnerLayer();
    // Both ends need a layer, and it must not be the same one: a drop onto the source's own layer
    // connects nothing.
    if (!sourceOwner || !destinationOwner || sourceOwner == destinationOwner) return 0;
    LayerState* sourceLayer = sourceOwner->LayerStateOf();
    LayerState* destinationLayer = destinationOwner->LayerStateOf();

    UndoController* undo = GetUndoController();
    int made = 0;
    ForEachVariable(destinationList, [&](VVariableSubList* group, VVariable* variable) {
        if (variable->dataType != source->dataType) return;
        // The layer's own settings (name, times, fades, DMX address) are bound to built-in
        // variables; a dropped variable must never drive them.
        if (!variable->Removable || !group->Editable) return;
        // A disabled connection counts as existing as well, so dropping again neither adds a
        // second one nor switches the first back on.
        const bool exists = std::any_of(gConnections->Items().begin(), gConnections->Items().end(),
                                        [&](VXLayerConnection* c) {
                                            return c && c->srcVariable.Value() == source &&
                                                   c->dstVariable.Value() == variable;
                                        });
        if (exists) return;
        VXLayerConnection* c = CreateObjectWithNewId<VXLayerConnection>();
        // The ends are filled silently and before RecordObjectCreated, so that undo sees one
        // finished object and not seven separate property changes.
        c->srcTimeline.SetSilently(sourceLayer ? sourceLayer->TimelineObject() : nullptr);
        c->srcLayer.SetSilently(sourceOwner->LayerObject());
        c->srcVariable.SetSilently(source);
        c->dstTimeline.SetSilently(destinationLayer ? destinationLayer->TimelineObject() : nullptr);
        c->dstLayer.SetSilently(destinationOwner->LayerObject());
        c->dstVariable.SetSilently(variable);
        // The constructor leaves Enabled false, which is how a connection from the window's Add
        // button starts. One made by a drop works at once.
        c->Enabled.SetSilently(true);
        Index().Invalidate();
        // Recorded before the insert into the list: replayed in this order, the object exists
        // again by the time its list entry comes back.
        if (undo && undo->InTransaction()) undo->RecordObjectCreated(*c);
        gConnections->PushBack(c);
        ++made;
    });
    if (made > 0) RequestRefresh();
    return made;
}

namespace
{
// Below the layer's lowest node, so that a new chain covers nothing.
glm::vec2 BelowNodes(const VLayerWindow& layer)
{
    // The place used when the layer has no nodes; x stays 256 in either case.
    glm::vec2 at(256.0f, -384.0f);
    // Keeps the starting -384 out of the maximum. With a single node at y = -1000 the result is
    // -744; taking the maximum straight away would give -384.
    bool any = false;
    for (VLayerNode* node : layer.nodes)
        if (node)
        {
            // Larger y is lower on the canvas. Nodes at -100 and 300 give 156 and 556, so the new
            // chain goes to 556.
            const float y = node->Position.current.y + 256.0f;
            at.y = any ? std::max(at.y, y) : y;
            any = true;
        }
    return at;
}

// The first drag item the variable's own pin holds; null when it holds none.
VDragDropItem* HeldItemOf(VVariable* variable)
{
    std::vector<VDragDropItem*> held;
    if (VNodeInput* pin = variable ? variable->GetInput() : nullptr) pin->AppendHeldItems(held);
    return held.empty() ? nullptr : held.front();
}

// First tries the variables the layer has. If that makes nothing and the source is a Mapping or
// Viewport object, it creates a variable that holds the same item and tries once more. The result
// is the number of connections made, not of variables created.
int ConnectDroppedVariable(VVariable* source, VLayerWindow& destinationLayer)
{
    VVariableList* list = destinationLayer.variables;
    if (!source || !list) return 0;
    const int made = ConnectVariableToLayer(source, list);
    if (made > 0) return made;
    const int32_t type = source->dataType;
    if (type != VariableType_Mapping && type != VariableType_ViewportObject) return 0;
    // Only a drop onto another layer, whose user variables hold none of the type (those are
    // connected already, or the list made none for another reason).
    LayerVariableOwner* sourceOwner = OwnerOf(source);
    if (!sourceOwner || sourceOwner == list->OwnerLayer()) return 0;
    bool typed = false;
    // The same three conditions that ConnectVariableToLayer uses to accept a destination; they
    // have to change together, or a drop could create a variable next to one that was usable.
    ForEachVariable(list, [&](VVariableSubList* group, VVariable* variable) {
        if (variable->dataType == type && variable->Removable && group->Editable) typed = true;
    });
    VDragDropItem* held = HeldItemOf(source);
    // Without a held item there is nothing for the new variable to refer to, so the drop ends with
    // no connection.
    if (typed || !held) return 0;
    destinationLayer.CreateObjectReferenceVariable(BelowNodes(destinationLayer), held, type, true);
    return ConnectVariableToLayer(source, list);
}

// A canvas or stage object that no variable of the layer holds (none took it from the drop)
// gets a reference of its own: a Mapping for what can be mapped onto, else a Viewport object.
void ReferenceDroppedObject(VDragDropItem* item, VLayerWindow& layer)
{
    VVariableList* list = layer.variables;
    if (!list) return;
    bool held = false;
    // Built-in variables are searched too, unlike for connections: it is enough that some variable
    // of the layer holds the item already.
    ForEachVariable(list, [&](VVariableSubList*, VVariable* variable) {
        std::vector<VDragDropItem*> items;
        if (VNodeInput* pin = variable->GetInput()) pin->AppendHeldItems(items);
        if (std::find(items.begin(), items.end(), item) != items.end()) held = true;
    });
    if (held) return;
    int32_t type = VariableType_Mapping;
    // Kind 2 keeps the Mapping type without a question. For kind 3 the actor type decides: 3 stays
    // a Mapping, 2 becomes a Viewport object, and so does the -1 used when no query is installed.
    if (item->DragKind == 3)
    {
        const auto& actorType = GetDroppedItemQueries().actorType;
        const int32_t t = actorType ? actorType(item) : -1;
        if (t != 0 && t != 1 && t != 3 && t != 4 && t != 6 && t != 12) type = VariableType_ViewportObject;
    }
    layer.CreateObjectReferenceVariable(BelowNodes(layer), item, type, true);
}
} // namespace

// Returns the number of connections made. A canvas or stage object may get a new reference
// variable and still return 0, so 0 does not mean that the layer is unchanged.
int ConnectObjectToLayer(VDragDropItem* item, VLayerWindow& destinationLayer)
{
    if (!item) return 0;
    if (item->DragKind == 4) return ConnectDroppedVariable(dynamic_cast<VVariable*>(item), destinationLayer);
    if (item->DragKind == 2 || item->DragKind == 3) ReferenceDroppedObject(item, destinationLayer);
    return 0;
}

void LogLayerConnectionsCreated(int count, VVariable* source, const char* layerName)
{
    if (count <= 0) return;
    // A count of 3 gives "3 layer connections created", a count of 1 drops the s. The layer's name
    // comes first and the source's label second.
    LogMessage("Layer connection", LogLevel_Info, "%d layer connection%s created between \"%s\" and \"%s\"", count,
               count == 1 ? "" : "s", layerName ? layerName : "", source ? source->GetDragLabel().c_str() : "");
}

// Counts layers, not connections: one connection between two listed layers gives 2, and ten
// connections at a single listed layer give 1.
int CountLayersWithConnections(const std::vector<VXObject*>& layers)
{
    if (!gConnections) return 0;
    int count = 0;
    for (VXObject* layer : layers)
    {
        if (!layer) continue;
        const bool used = std::any_of(gConnections->Items().begin(), gConnections->Items().end(), [&](VXLayerConnection* c) {
            return c && (c->srcLayer.Value() == layer || c->dstLayer.Value() == layer);
        });
        if (used) ++count;
    }
    return count;
}

// Opens no transaction of its own. The caller must have one open if undo is to bring the
// connections back.
void RemoveLayerConnectionsOfLayers(const std::vector<VXObject*>& layers)
{
    if (!gConnections) return;
    UndoController* undo = GetUndoController();
    for (VXObject* layer : layers)
    {
        if (!layer) continue;
        // Searches from the start after each removal, because the erase moves the later entries
        // and ends the iterator's validity. A connection between two of the layers goes with the
        // first and is not found for the second.
        for (;;)
        {
            auto& items = gConnections->Items();
            auto it = std::find_if(items.begin(), items.end(), [&](VXLayerConnection* c) {
                return c && (c->srcLayer.Value() == layer || c->dstLayer.Value() == layer);
            });
            if (it == items.end()) break;
            VXLayerConnection* c = *it;
            // The order matters: out of the list first, then recorded while the object still
            // exists, then deleted. After RemoveObject the pointer must not be used.
            gConnections->Erase(static_cast<size_t>(it - items.begin()));
            if (undo && undo->InTransaction()) undo->RecordObjectRemoved(*c);
            RemoveObject(c);
        }
    }
    RequestRefresh();
}

// Empties the ends that refer to something about to go; the connections themselves stay in the
// list. It must run while the removed object still exists, as it reads its type, the group's
// variables and the variables' owners.
void ClearLayerConnectionReferences(const RemovalPayload& removed)
{
    if (!gConnections) return;
    VXObject* object = nullptr;
    VVariable* variable = nullptr;
    VVariableSubList* group = nullptr;
    // The payload's exact pointer type is tried first, then the hook for timelines and layers. A
    // pointer to the general object type is the last resort, and is then cast to find out whether
    // it is a variable or a group.
    if (const auto* v = std::any_cast<VVariable*>(&removed)) variable = *v;
    else if (const auto* g = std::any_cast<VVariableSubList*>(&removed)) group = *g;
    else if (const auto& timelineOrLayer = GetLayerConnectionHooks().removedTimelineOrLayer; timelineOrLayer)
        object = timelineOrLayer(removed);
    if (!object && !variable && !group)
        if (const auto* o = std::any_cast<VXObject*>(&removed); o && *o)
        {
            // Stays set beside variable or group, since the two type tests below need it for a
            // timeline or layer that came as a general object.
            object = *o;
            variable = dynamic_cast<VVariable*>(object);
            group = dynamic_cast<VVariableSubList*>(object);
        }
    if (!object && !variable && !group) return;
    const bool timelineRemoved = object && object->VXType == VXType_Timeline;
    const bool layerRemoved = object && object->VXType == VXType_Layer;
    auto inGroup = [&](VVariable* v) {
        if (!group || !v) return false;
        const auto& vars = group->Vars.Items();
        return std::find(vars.begin(), vars.end(), v) != vars.end();
    };
    // A variable that goes with the removed layer: the layer deletes its variables without
    // announcing each one.
    auto ofRemovedLayer = [&](VVariable* v) { return layerRemoved && v && LayerObjectOfVariable(v) == object; };
    // Each clearing is an ordinary recorded set, so that undo puts the end back.
    auto clearEnd = [&](VXKindRefProperty& timeline, VXKindRefProperty& layer, VXObjectRefProperty<VVariable>& var) {
        // What is emptied depends on the level removed. Losing the timeline clears all three
        // references, losing the layer keeps the timeline, and losing just the variable keeps
        // timeline and layer.
        if (timelineRemoved && timeline.Value() == object)
        {
            timeline.Set(nullptr);
            layer.Set(nullptr);
            var.Set(nullptr);
            return;
        }
        if (layerRemoved && layer.Value() == object)
        {
            layer.Set(nullptr);
            var.Set(nullptr);
            return;
        }
        VVariable* held = var.Value();
        // Reached also when the layer end names another layer or none, so a variable that belongs
        // to the removed layer is cleared even then.
        if (held && (held == variable || inGroup(held) || ofRemovedLayer(held))) var.Set(nullptr);
    };
    // Goes through a copy because each Set runs callbacks, and a list edited from one of them
    // would break a loop over the live vector.
    for (VXLayerConnection* c : std::vector<VXLayerConnection*>(gConnections->Items()))
    {
        if (!c) continue;
        clearEnd(c->srcTimeline, c->srcLayer, c->srcVariable);
        clearEnd(c->dstTimeline, c->dstLayer, c->dstVariable);
    }
}

// Call it after the variable has moved, since the new layer and timeline are read from its present
// owner. Source and destination ends are treated alike.
void FollowLayerVariableToItsLayer(VVariable* variable)
{
    LayerVariableOwner* owner = OwnerOf(variable);
    if (!gConnections || !owner) return;
    LayerState* layer = owner->LayerStateOf();
    VXObject* layerObject = owner->LayerObject();
    VXObject* timelineObject = layer ? layer->TimelineObject() : nullptr;
    bool moved = false;
    auto follow = [&](VXKindRefProperty& timeline, VXKindRefProperty& end, VXObjectRefProperty<VVariable>& var) {
        if (var.Value() != variable) return;
        // A recorded Set, so undoing the move can put the old ends back. The timeline becomes null
        // when the new owner has no layer state.
        timeline.Set(timelineObject);
        end.Set(layerObject);
        moved = true;
    };
    for (VXLayerConnection* c : std::vector<VXLayerConnection*>(gConnections->Items()))
    {
        if (!c) continue;
        follow(c->srcTimeline, c->srcLayer, c->srcVariable);
        follow(c->dstTimeline, c->dstLayer, c->dstVariable);
    }
    if (moved) RequestRefresh();
}

void RemoveAllLayerConnections()
{
    if (!gConnections) return;
    // The list is emptied before the first object is deleted, so nothing that runs during a
    // deletion finds a dead pointer in it. The explicit clear is needed because a moved-from
    // vector is not promised to be empty.
    std::vector<VXLayerConnection*> all = std::move(gConnections->Items());
    gConnections->Items().clear();
    Index().Invalidate();
    // An object no longer in the object list is skipped, so it is not removed a second time.
    for (VXLayerConnection* c : all)
        if (c && IsObjectListed(c)) RemoveObject(c);
}

// Appends to what the list holds and doesn't clear it first. Elements that are no objects or carry
// no id are skipped, and the rest still load.
void ReadLayerConnections(const JsonValue& array)
{
    if (!gConnections || !array.IsArray()) return;
    for (const JsonValue& element : array.GetArray())
    {
        if (!element.IsObject()) continue;
        VXLayerConnection* c = CreateObjectFromJson<VXLayerConnection>(element);
        if (!c) continue;  // neither "VXId" nor "ID"
        c->ReadJson(element);
        // Goes past PushBack and so past the list's change callback: loading leaves no undo
        // record, and the index has to be marked stale by hand.
        gConnections->Items().push_back(c);
        Index().Invalidate();
    }
}

// Writes in list order, oldest first. ReadLayerConnections appends in the same order, so the
// newest connection still wins after loading. Without a list the result is an empty array.
void WriteLayerConnections(JsonWriter& w)
{
    w.StartArray();
    if (gConnections)
        for (VXLayerConnection* c : gConnections->Items())
        {
            if (!c) continue;
            w.StartObject();
            WriteObjectIdentity(*c, w);
            c->WriteJson(w);
            w.EndObject();
        }
    w.EndArray();
}

// Restores the object under its old id, because other records refer to it by that id. A missing id
// or one in use returns false and creates nothing.
bool RecreateLayerConnectionFromRecord(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", data, id) || IsObjectIdTaken(id)) return false;
    // The list membership comes back through the list's own change record.
    VXLayerConnection* c = CreateObject<VXLayerConnection>(id);
    c->ReadJson(data);
    return true;
}

// The counterpart of RecreateLayerConnectionFromRecord. An id that finds no connection returns
// false and changes nothing.
bool RemoveLayerConnectionByRecord(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", data, id)) return false;
    auto* c = dynamic_cast<VXLayerConnection*>(FindObjectById(id));
    if (!c) return false;
    if (gConnections)
    {
        auto& items = gConnections->Items();
        // Erased straight from the vector, so that carrying out a record doesn't produce a new
        // list change. If the connection has left the list already, this does nothing.
        items.erase(std::remove(items.begin(), items.end(), c), items.end());
    }
    Index().Invalidate();
    RemoveObject(c);
    return true;
}

// One pair of source and destination layer for each enabled connection with both variables and
// both layers set. Pairs may repeat: two connections between the same layers give the same pair
// twice.
std::vector<std::pair<VXObject*, VXObject*>> LayerConnectionLinks()
{
    std::vector<std::pair<VXObject*, VXObject*>> links;
    if (!gConnections) return links;
    for (VXLayerConnection* c : gConnections->Items())
        if (c && c->Enabled.Value() && c->srcVariable.Value() && c->dstVariable.Value() && c->srcLayer.Value() &&
            c->dstLayer.Value())
            links.emplace_back(c->srcLayer.Value(), c->dstLayer.Value());
    return links;
}

// The order of the tests decides the text: the switch first, then missing variables or inactive
// layers, then the outcome of the copy. The number is the palette index that the window passes to
// PaletteColorU32.
LayerConnectionStatus GetLayerConnectionStatus(const VXLayerConnection& c)
{
    if (!c.Enabled.Value()) return {"Disabled", 1};
    VVariable* src = c.srcVariable.Value();
    VVariable* dst = c.dstVariable.Value();
    if (!src || !dst || !OwnerLayerActive(src) || !OwnerLayerActive(dst))
        return {"Enabled, but source or destination layer is not active", 13};
    // The state belongs to the destination variable, not to this connection, so two enabled
    // connections into one variable show the same outcome.
    if (dst->ConnectionState == LayerConnection_Copied) return {"Enabled", 3};
    if (dst->ConnectionState == LayerConnection_Refused) return {"Active, but variables are not compatible", 14};
    return {"Disabled", 1};
}

// Holds the callbacks through which the combos list timelines and layers. While they are unset the
// combos offer just "None".
LayerConnectionBrowse& GetLayerConnectionBrowse()
{
    static LayerConnectionBrowse browse;
    return browse;
}

// ---- the "Layer connections" window --------------------------------------------------------

namespace
{
// An object without a name shows as "None" as well, the same as an empty end.
const char* NameOf(VXObject* object)
{
    const char* name = object ? object->GetName() : nullptr;
    return name && *name ? name : "None";
}

VVariableList* ListOfLayer(VXObject* layer)
{
    // A layer is the node window of its program, and the window holds the variable list.
    VLayerWindow* window = dynamic_cast<VLayerWindow*>(layer);
    return window ? window->variables : nullptr;
}

// One end's three combos; a change of timeline empties layer and variable, a change of layer
// empties the variable, each inside one undo step.
bool DrawEnd(const char* timelineId, const char* layerId, const char* variableId, VXKindRefProperty& timeline,
             VXKindRefProperty& layer, VXObjectRefProperty<VVariable>& variable)
{
    const LayerConnectionBrowse& browse = GetLayerConnectionBrowse();
    bool changed = false;
    // Opens a transaction only when none is running, and ends only the one it opened, so an
    // enclosing step isn't cut short. The Sets of one choice thus undo together.
    auto choose = [&](auto&& apply) {
        UndoController* undo = GetUndoController();
        const bool open = undo && !undo->InTransaction();
        if (open) undo->BeginTransaction("");
        apply();
        if (open) undo->EndTransaction(true);
        changed = true;
    };
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1.0f);
    if (BeginNameCombo(timelineId, NameOf(timeline.Value())))
    {
        if (ImGui::Selectable("None", !timeline.Value()))
            choose([&] {
                timeline.Set(nullptr);
                layer.Set(nullptr);
                variable.Set(nullptr);
            });
        if (browse.timelines)
            for (VXObject* t : browse.timelines())
            {
                // The timeline the end has already keeps its layer and variable: a click on the
                // marked entry (as one closes a combo) is no new choice.
                if (NameSelectable(NameOf(t), static_cast<int>(t->VXId()), t == timeline.Value()) && t != timeline.Value())
                    choose([&] {
                        timeline.Set(t);
                        layer.Set(nullptr);
                        variable.Set(nullptr);
                    });
            }
        ImGui::EndCombo();
    }
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1.0f);
    // Without a timeline there are no layers to offer, and without a layer no variables, so the
    // ends can only be filled from left to right.
    ImGui::BeginDisabled(!timeline.Value());
    if (BeginNameCombo(layerId, NameOf(layer.Value())))
    {
        if (ImGui::Selectable("None", !layer.Value()))
            choose([&] {
                layer.Set(nullptr);
                variable.Set(nullptr);
            });
        if (browse.layersOf && timeline.Value())
            for (VXObject* l : browse.layersOf(timeline.Value()))
            {
                if (NameSelectable(NameOf(l), static_cast<int>(l->VXId()), l == layer.Value()) && l != layer.Value())
                    choose([&] {
                        layer.Set(l);
                        variable.Set(nullptr);
                    });
            }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::BeginDisabled(!layer.Value());
    // Read after the two combos above: if one of them has just emptied the variable, this combo
    // shows "None" in the same frame.
    VVariable* current = variable.Value();
    if (BeginNameCombo(variableId, current ? current->NameText() : "None"))
    {
        if (ImGui::Selectable("None", !current))
        {
            variable.Set(nullptr);
            changed = true;
        }
        if (VVariableList* list = ListOfLayer(layer.Value()))
            for (VVariableSubList* group : list->Groups.Items())
            {
                if (!group) continue;
                ImGui::TextDisabled("%s", group->LabelText());
                ImGui::Indent();
                for (VVariable* v : group->Vars.Items())
                {
                    if (!v) continue;
                    if (NameSelectable(v->NameText(), static_cast<int>(v->VXId()), v == current))
                    {
                        // A single Set needs no transaction around it, unlike the choices that
                        // also empty the references below them.
                        variable.Set(v);
                        changed = true;
                    }
                }
                ImGui::Unindent();
            }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    return changed;
}
} // namespace

void DrawLayerConnectionsWindow()
{
    if (!gConnections) return;
    const ImGuiTableFlags stretch = ImGuiTableFlags_SizingStretchSame;
    // Holds just the two headings over the halves of the content table, which has eight columns:
    // three for each end and two for the buttons.
    if (ImGui::BeginTable("layerconnectionstable", 2, stretch))
    {
        ImGui::TableSetupColumn(" Source");
        ImGui::TableSetupColumn("Destination");
        ImGui::TableHeadersRow();
        ImGui::EndTable();
    }
    const float icon = ImGui::GetFrameHeight();
    // Deleting is put off until the rows are drawn, since the row still uses its connection after
    // the button is pressed.
    VXLayerConnection* marked = nullptr;
    bool changed = false;
    if (ImGui::BeginTable("layerconnectionstable.content", 8, stretch))
    {
        for (const char* name : {" Timeline", "Layer", "Variable", "Timeline", "Layer", "Variable"})
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, icon);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, icon);
        ImGui::TableHeadersRow();
        PushUiSpacing(8.0f);
        for (VXLayerConnection* c : std::vector<VXLayerConnection*>(gConnections->Items()))
        {
            if (!c) continue;
            // The rows use the same widget ids, so the pointer keeps them apart; otherwise a click
            // could land in another row. Source and destination share one row and therefore have
            // ids of their own.
            ImGui::PushID(c);
            ImGui::TableNextRow();
            changed |= DrawEnd("###srctml", "###srctly", "###srctvar", c->srcTimeline, c->srcLayer, c->srcVariable);
            changed |= DrawEnd("###dsttml", "###dsttly", "###dsttvar", c->dstTimeline, c->dstLayer, c->dstVariable);
            // Asked after both ends are drawn, so a choice made in this frame already shows in the
            // colour and the tooltip.
            const LayerConnectionStatus status = GetLayerConnectionStatus(*c);
            ImGui::TableNextColumn();
            ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(status.colour));
            if (ImGui::Button(c->Enabled.Value() ? "o##eye" : "-##eye", ImVec2(icon, icon)))
            {
                c->Enabled.Set(!c->Enabled.Value());
                changed = true;
            }
            ImGui::PopStyleColor();
            // Refers to the last item drawn, so it must follow the button before anything else is
            // added.
            if (ImGui::IsItemHovered()) DelayedTooltip("Layer connection", status.text, false);
            ImGui::TableNextColumn();
            ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(28));
            if (ImGui::Button("x##bin", ImVec2(icon, icon))) marked = c;
            ImGui::PopStyleColor();
            ImGui::PopID();
        }
        PopUiSpacing();
        ImGui::EndTable();
    }
    UndoController* undo = GetUndoController();
    if (marked)
    {
        const auto& items = gConnections->Items();
        // Looked up again because the loop ran over a copy, whose positions need not match the
        // list any more.
        auto it = std::find(items.begin(), items.end(), marked);
        if (it != items.end())
        {
            const bool open = undo && !undo->InTransaction();
            if (open) undo->BeginTransaction("");
            gConnections->Erase(static_cast<size_t>(it - items.begin()));
            // Recorded inside the transaction and before RemoveObject, while the object's values
            // can still be read.
            if (undo && undo->InTransaction()) undo->RecordObjectRemoved(*marked);
            if (open) undo->EndTransaction(true);
            RemoveObject(marked);
            changed = true;
        }
    }
    if (ImGui::Button("Add", ImVec2(-1.0f, 0.0f)))
    {
        const bool open = undo && !undo->InTransaction();
        if (open) undo->BeginTransaction("");
        // Starts disabled and without ends, to be filled in through its row. It goes to the end of
        // the list and so counts as the newest once it is in use.
        VXLayerConnection* c = CreateObjectWithNewId<VXLayerConnection>();
        if (undo && undo->InTransaction()) undo->RecordObjectCreated(*c);
        gConnections->PushBack(c);
        if (open) undo->EndTransaction(true);
        changed = true;
    }
    // One request for all the changes of the frame.
    if (changed) RequestRefresh();
}
