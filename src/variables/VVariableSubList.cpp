/*
 * Makes variable groups and the variables in them, reads both from stored JSON and writes them
 * back. New variables come from a table of makers keyed by data type, which both CreateVariable
 * and the JSON path reach through MakeVariable. Reading goes from the group's element to each
 * element of its "Vars"; an element that makes no variable is kept as text with its place, so that
 * a full write puts it back. The owning node is only noted during the read, since RelinkOwnerNode
 * has to look it up once the nodes exist, and ResolveOwnerNode confirms it later.
 */
#include "variables/VVariableSubList.h"

#include "variables/ObjectReferenceVariables.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "catalogue/LayerVariableOwner.h"
#include "graph/nodes/VNode.h"
#include "graph/pins/IntegerPins.h"
#include "variables/VVariableList.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"

#include <map>
#include <rapidjson/document.h>

// Gives null for an object of another class, so callers can use the cast as a type test.
VVariableSubList* ObjectCaster<VVariableSubList>::Cast(VXObject* o) { return dynamic_cast<VVariableSubList*>(o); }
VXObject* ObjectCaster<VVariableSubList>::ToObject(VVariableSubList* group) { return group; }

namespace
{
std::map<int32_t, VariableMaker>& Makers()
{
    // Built on the first call, so a maker can be registered while other source files are still
    // initialising their statics.
    static std::map<int32_t, VariableMaker> makers;
    return makers;
}

// The maker's id rule: the requested id when free, else the pending id; the requested id is
// kept and the creation traced either way.
VVariable* MakeVariable(int32_t type, uint32_t requestedId, VVariableSubList* group, bool createCurves)
{
    auto it = Makers().find(type);
    // An empty std::function throws when called, hence the test of the entry itself besides the
    // lookup.
    if (it == Makers().end() || !it->second || !IsVariableDataType(type)) return nullptr;
    const uint32_t id = IsObjectIdTaken(requestedId) ? kPendingObjectId : requestedId;
    VVariable* v = it->second(id, group, createCurves);
    if (!v) return nullptr;
    ListCreatedObject(v, requestedId);
    return v;
}

// At most the label's bytes, cut before a character that does not fit whole.
std::string CutLabel(const std::string& name) { return CutTextAtCharacter(name, kGroupLabelMaxLength); }

// Visits the values of an array or of an object in stored order. An object's member names are not
// passed on, and a value of any other kind has no elements.
template <class Fn>
void ForEachElement(const JsonValue& container, Fn&& fn)
{
    if (container.IsArray())
        for (const JsonValue& e : container.GetArray()) fn(e);
    else if (container.IsObject())
        for (auto it = container.MemberBegin(); it != container.MemberEnd(); ++it) fn(it->value);
}
} // namespace

void WriteKeptJsonText(JsonWriter& w, const std::string& text) { WriteKeptJson(w, text); }

void RegisterVariableMaker(int32_t dataType, VariableMaker maker)
{
    // An empty maker unregisters the type instead of being stored, which lets HasVariableMaker go
    // by the presence of the key alone.
    if (maker) Makers()[dataType] = std::move(maker);
    else Makers().erase(dataType);
}

bool HasVariableMaker(int32_t dataType) { return Makers().count(dataType) > 0; }

// ---- the group ---------------------------------------------------------------------------------

VVariableSubList::VVariableSubList(uint32_t id, const std::string& name, VVariableList* owningList)
    : VXObject(id, VXType_VariableSublist), VDragDropItem(11), list(owningList),
      OwnerNodeId(this, 221, 0u, RecordPropertyChange),
      Label(this, kVariableNamePropertyId, "empty", RecordPropertyChange),
      IsPrivate(this, 222, false, RecordPropertyChange),
      Vars(this, 220, RecordPropertyChange)
{
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{&Label, &Vars, &OwnerNodeId, &IsPrivate})
        AddProperty(p);
    // Replaces the "empty" the property was built with. The cut leaves at most 31 bytes for a
    // property of size 32.
    Label.SetText(CutLabel(name));
}

VVariableSubList::~VVariableSubList()
{
    // The loop runs over a copy and the group's own list is emptied first, so whatever a removal
    // does to Vars cannot disturb the iteration. Each variable is checked just before its turn,
    // and one that is no longer listed is not removed again.
    const std::vector<VVariable*> vars = Vars.Items();
    Vars.items.clear();
    for (VVariable* v : vars)
        if (IsObjectListed(v)) RemoveObject(v);
}

VVariable* VVariableSubList::CreateVariable(int32_t dataType)
{
    // Tested before an id is allocated, so an unknown type uses none up.
    if (!HasVariableMaker(dataType) || !IsVariableDataType(dataType)) return nullptr;
    const uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    // The variable is not in Vars yet, and default names are searched there. Two Vec2 variables
    // created before either is appended would both be called "Vec2 0".
    VVariable* v = MakeVariable(dataType, id, this, true);
    if (v) v->InitTypeCapabilities();
    return v;
}

VVariable* VVariableSubList::AddAssetVariable(int32_t assetKind)
{
    VVariable* v = CreateVariable(VariableType_Asset);
    if (!v) return nullptr;
    // The variable stands for the kind and accepts only it; its name is the kind's label.
    if (auto* asset = dynamic_cast<VAssetVariable*>(v)) asset->SetAssetKind(assetKind);
    // Has to follow SetAssetKind, because the type name is taken from the variable once its kind
    // is in place.
    v->Name.SetText(v->GetTypeName());
    KeyFreshCurvesInLayerTime(*v);
    // With undo active the creation is recorded before the append, and PushBack goes through the
    // property, which was built with RecordPropertyChange. Otherwise the pointer goes straight
    // into the vector, past that callback.
    if (UndoController* undo = GetUndoController(); undo && UndoSuppressDepth() == 0)
    {
        undo->RecordObjectCreated(*v);
        Vars.PushBack(v);
    }
    else
    {
        Vars.items.push_back(v);
    }
    return v;
}

std::string VVariableSubList::MakeUniqueName(const std::string& base) const
{
    if (nameBeingRead) return *nameBeingRead;
    // Index k tells whether number k is in use. With base "Float" and the names "Float", "Float 0"
    // and "Float 2", entries 0 and 2 are set and the result is "Float 1".
    std::vector<bool> used;
    namesSearched += Vars.Items().size();
    for (VVariable* v : Vars.Items())
    {
        const std::string name = v->Name.Text();
        if (name.compare(0, base.size(), base) != 0) continue;
        long number = 0;
        // The character after the base is skipped without being looked at, so "Float_7" takes
        // number 7 just as "Float 7" does. "Float7" is too short to hold a separator and a digit
        // and is passed over below.
        if (name.size() > base.size() + 1)
        {
            const std::string digits = name.substr(base.size() + 1);
            // At most nine digits are read, so the value fits even a 32-bit long and std::stol
            // cannot throw for range. Text after the digits is ignored: "Float 3b" counts as 3.
            size_t i = 0;
            while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && i < 9) ++i;
            if (i == 0) continue;
            number = std::stol(digits.substr(0, i));
        }
        else if (name.size() != base.size())
        {
            continue;
        }
        // A bare base name arrives here as number 0. The upper bound keeps a name such as "Float
        // 999999999" from growing the vector to that size; the result is the smallest free number,
        // so such large ones do not affect it in a group of ordinary size.
        if (number >= 0 && number < 1000000)
        {
            if (used.size() <= static_cast<size_t>(number)) used.resize(static_cast<size_t>(number) + 1, false);
            used[static_cast<size_t>(number)] = true;
        }
    }
    size_t n = 0;
    while (n < used.size() && used[n]) ++n;
    return base + " " + std::to_string(n);
}

// Names need not be unique; the first match in group order wins.
VVariable* VVariableSubList::FindVariable(const std::string& name) const
{
    for (VVariable* v : Vars.Items())
        if (name == v->Name.Text()) return v;
    return nullptr;
}

void VVariableSubList::WriteJson(JsonWriter& w) { WriteJson(w, false); }

// Writes members only, so the caller must have started the group's JSON object and must end it.
void VVariableSubList::WriteJson(JsonWriter& w, bool exposedOnly)
{
    w.Key("Open");
    w.Bool(Open);
    // The first owner that is set decides the key, and a group without a list counts as global.
    // ReadJson does not read these four keys back: the list handed to the constructor says where a
    // group belongs.
    if (list && list->owner.layer)
    {
        w.Key("Layer");
        VXObject* layer = list->owner.layer->LayerObject();
        w.Uint(layer ? layer->VXId() : kNullObjectRef);
    }
    else if (list && list->owner.object)
    {
        w.Key("Object");
        w.Uint(list->owner.object->VXId());
    }
    else if (list && list->owner.area)
    {
        w.Key("Area");
        w.Uint(list->owner.area->VXId());
    }
    else
    {
        w.Key("Globals");
        w.Bool(true);
    }
    // Zero stands for no owner, and the key is then left out. ReadJson takes a missing "Private"
    // as no stored reference. The "_private" flag below is a separate property.
    if (OwnerNodeId.Value() != 0)
    {
        w.Key("Private");
        w.Uint(OwnerNodeId.Value());
    }
    w.Key("_private");
    w.Bool(IsPrivate.Value());
    w.Member("Label", Label.Text());
    w.Key("Editable");
    w.Bool(Editable);
    w.Key("Vars");
    w.StartArray();
    // The exposed form is read by browsers, which know no enumerations: while it is written,
    // an Integer variable shown as a built-in choice writes that choice as its labels.
    struct ExposedForm
    {
        explicit ExposedForm(bool exposed) : on(exposed)
        {
            // A depth rather than a flag, so one exposed write inside another does not switch the
            // form off early. The destructor lowers it on every way out, exceptions included.
            if (on) ++gExposedVariablesWriteDepth;
        }
        ~ExposedForm()
        {
            if (on) --gExposedVariablesWriteDepth;
        }
        bool on;
    } exposedForm(exposedOnly);
    // A kept element with place 1 between variables A and B comes out as A, kept, B. Places past
    // the end of a group that has since shrunk are written last. The exposed form leaves kept
    // elements out, as nothing is known of their exposure.
    WriteMergedWithKept(w, Vars.Items(), keptVarsJson, !exposedOnly, [&](VVariable* v) {
        if (exposedOnly && !v->IsExposedForWeb()) return;
        w.StartObject();
        WriteObjectIdentity(*v, w);
        v->WriteJson(w);
        w.EndObject();
    });
    w.EndArray();
}

namespace
{
// The node a group's stored owner names. A reference read inside a paste means something only
// through that paste's map: outside it, or missing from it, the id or key is the one the node
// had where the group was copied from, and the object holding it now is some other layer's.
VNode* FindStoredOwnerNode(const VVariableSubList& group)
{
    VXObject* found = nullptr;
    const bool remapped = HasObjectIdRemap();
    if (group.ownerNodeReadInPaste && !remapped) return nullptr;
    uint32_t id = 0;
    if (!group.ownerNodeKey.empty())
    {
        // Inside a paste the key is first turned into an id by the map; a key the map lacks finds
        // nothing, even if an object with that key exists.
        if (remapped) found = RemappedKey(group.ownerNodeKey, id) ? FindObjectById(id) : nullptr;
        else found = FindObjectByKey(group.ownerNodeKey.c_str());
    }
    else if (group.ownerNodeId != kNullObjectRef)
    {
        // FindObjectById maps the id itself; one the map does not hold stays unmapped.
        if (!remapped || RemappedId(group.ownerNodeId, id)) found = FindObjectById(group.ownerNodeId);
    }
    // Null both when nothing was found and when the object found is not a node.
    return dynamic_cast<VNode*>(found);
}
}  // namespace

// Makes the node's present id the only reference: with the key and the paste flag cleared, a later
// lookup goes by id and is no longer tied to the paste. ownerNodeFound is left for the callers to
// set.
void VVariableSubList::TakeOwnerNode(VNode& node)
{
    OwnerNodeId.SetSilently(node.VXId());
    ownerNodeId = node.VXId();
    ownerNodeKey.clear();
    ownerNodeReadInPaste = false;
    ownerNodeStored = false;
}

void VVariableSubList::RelinkOwnerNode()
{
    // A variable remembers its node's input by the input's id; a pasted or duplicated node's
    // input took a fresh id when the stored one was still held by the original.
    for (VVariable* v : Variables())
    {
        std::string fresh;
        if (v && !v->legacyAttribute && !v->IOAttribute.empty() && RemappedPinId(v->IOAttribute, fresh))
            v->IOAttribute = fresh;
    }
    // The pins above are remapped for every group, with or without a stored owner, so this test
    // must stay below that loop.
    if (!ownerNodeStored) return;
    // Cleared before the lookup, so a failed one is not tried again by the next relink.
    ownerNodeStored = false;
    VNode* node = FindStoredOwnerNode(*this);
    if (node) TakeOwnerNode(*node);
    // On failure OwnerNodeId keeps its value, and the cleared flag makes ResolveOwnerNode return
    // at once.
    ownerNodeFound = node != nullptr;
}

// ReadJson raises the flag too, so this can find the owner even if no relink ran in between. The
// flag drops whether or not the node is found.
void VVariableSubList::ResolveOwnerNode()
{
    if (!ownerNodeFound) return;
    if (VNode* node = FindStoredOwnerNode(*this)) TakeOwnerNode(*node);
    ownerNodeFound = false;
}

void VVariableSubList::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return;
    if (const JsonValue* open = FindJsonMember("Open", json)) Open = open->IsTrue();
    if (const JsonValue* priv = FindJsonMember("Private", json))
    {
        const ObjectRef ref = ReadObjectRefValue(*priv);
        ownerNodeStored = ref.valid;
        ownerNodeFound = ref.valid;
        ownerNodeReadInPaste = ref.valid && HasObjectIdRemap();
        // A valid reference fills either the id or the key and blanks the other, which matters
        // because the lookup prefers a key that is not empty.
        ownerNodeId = ref.valid && ref.byId ? static_cast<uint32_t>(ref.id) : kNullObjectRef;
        // The key points into the document being read, which is gone by the relink.
        ownerNodeKey = ref.valid && !ref.byId && ref.key ? std::string(ref.key, kObjectKeyLength) : std::string();
    }
    else
    {
        // ownerNodeId may keep its old value here: both lookups start from one of the two flags
        // cleared here.
        ownerNodeStored = false;
        ownerNodeFound = false;
        ownerNodeReadInPaste = false;
        ownerNodeKey.clear();
    }
    if (const JsonValue* p = FindJsonMember("_private", json))
    {
        IsPrivate.Store(p->IsTrue());
        IsPrivate.Accept();
    }
    if (const JsonValue* e = FindJsonMember("Editable", json)) Editable = e->IsTrue();
    // Only the kept texts are dropped. Variables already in the group stay, and those read are
    // appended after them.
    keptVarsJson.clear();
    const JsonValue* vars = FindJsonMember("Vars", json);
    if (vars && !vars->IsArray() && !vars->IsObject())
        LogMessage("Variables", LogLevel_Warning, "The variables of group \"%s\" are not a list; they were not read.",
                   Label.Text());
    if (vars && (vars->IsArray() || vars->IsObject()))
    {
        // One line per kind of trouble and group, however many elements share it.
        size_t count = 0, skipped = 0, unusable = 0, unreadable = 0, duplicates = 0;
        ForEachElement(*vars, [&](const JsonValue& element) {
            // Every element counts, made or not. The test uses the count before the increment, so
            // exactly kMaxStoredVariablesPerGroup elements are tried and the next one is the first
            // to be skipped.
            if (count++ >= kMaxStoredVariablesPerGroup)
            {
                // The place is the number of variables in the group so far: for elements A, bad, B
                // the bad one gets place 1.
                keptVarsJson.emplace_back(Vars.items.size(), KeepJsonText(element));
                ++skipped;
                return;
            }
            // A stored id that another object holds already: the variable gets a new id.
            bool duplicate = false;
            // Has to be asked before the variable is made, since afterwards its own id would count
            // as taken. Inside either scope no clash is counted.
            if (element.IsObject() && CreationScopeDepth() == 0 && FreshIdDepth() == 0)
            {
                const ObjectRef ref = ReadObjectRef(element);
                duplicate = ref.valid && ref.byId && IsObjectIdTaken(static_cast<uint32_t>(ref.id));
            }
            if (VVariable* v = CreateVariableFromJson(element, this))
            {
                if (duplicate) ++duplicates;
                Vars.items.push_back(v);
                return;
            }
            // Sorts the failure for the log only: a readable type and name without a maker is
            // unusable, anything else unreadable. Both are kept the same way.
            int type = 0;
            std::string name;
            if (element.IsObject() && ReadJsonInt("Type", element, type) && ReadJsonString("Name", element, name) &&
                !HasVariableMaker(type))
                ++unusable;
            else
                ++unreadable;
            keptVarsJson.emplace_back(Vars.items.size(), KeepJsonText(element));
        });
        if (unusable)
            LogMessage("Variables", LogLevel_Warning,
                       "Group \"%s\": %zu variables of a type this version cannot use are kept as stored.", Label.Text(),
                       unusable);
        if (unreadable)
            LogMessage("Variables", LogLevel_Warning, "Group \"%s\": %zu variables could not be read and are kept as stored.",
                       Label.Text(), unreadable);
        if (duplicates)
            LogMessage("Variables", LogLevel_Warning,
                       "Group \"%s\": %zu variables carry the id of another object and get new ids.", Label.Text(),
                       duplicates);
        if (skipped)
            LogMessage("Variables", LogLevel_Warning, "Group \"%s\" holds more than %zu variables; %zu were kept unread.",
                       Label.Text(), kMaxStoredVariablesPerGroup, skipped);
    }
}

// ---- from JSON ---------------------------------------------------------------------------------

VVariable* CreateVariableFromJsonObject(uint32_t id, const JsonValue& json, VVariableSubList* group)
{
    // All checks come before the maker runs, so an element refused here leaves no half-made object
    // behind.
    if (!json.IsObject()) return nullptr;
    int type = 0;
    std::string name;
    if (!ReadJsonInt("Type", json, type) || !ReadJsonString("Name", json, name)) return nullptr;
    if (!IsVariableDataType(type) || !HasVariableMaker(type)) return nullptr;
    VVariable* v = nullptr;
    {
        // The constructor takes the stored name as its default one: no search of the group.
        struct NameBeingRead
        {
            NameBeingRead(VVariableSubList* g, const std::string& n) : group(g)
            {
                if (group) group->SetNameBeingRead(&n);
            }
            // The group holds a pointer to a local string, so it must be reset before that string
            // goes, even if the maker throws. Left set, it would also give later variables this
            // name.
            ~NameBeingRead()
            {
                if (group) group->SetNameBeingRead(nullptr);
            }
            VVariableSubList* group;
        } scope(group, name);
        // No default curves are seeded here, unlike in CreateVariable.
        v = MakeVariable(type, id, group, false);
    }
    if (!v) return nullptr;
    // Suppression skips ReadData alone; ReadJson below still runs, after the type's capabilities
    // are set.
    if (SuppressReadJsonDepth() == 0) v->ReadData(json);
    v->InitTypeCapabilities();
    v->ReadJson(json);
    return v;
}

VVariable* CreateVariableFromJson(const JsonValue& json, VVariableSubList* group)
{
    if (!json.IsObject()) return nullptr;
    ReaderId rid = ChooseReaderId(json);
    // Null here makes the group's ReadJson keep the element as text.
    if (!rid.create) return nullptr;
    VVariable* v = CreateVariableFromJsonObject(rid.id, json, group);
    if (v && rid.key) v->SetKey(rid.key);
    return v;
}

VVariableSubList* CreateSubListFromJson(uint32_t id, const JsonValue& json, VVariableList* list)
{
    if (!json.IsObject()) return nullptr;
    std::string label;
    // A label is required: an element without one makes no group.
    if (!ReadJsonString("Label", json, label)) return nullptr;
    // The group must exist before its content is read, because each variable is made with a
    // pointer to it. It is returned without being added to the list.
    auto* group = CreateObject<VVariableSubList>(id, CutLabel(label), list);
    group->ReadJson(json);
    return group;
}

VVariableSubList* CreateSubListFromJsonRef(const JsonValue& json, VVariableList* list)
{
    if (!json.IsObject()) return nullptr;
    ReaderId rid = ChooseReaderId(json);
    if (!rid.create) return nullptr;
    VVariableSubList* group = CreateSubListFromJson(rid.id, json, list);
    // Set after the whole content has been read, so the group's variables are made before it has
    // its stored key.
    if (group && rid.key) group->SetKey(rid.key);
    return group;
}
