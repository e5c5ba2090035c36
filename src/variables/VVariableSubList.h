// A variable group: a named, ordered set of variables inside one variable list, and the one
// place where variables are made (by data type, from a dropped asset, from JSON).
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXItemCollection.h"
#include "variables/VVariable.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class JsonWriter;
// A kept element back into the writer (nothing when it no longer parses).
void WriteKeptJsonText(JsonWriter& writer, const std::string& text);

class VNode;
class VVariableList;

// The maker of one variable kind: (object id, group, seed default curves).
using VariableMaker = std::function<VVariable*(uint32_t id, VVariableSubList* group, bool createCurves)>;
// Kinds register their maker by data type; a type without a maker makes no variable.
void RegisterVariableMaker(int32_t dataType, VariableMaker maker);
bool HasVariableMaker(int32_t dataType);

inline constexpr size_t kGroupLabelMaxLength = 31;

class VVariableSubList : public VXObject, public VDragDropItem
{
public:
    VVariableSubList(uint32_t id, const std::string& name, VVariableList* list);
    // Removes every variable through the object model.
    ~VVariableSubList() override;

    void WriteJson(JsonWriter& writer) override;
    // With exposedOnly, only exposed variables of exposable types (the WebUI's export).
    void WriteJson(JsonWriter& writer, bool exposedOnly);
    void ReadJson(const JsonValue& json);
    std::string GetDragLabel() override { return Label.Text(); }

    // A variable of the type, made in this group but not appended; null for an unknown type.
    VVariable* CreateVariable(int32_t dataType);
    // An Asset variable limited to one asset kind, appended (the caller brackets the undo).
    VVariable* AddAssetVariable(int32_t assetKind);
    // "Float 0", "Float 1", ...: the smallest number not used by a variable of this group. For
    // a variable being made from stored JSON, its stored name, which the read sets right after:
    // a search there would be thrown away and make the read of a group grow with its square.
    std::string MakeUniqueName(const std::string& base) const;
    // The stored name of the variable being made from JSON in this group (null otherwise).
    void SetNameBeingRead(const std::string* name) { nameBeingRead = name; }
    // How many names of the group the default-name searches have looked at, over its life.
    size_t NamesSearched() const { return namesSearched; }

    VVariableList* List() const { return list; }
    const char* LabelText() const { return Label.Text(); }
    const std::vector<VVariable*>& Variables() const { return Vars.Items(); }
    // A variable of the group by name; null when none.
    VVariable* FindVariable(const std::string& name) const;

    // ---- fields, in declaration order ----------------------------------------------------
    // "Private" as read, by id or by 16-letter key: the relink after a load or a paste looks it
    // up; ownerNodeFound asks the list's next step to confirm ownerNodeId.
    bool ownerNodeStored = false;
    std::string ownerNodeKey;
    // Read inside a paste: the stored reference names the node the group was copied beside, and
    // only the paste's own map of ids may turn it into a node.
    bool ownerNodeReadInPaste = false;
    bool ownerNodeFound = false;
    uint32_t ownerNodeId = kNullObjectRef;

    // The relink: looks the stored owner up and, when it is a node, takes its id as OwnerNodeId
    // (without a change record); a reference that names no node is dropped for good.
    void RelinkOwnerNode();
    // The step's confirmation of ownerNodeId, once; inside a paste, the pasted node it names.
    void ResolveOwnerNode();
    VVariableList* list;
    bool Open = true;
    bool Editable = true;
    bool visibleInWindow = true;
    VXProperty<unsigned int> OwnerNodeId;       // 221, "Private"
    VXSizedStringProperty<32> Label;            // 71
    VXProperty<bool> IsPrivate;                 // 222, "_private"
    VXObjectCollectionProperty<VVariable> Vars; // 220
    // Stored variables this program could not read, written back as they came at the place
    // they were read at (the number of variables before them).
    std::vector<std::pair<size_t, std::string>> keptVarsJson;

private:
    void TakeOwnerNode(VNode& node);

    const std::string* nameBeingRead = nullptr;
    mutable size_t namesSearched = 0;
};

// Bounds of a stored list that protect the reader from hostile files: elements past them are
// kept as stored, not made.
inline constexpr size_t kMaxStoredGroups = 4096;
inline constexpr size_t kMaxStoredVariablesPerGroup = 65536;

// Writes items and kept stored elements merged by the kept elements' places.
template <class T, class WriteItem>
void WriteMergedWithKept(JsonWriter& w, const std::vector<T*>& items,
                         const std::vector<std::pair<size_t, std::string>>& kept, bool withKept, WriteItem&& write)
{
    size_t k = 0;
    for (size_t i = 0; i <= items.size(); ++i)
    {
        while (withKept && k < kept.size() && kept[k].first <= i) WriteKeptJsonText(w, kept[k++].second);
        if (i < items.size()) write(items[i]);
    }
    while (withKept && k < kept.size()) WriteKeptJsonText(w, kept[k++].second);
}

// Groups and variables made from stored JSON; null when the element makes none.
VVariable* CreateVariableFromJsonObject(uint32_t id, const JsonValue& json, VVariableSubList* group);
// The id rule of stored elements (fresh while pasting, pending in a fresh-id scope, else the
// stored reference), then CreateVariableFromJsonObject.
VVariable* CreateVariableFromJson(const JsonValue& json, VVariableSubList* group);
VVariableSubList* CreateSubListFromJson(uint32_t id, const JsonValue& json, VVariableList* list);
VVariableSubList* CreateSubListFromJsonRef(const JsonValue& json, VVariableList* list);
