// A variable list: the ordered groups of one owner (a layer, a projector or stage object, a
// content area, or nothing for the global list). It gives its variables their scope, numbers
// their DMX input channels, keeps a layer's built-in variables bound to the layer's fields,
// removes, reorders and moves variables and groups, and reads and writes its groups.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "variables/VVariableSubList.h"

#include "core/util/UniqueId.h"

#include <functional>
#include <string>
#include <vector>

class LayerVariableOwner;
class VDragDropItem;
class VLayerWindow;

// The fixed id of the global list's default group "Custom".
inline constexpr uint32_t kGlobalCustomGroupId = 1000000003u;

struct VariableListOwner
{
    LayerVariableOwner* layer = nullptr;
    VXObject* object = nullptr;  // projector or stage object
    VXObject* area = nullptr;    // content area
};

struct VariablesWindowState
{
    bool scrollToResults = false;
    int32_t first = -1;
    int32_t second = -1;
    bool focus = false;
    int32_t focusIndex = 0;
    bool refresh = false;
};

class VVariableList : public VXObject
{
public:
    // The owner is a layer, a projector or stage object, a content area, or nothing (the
    // global list); with addDefaultGroup a layer's or object's list gets a first group "Custom".
    VVariableList(uint32_t id, VariableListOwner owner, bool addDefaultGroup);
    // Removes every group through the object model.
    ~VVariableList() override;

    // "Variables": one object per group.
    void WriteJson(JsonWriter& writer) override;
    // The same, limited to exposed variables of exposable types when exposedOnly.
    void WriteJson(JsonWriter& writer, bool exposedOnly);
    // The array of groups alone, as the two writers above put it after "Variables".
    void WriteGroups(JsonWriter& writer, bool exposedOnly);
    void OnPropertyChanged(int propertyId) override;
    // Replaces every group with the stored ones (an array or an object of groups).
    void ReadJson(const JsonValue& groups);

    // ---- built-in variables of a layer ---------------------------------------------------
    void CreateLayerBuiltIns();
    void ApplyBuiltInSettings(bool reset);
    void SyncLayerVariables(bool toLayer);
    void SetLayerNameText(const std::string& text);

    // ---- numbering and stepping ------------------------------------------------------------
    // DMX channels from address on, for every included variable in order.
    void AssignDmxOffsets(int32_t& address);
    // Every group's private reference, then every variable: OnFrameStart, curves, Update,
    // the layer-connection step. fullStep false: OnFrameStart only.
    void StepVariables(bool fullStep);
    // Resolves the node reference of every group read from "Private".
    void ResolvePrivateReferences();
    // Binds the stored object references still waiting for their objects, or lets them go:
    // run once a load has read every section, so that none waits beyond it.
    void SettlePendingReferences();

    // ---- edits -------------------------------------------------------------------------------
    // objectKind: the kind filter of a VX Object variable (-1 keeps every kind).
    VVariable* AddVariableOfType(VVariableSubList* group, int32_t dataType, int32_t objectKind = -1);
    VVariableSubList* CreateSubList(const std::string& name);
    void CreateDefaultGlobalGroup();
    void ClearSelectionExcept(VVariable* keep);
    void RemoveItem(const RemovalPayload& removed);
    void RemoveVariables(const std::vector<VVariable*>& variables);
    void DeleteGroup(VVariableSubList* group, bool alsoGroup);
    bool UsesAsset(VXObject* asset) const;
    bool MoveVariableBefore(VVariable* moved, VVariable* target);
    bool MoveGroupBefore(VVariableSubList* moved, VVariableSubList* target);
    bool MoveVariableToGroup(VVariable* variable, VVariableSubList* group);
    // Moves a whole group (of this or another list) to the end of the target list; into a
    // layer's list the node programs outside that layer forget its variables. One undo step. A
    // group that a node made moves only into the list of its node's window.
    bool MoveGroupToList(VVariableSubList* group, VVariableList* target);
    void ApplySearchFilter();
    bool RemoveSubListFromJson(const JsonValue& json);
    void DrawAddVariableMenu(VVariableSubList* group);
    // Tells the program the variable or group goes; the list removes it unless a holder
    // already did (a layer's or projector's window removes it with its reference nodes).
    void AnnounceRemoval(VXObject* object);

    // ---- the variables table ---------------------------------------------------------------
    // The list as an editable table in the current window: search box, one header row per
    // group and one row per variable. The node window (optional) is the one the table's node
    // actions reach; hidePrivate leaves out private groups.
    void DrawWindow(VLayerWindow* window, bool hidePrivate);

    // ---- lookups -------------------------------------------------------------------------------
    const std::vector<VVariableSubList*>& GroupList() const { return Groups.Items(); }
    VVariableSubList* FindGroup(const std::string& label) const;
    // The first variable of that name in any group; null when none.
    VVariable* FindVariable(const std::string& name) const;
    size_t VariableCount() const;
    LayerVariableOwner* OwnerLayer() const { return owner.layer; }
    VXObject* OwnerObject() const { return owner.object; }
    VXObject* OwnerArea() const { return owner.area; }
    bool IsGlobal() const { return !owner.layer && !owner.object && !owner.area; }

    // ---- fields, in declaration order ----------------------------------------------------
    char key[kUniqueIdLength + 1] = {};
    VariableListOwner owner;
    VXObjectCollectionProperty<VVariableSubList> Groups;  // 220
    VariablesWindowState windowState;
    std::string searchText;
    // Stored groups this program could not read, written back as they came so that a save
    // loses nothing.
    std::vector<std::pair<size_t, std::string>> keptGroupsJson;

    // ---- the table's state (not stored) -----------------------------------------------------
    int32_t rowIndex = 0;
    int32_t selectionAnchor = 0;
    int32_t selectionCursor = 0;
    bool applyRangeSelection = false;
    bool holdRangeSelection = false;
    // The table (of the hosts that draw this list) whose rows the range counts: only it
    // applies the range, since another may hide other rows.
    uint32_t rangeTable = 0;
    // A search just ended with a change: the value widget of the last selected row shown takes
    // the keyboard.
    bool focusSelectedValue = false;
    VVariableSubList* pendingGroupMoveSource = nullptr;
    VVariableSubList* pendingGroupMoveTarget = nullptr;
    // The name typed into the global panel's "Add group" popup; "Custom" again after each add.
    char newGroupName[32] = "Custom";

private:
    void AppendDefaultGroup();
    void NotifyObjectRemovedOrLocal(VXObject* object) { AnnounceRemoval(object); }
    bool HoldsItem(VXObject* object) const;
};

// A variable just made in a layer whose curves do not pan with it: its fresh curves are keyed in
// the layer's seconds (its start to its end) instead of the layer's fractions.
void KeyFreshCurvesInLayerTime(VVariable& variable);

// The type of the add-variable entry whose shortcut key is held now (the first in menu order);
// 0 when none.
int32_t HeldAddVariableShortcut();
// A type the add-variable menus offer, whether or not its kind is built.
bool IsAddableVariableType(int32_t type);

// The global variables panel: the global list's table, then "Add group" with its popup, whose
// "Add" makes a group of the typed name in one undo step. The arguments go to the table.
void DrawGlobalVariableGroupMenu(void* context, bool hidePrivate);

// The layer-connection step of one variable, whose result it keeps in ConnectionState; the
// layer connections install it. Empty: -1.
using LayerConnectionStep = std::function<int32_t(VVariable& variable)>;
LayerConnectionStep& GetLayerConnectionStep();

// ---- the global list -------------------------------------------------------------------------
// Made once at start-up (id 1000000006 when free); replaced when the project is reset.
VVariableList* GetGlobalVariableList();
// "Global.Variables" comes in three forms: an object with "VXId" whose "Variables" holds the
// groups (current), an object that is itself the list (older), or the bare array of groups
// (older). Gives the value the global list reads its groups from.
const JsonValue& GlobalVariableGroupsValue(const JsonValue& section);
VVariableList* CreateGlobalVariableList();
void DestroyGlobalVariableList();
// "Global.Variables" in any of its three forms into the global list.
void ReadGlobalVariablesSection(const JsonValue& section);
// {"VXId", "VXType", "Variables"}; with exposedOnly only exposed variables of exposable types.
void WriteGlobalVariablesSection(JsonWriter& writer, bool exposedOnly);

// ---- node-window lists ---------------------------------------------------------------------
VVariableList* CreateVariableListFromJson(uint32_t requestedId, const JsonValue& setup, VariableListOwner owner);
VVariableList* CreateVariableListWithNewId(VariableListOwner owner);
