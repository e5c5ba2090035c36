#include "variables/VVariableList.h"
#include "variables/LayerConnections.h"

#include "variables/ObjectReferenceVariables.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/DragDropState.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/SmallDataHelpers.h"
#include "core/util/StringHelpers.h"
#include "core/util/UniqueId.h"
#include "graph/nodes/VLayerNode.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/V1Curve.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <imgui.h>
#include <rapidjson/document.h>
#include <sstream>

namespace
{
VVariableList* gGlobalList = nullptr;

// A new group's id: the next free one, or the pending id inside a fresh-id scope.
uint32_t NewGroupId() { return FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr); }

bool Recording() { return GetUndoController() && UndoSuppressDepth() == 0; }

// One undo step around an edit that records several things, unless the caller has one open.
struct UndoStep
{
    UndoStep()
    {
        undo = Recording() ? GetUndoController() : nullptr;
        if (undo && !undo->InTransaction()) undo->BeginTransaction("");
        else undo = nullptr;
    }
    ~UndoStep()
    {
        if (undo) undo->EndTransaction(true);
    }
    UndoController* undo = nullptr;
};

// Appended without an undo record (built-ins, groups read from a file).
template <class T>
void AppendSilently(VXObjectCollectionProperty<T>& collection, T* item)
{
    collection.items.push_back(item);
}

struct BuiltIn
{
    const char* name;
    int32_t type;
};
constexpr BuiltIn kGeneral[] = {
    {"Name", VariableType_String},    {"Edit color", VariableType_Color}, {"Start", VariableType_Float},
    {"Duration", VariableType_Float}, {"Disabled", VariableType_Boolean}, {"Fade in [s]", VariableType_Float},
    {"Fade out [s]", VariableType_Float},
};
constexpr BuiltIn kDmx[] = {{"Universe", VariableType_Integer}, {"Channel", VariableType_Integer}};

bool HoldsBuiltIns(const VVariableList& list)
{
    const auto& groups = list.GroupList();
    return groups.size() >= 2 && !groups[0]->Editable && groups[0]->Variables().size() >= 7 &&
           !groups[1]->Editable && groups[1]->Variables().size() >= 2;
}

VXProperty<float>* FloatProperty(VVariable* v, uint32_t id)
{
    return v ? dynamic_cast<VXProperty<float>*>(v->FindProperty(id)) : nullptr;
}
} // namespace

// ---- construction ------------------------------------------------------------------------------

VVariableList::VVariableList(uint32_t id, VariableListOwner listOwner, bool addDefaultGroup)
    : VXObject(id, VXType_VariablesList), owner(listOwner), Groups(this, 220, RecordPropertyChange)
{
    GenerateUniqueId(key);
    AddProperty(&Groups);
    if (addDefaultGroup && (owner.layer || owner.object)) AppendDefaultGroup();
}

VVariableList::~VVariableList()
{
    const std::vector<VVariableSubList*> groups = Groups.Items();
    Groups.items.clear();
    for (VVariableSubList* g : groups)
        if (IsObjectListed(g)) RemoveObject(g);
    ReleaseUniqueId(key);
    if (gGlobalList == this) gGlobalList = nullptr;
}

void VVariableList::AppendDefaultGroup()
{
    AppendSilently(Groups, CreateObject<VVariableSubList>(NewGroupId(), std::string("Custom"), this));
}

void VVariableList::CreateDefaultGlobalGroup()
{
    AppendSilently(Groups, CreateObject<VVariableSubList>(kGlobalCustomGroupId, std::string("Custom"), this));
}

// ---- JSON --------------------------------------------------------------------------------------

void VVariableList::WriteJson(JsonWriter& w) { WriteJson(w, false); }

void VVariableList::WriteJson(JsonWriter& w, bool onlyExposed)
{
    // The export's choice travels with this write only: a save that runs meanwhile writes
    // every variable.
    w.Key("Variables");
    WriteGroups(w, onlyExposed);
}

void VVariableList::WriteGroups(JsonWriter& w, bool onlyExposed)
{
    w.StartArray();
    WriteMergedWithKept(w, Groups.Items(), keptGroupsJson, !onlyExposed, [&](VVariableSubList* g) {
        w.StartObject();
        WriteObjectIdentity(*g, w);
        g->WriteJson(w, onlyExposed);
        w.EndObject();
    });
    w.EndArray();
}

void VVariableList::OnPropertyChanged(int propertyId)
{
    if (propertyId == 220)
        for (VVariableSubList* g : Groups.Items()) g->list = this;
}

void VVariableList::ReadJson(const JsonValue& groups)
{
    if (!groups.IsArray() && !groups.IsObject())
    {
        LogMessage("Variables", LogLevel_Warning, "The variable groups are not a list; they were not read.");
        return;
    }
    const std::vector<VVariableSubList*> old = Groups.Items();
    Groups.items.clear();
    keptGroupsJson.clear();
    for (VVariableSubList* g : old)
        if (IsObjectListed(g)) RemoveObject(g);

    size_t count = 0, unreadable = 0;
    auto readGroup = [&](const JsonValue& element) {
        if (count++ >= kMaxStoredGroups)
        {
            if (count == kMaxStoredGroups + 1)
                LogMessage("Variables", LogLevel_Warning, "More than %zu variable groups; the rest are kept unread.",
                           kMaxStoredGroups);
            keptGroupsJson.emplace_back(Groups.items.size(), KeepJsonText(element));
            return;
        }
        if (VVariableSubList* g = CreateSubListFromJsonRef(element, this))
        {
            AppendSilently(Groups, g);
            return;
        }
        ++unreadable;
        keptGroupsJson.emplace_back(Groups.items.size(), KeepJsonText(element));
    };
    if (groups.IsArray())
        for (const JsonValue& e : groups.GetArray()) readGroup(e);
    else if (groups.IsObject())
        for (auto it = groups.MemberBegin(); it != groups.MemberEnd(); ++it) readGroup(it->value);
    if (unreadable)
        LogMessage("Variables", LogLevel_Warning, "%zu variable groups could not be read and are kept as stored.", unreadable);

    // Files from before the fade variables existed get them at the end of "General".
    if (owner.layer && !Groups.Empty())
    {
        VVariableSubList* general = Groups.Items()[0];
        if (!general->FindVariable("Fade out time") && !general->FindVariable("Fade out [s]"))
        {
            // A read that keeps the file's ids hands its pending objects ids of their own at its
            // end (a load's last stage, an applied record); a read that gives every object a
            // fresh id (a template, a paste) has nothing that would, so they get theirs now.
            const bool pending = CreationScopeDepth() == 0;
            if (pending) EnterFreshIdScope();
            for (const char* name : {"Fade in [s]", "Fade out [s]"})
                if (VVariable* v = general->CreateVariable(VariableType_Float))
                {
                    v->Name.SetText(name);
                    AppendSilently(general->Vars, v);
                }
            if (pending) LeaveFreshIdScope();
        }
    }
}

// ---- built-in variables of a layer ---------------------------------------------------------

void VVariableList::CreateLayerBuiltIns()
{
    const std::vector<VVariableSubList*> old = Groups.Items();
    Groups.items.clear();
    for (VVariableSubList* g : old)
        if (IsObjectListed(g)) RemoveObject(g);

    auto makeGroup = [&](const char* label, const BuiltIn* table, size_t count) {
        auto* group = CreateObject<VVariableSubList>(NewGroupId(), std::string(label), this);
        group->Editable = false;
        for (size_t i = 0; i < count; ++i)
        {
            VVariable* v = group->CreateVariable(table[i].type);
            if (!v) continue;
            v->Name.SetText(table[i].name);
            AppendSilently(group->Vars, v);
        }
        return group;
    };
    VVariableSubList* general = makeGroup("General", kGeneral, std::size(kGeneral));
    for (VVariable* v : general->Variables())
    {
        const std::string name = v->Name.Text();
        if (name == "Name" || name == "Edit color") v->IncludeInDMX.SetSilently(false);
        if (name == "Start" || name == "Duration")
            if (auto* f = dynamic_cast<VFloatVariable*>(v)) f->Pin()->mode.SetSilently(1);
    }
    VVariableSubList* dmx = makeGroup("DMX", kDmx, std::size(kDmx));
    for (VVariable* v : dmx->Variables())
    {
        v->IncludeInDMX.SetSilently(false);
        if (auto* value = dynamic_cast<VXProperty<int32_t>*>(v->FindProperty(kVariableValuePropertyId)))
            value->SetSilently(-1);
    }
    AppendSilently(Groups, general);
    AppendSilently(Groups, dmx);
    AppendSilently(Groups, CreateObject<VVariableSubList>(NewGroupId(), std::string("Custom"), this));
    SyncLayerVariables(false);
}

void VVariableList::ApplyBuiltInSettings(bool reset)
{
    const auto& groups = Groups.Items();
    if (groups.size() < 2) return;
    if (!groups[0]->Editable && groups[0]->Variables().size() >= 7)
    {
        const auto& g = groups[0]->Variables();
        if (reset && owner.layer)
        {
            size_t capacity = 0;
            if (char* name = owner.layer->LayerNameField(capacity))
                if (auto* text = dynamic_cast<VXCallbackProperty<std::string>*>(g[0]->FindProperty(kVariableValuePropertyId)))
                    text->SetSilently(CutTextAtCharacter(std::string(name, strnlen(name, capacity)), 31));
        }
        g[1]->editCapabilities &= ~EditCapability_Default;
        for (int i : {2, 3})
        {
            g[i]->editCapabilities &= ~(EditCapability_Default | EditCapability_Range | EditCapability_Remap);
            if (!reset) continue;
            g[i]->Normalize.SetSilently(false);
            if (auto* f = dynamic_cast<VFloatVariable*>(g[i]))
            {
                f->Pin()->dragRate.SetSilently(3);
                if (i == 3)
                {
                    f->Pin()->minimum.SetSilently(1.0f);
                    f->Pin()->maximum.SetSilently(3.4028235e38f);
                }
            }
        }
        if (reset) g[4]->SetCurrentAsDefault(true);
        if (reset)
            for (int i : {5, 6})
                if (auto* f = dynamic_cast<VFloatVariable*>(g[i]))
                {
                    f->Pin()->minimum.SetSilently(0.0f);
                    f->Pin()->maximum.SetSilently(300.0f);
                }
    }
    if (!groups[1]->Editable && groups[1]->Variables().size() >= 2)
    {
        const auto& g = groups[1]->Variables();
        for (int i : {0, 1})
        {
            g[i]->editCapabilities &= ~EditCapability_Range;
            auto* integer = dynamic_cast<VIntegerVariable*>(g[i]);
            // The address is a plain number. Earlier builds put the drag rate into the
            // appearance here, and a file saved by them holds an appearance of 3, which shows
            // the number as a missing dropdown label: it is read back as "As Integer".
            if (integer && integer->Pin()->mode.Value() != 0 && integer->Pin()->mode.Value() != 1)
                integer->Pin()->mode.SetSilently(0);
            if (!reset) continue;
            if (auto* value = dynamic_cast<VXProperty<int32_t>*>(g[i]->FindProperty(kVariableValuePropertyId)))
                value->SetSilently(-1);
            if (integer) integer->Pin()->dragRate.SetSilently(3);
            g[i]->SetCurrentAsDefault(true);
            if (auto* lo = dynamic_cast<VXProperty<int32_t>*>(g[i]->FindProperty(kVariableMinimumPropertyId)))
                lo->SetSilently(-1);
            if (auto* hi = dynamic_cast<VXProperty<int32_t>*>(g[i]->FindProperty(kVariableMaximumPropertyId)))
                hi->SetSilently(i == 0 ? 64000 : 512);
        }
    }
}

void VVariableList::SyncLayerVariables(bool toLayer)
{
    if (!owner.layer || !HoldsBuiltIns(*this)) return;
    LayerVariableOwner& layer = *owner.layer;
    const auto& g = Groups.Items()[0]->Variables();
    const auto& d = Groups.Items()[1]->Variables();
    if (toLayer)
    {
        size_t capacity = 0;
        char* name = layer.LayerNameField(capacity);
        // The variable's text, not its own copy: once bound, the text lives in the layer's name
        // and the own copy is whatever it held before.
        // The variable holds at most the first 31 bytes of a longer name: a name that begins
        // with the variable's text is the one it was cut from, and stays whole.
        if (auto* text = dynamic_cast<VXPtrOverrideStringProperty*>(g[0]->FindProperty(kVariableValuePropertyId));
            text && name && capacity > 0 &&
            std::string_view(name, strnlen(name, capacity)).substr(0, text->CurrentText().size()) != text->CurrentText())
        {
            const std::string value = text->CurrentText();
            const size_t n = std::min(value.size(), capacity - 1);
            std::copy_n(value.data(), n, name);
            std::fill(name + n, name + capacity, '\0');
        }
        if (auto* colour = dynamic_cast<VXCallbackProperty<glm::vec4>*>(g[1]->FindProperty(kVariableValuePropertyId)))
            if (glm::vec4* field = layer.LayerEditColorField()) *field = *colour->ValuePtr();
    }
    // Only a variable of the built-in's own kind is bound: a stored file may hold a vector or a
    // size in a built-in's place, whose several components would read and write past the one
    // number of the layer's field. Such a variable keeps its own value.
    auto bindable = [](const VVariable* v, const BuiltIn& builtIn) { return v && v->dataType == builtIn.type; };
    size_t capacity = 0;
    if (char* name = layer.LayerNameField(capacity); name && bindable(g[0], kGeneral[0]))
        g[0]->BindValuePointer(name, capacity);
    if (bindable(g[1], kGeneral[1])) g[1]->BindValuePointer(layer.LayerEditColorField());
    if (bindable(g[2], kGeneral[2])) g[2]->BindValuePointer(layer.LayerStartField());
    if (bindable(g[3], kGeneral[3])) g[3]->BindValuePointer(layer.LayerDurationField());
    if (bindable(g[4], kGeneral[4])) g[4]->BindValuePointer(layer.LayerDisabledField());
    // Fades, universe and channel come from the variables.
    auto takeFloat = [&](VVariable* v, const BuiltIn& builtIn, float* field) {
        if (!bindable(v, builtIn)) return;
        if (auto* p = FloatProperty(v, kVariableValuePropertyId); p && field) *field = *p->ValuePtr();
        v->BindValuePointer(field);
    };
    takeFloat(g[5], kGeneral[5], layer.LayerFadeInField());
    takeFloat(g[6], kGeneral[6], layer.LayerFadeOutField());
    auto takeInt = [&](VVariable* v, const BuiltIn& builtIn, int32_t* field) {
        if (!bindable(v, builtIn)) return;
        if (auto* p = dynamic_cast<VXCallbackProperty<int32_t>*>(v->FindProperty(kVariableValuePropertyId)); p && field)
            *field = *p->ValuePtr();
        v->BindValuePointer(field);
    };
    takeInt(d[0], kDmx[0], layer.LayerDmxUniverseField());
    takeInt(d[1], kDmx[1], layer.LayerDmxChannelField());
}

void VVariableList::SetLayerNameText(const std::string& text)
{
    const auto& groups = Groups.Items();
    if (groups.size() < 2 || groups[0]->Editable || groups[0]->Variables().empty()) return;
    VVariable* first = groups[0]->Variables()[0];
    if (first->dataType != VariableType_String) return;
    std::string value = text;
    if (size_t bar = value.find('|'); bar != std::string::npos) value.erase(bar, 1);
    if (auto* p = dynamic_cast<VXCallbackProperty<std::string>*>(first->FindProperty(kVariableValuePropertyId)))
        p->SetSilently(value);
}

// ---- numbering and stepping ------------------------------------------------------------------

void VVariableList::AssignDmxOffsets(int32_t& address)
{
    for (VVariableSubList* g : Groups.Items())
        for (VVariable* v : g->Variables())
        {
            if (!v->IncludeInDMX.Value()) continue;
            v->VarOffset = address;
            if (address >= 0)
            {
                const int64_t next = static_cast<int64_t>(address) + v->DmxChannelCount();
                address = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
            }
        }
}

void VVariableList::ResolvePrivateReferences()
{
    for (VVariableSubList* g : Groups.Items())
    {
        g->ResolveOwnerNode();
    }
}

void VVariableList::SettlePendingReferences()
{
    for (VVariableSubList* g : Groups.Items())
        for (VVariable* v : g->Variables())
            if (VNodeInput* input = v->GetInput()) input->ResolveReferences();
}

void VVariableList::StepVariables(bool fullStep)
{
    ResolvePrivateReferences();
    // The live lists, by index with the bound read at every step: an Update does not change
    // them, but a removal from a callback it runs could, and an iterator would then read past
    // the end.
    const std::vector<VVariableSubList*>& groups = Groups.Items();
    for (size_t gi = 0; gi < groups.size(); ++gi)
        for (size_t vi = 0; vi < groups[gi]->Variables().size(); ++vi)
        {
            VVariable* v = groups[gi]->Variables()[vi];
            v->OnFrameStart();
            if (!fullStep) continue;
            v->EvaluateCurves();
            v->Update();
            if (const auto& step = GetLayerConnectionStep()) v->ConnectionState = step(*v);
        }
}

// ---- edits -------------------------------------------------------------------------------------

void KeyFreshCurvesInLayerTime(VVariable& v)
{
    // A fresh curve spans its owner from 0 to 1. A layer whose curves do not pan with it keys
    // them in its own seconds, so the new curve is spread over the layer's span as turning
    // panning off spreads the others; done before the creation is recorded, so that redo makes
    // the same keys.
    VVariableList* list = v.List();
    LayerVariableOwner* layer = list ? list->OwnerLayer() : nullptr;
    if (!v.curveSet || !layer || layer->LayerPansCurves()) return;
    const float* start = layer->LayerStartField();
    const float* duration = layer->LayerDurationField();
    if (!start || !duration) return;
    for (V1Curve* curve : v.curveSet->curves)
        if (curve) curve->SetTimeNormalization(false, *start, *duration);
}

VVariable* VVariableList::AddVariableOfType(VVariableSubList* group, int32_t dataType, int32_t objectKind)
{
    if (!group) return nullptr;
    UndoController* undo = GetUndoController();
    const bool transaction = undo && !undo->InTransaction();
    if (transaction) undo->BeginTransaction("");
    VVariable* v = group->CreateVariable(dataType);
    // A VX Object variable offers the kind chosen in the menu; the creation record holds it.
    if (auto* object = dynamic_cast<VXObjectVariable*>(v); object && objectKind >= 0)
        object->Pin()->kindFilter.SetSilently(objectKind);
    if (v) KeyFreshCurvesInLayerTime(*v);
    if (v)
    {
        if (Recording())
        {
            undo->RecordObjectCreated(*v);
            group->Vars.PushBack(v);
        }
        else
        {
            AppendSilently(group->Vars, v);
        }
    }
    if (transaction) undo->EndTransaction(true);
    return v;
}

VVariableSubList* VVariableList::CreateSubList(const std::string& name)
{
    UndoStep step;
    auto* group = CreateObject<VVariableSubList>(NewGroupId(), name, this);
    if (Recording())
    {
        GetUndoController()->RecordObjectCreated(*group);
        Groups.PushBack(group);
    }
    else
    {
        AppendSilently(Groups, group);
    }
    return group;
}

void VVariableList::ClearSelectionExcept(VVariable* keep)
{
    for (VVariableSubList* g : Groups.Items())
        for (VVariable* v : g->Variables())
            if (v != keep) v->Selected = false;
}

void VVariableList::RemoveItem(const RemovalPayload& removed)
{
    // A variable or group being dragged out of a table must not stay the drag's payload.
    VDragDropItem* dragged = DragDropState().payload;
    if (const auto* vp = std::any_cast<VVariable*>(&removed); vp && dragged && dragged == *vp) ClearDragPayload();
    // A group another list has deleted already in this broadcast is no longer read.
    if (const auto* gp = std::any_cast<VVariableSubList*>(&removed); gp && *gp && dragged && IsObjectListed(*gp))
    {
        if (dragged == *gp) ClearDragPayload();
        for (VVariable* v : (*gp)->Variables())
            if (DragDropState().payload == v) ClearDragPayload();
    }

    // A record may have left the item named more than once (twice in a group, or in two groups):
    // every entry goes, since each would point at the object once it is deleted.
    if (const auto* vp = std::any_cast<VVariable*>(&removed))
    {
        VVariable* v = *vp;
        bool held = false;
        for (VVariableSubList* g : Groups.Items())
        {
            auto& items = g->Vars.items;
            if (std::find(items.begin(), items.end(), v) == items.end()) continue;
            held = true;
            EraseFromList(g->Vars, v, Recording());
        }
        if (held)
        {
            if (Recording()) GetUndoController()->RecordObjectRemoved(*v);
            RemoveObject(v);
        }
    }
    else if (const auto* gp = std::any_cast<VVariableSubList*>(&removed))
    {
        VVariableSubList* group = *gp;
        auto& items = Groups.items;
        if (std::find(items.begin(), items.end(), group) != items.end())
        {
            EraseFromList(Groups, group, Recording());
            if (Recording()) GetUndoController()->RecordObjectRemoved(*group);
            RemoveObject(group);
        }
    }
    for (VVariableSubList* g : Groups.Items())
        for (VVariable* v : std::vector<VVariable*>(g->Variables())) v->OnObjectRemoved(removed);
}

void VVariableList::RemoveVariables(const std::vector<VVariable*>& variables)
{
    UndoStep step;
    const std::vector<VVariable*> copy = variables;
    for (VVariable* v : copy)
        if (v->Removable) NotifyObjectRemovedOrLocal(v);
}

void VVariableList::DeleteGroup(VVariableSubList* group, bool alsoGroup)
{
    if (!group) return;
    UndoStep step;
    const std::vector<VVariable*> copy = group->Variables();
    for (VVariable* v : copy) NotifyObjectRemovedOrLocal(v);
    if (alsoGroup) NotifyObjectRemovedOrLocal(group);
}

bool VVariableList::HoldsItem(VXObject* object) const
{
    for (VVariableSubList* g : Groups.Items())
    {
        if (g == object) return true;
        for (VVariable* v : g->Variables())
            if (v == object) return true;
    }
    return false;
}

void VVariableList::AnnounceRemoval(VXObject* object)
{
    RemovalPayload payload;
    if (auto* v = dynamic_cast<VVariable*>(object)) payload = v;
    else if (auto* g = dynamic_cast<VVariableSubList*>(object)) payload = g;
    else return;
    // The global list takes its own removals from the broadcast, and a layer's or projector's
    // window takes its list's with its reference nodes; a list whose owner did not remove the
    // item removes it itself.
    NotifyObjectRemoved(payload);
    if (HoldsItem(object)) RemoveItem(payload);
}

bool VVariableList::UsesAsset(VXObject* asset) const
{
    if (!asset) return false;
    for (VVariableSubList* g : Groups.Items())
        for (VVariable* v : g->Variables())
            if (auto* a = dynamic_cast<VAssetVariable*>(v); a && a->Asset() == asset) return true;
    return false;
}

namespace
{
bool Dynamic(const VVariableSubList* g) { return g->OwnerNodeId.Value() != 0; }

// Moves the item at from to to, shifting those between; one batch of recorded slot changes.
template <class T>
void Reorder(VXObjectCollectionProperty<T>& collection, size_t from, size_t to)
{
    std::vector<T*> order = collection.items;
    T* moved = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), moved);
    collection.BeginBatch();
    for (size_t i = 0; i < order.size(); ++i) collection.SetAt(i, order[i]);
    collection.FlushChanges();
}
} // namespace

bool VVariableList::MoveVariableBefore(VVariable* moved, VVariable* target)
{
    if (!moved || !target || moved == target) return false;
    VVariableSubList* g = moved->Group();
    if (!g || g != target->Group() || !g->Editable || Dynamic(g)) return false;
    auto& items = g->Vars.items;
    auto from = std::find(items.begin(), items.end(), moved);
    auto to = std::find(items.begin(), items.end(), target);
    if (from == items.end() || to == items.end()) return false;
    Reorder(g->Vars, static_cast<size_t>(from - items.begin()), static_cast<size_t>(to - items.begin()));
    return true;
}

bool VVariableList::MoveGroupBefore(VVariableSubList* moved, VVariableSubList* target)
{
    if (!moved || !target || moved == target || moved->list != target->list) return false;
    if (!moved->Editable || !target->Editable || Dynamic(moved) || Dynamic(target)) return false;
    auto& items = Groups.items;
    auto from = std::find(items.begin(), items.end(), moved);
    auto to = std::find(items.begin(), items.end(), target);
    if (from == items.end() || to == items.end()) return false;
    Reorder(Groups, static_cast<size_t>(from - items.begin()), static_cast<size_t>(to - items.begin()));
    return true;
}

bool VVariableList::MoveVariableToGroup(VVariable* variable, VVariableSubList* group)
{
    if (!variable || !group) return false;
    UndoStep step;
    VVariableSubList* from = variable->Group();
    if (!from || !from->Editable || Dynamic(from) || !group->Editable || Dynamic(group) || from == group) return false;
    VVariableList* source = from->list;
    VVariableList* target = group->list;
    const bool intoLayer = target && target->owner.layer;
    const bool otherLayer = source && target && source->owner.layer && intoLayer && source->owner.layer != target->owner.layer;
    const bool fromNonLayer = source && !source->owner.layer && intoLayer;
    auto& items = from->Vars.items;
    if (std::find(items.begin(), items.end(), variable) == items.end()) return false;
    // Only a move that will happen cuts the other graphs' references: a refused one leaves the
    // variable where it was, still used by them.
    if (otherLayer || fromNonLayer) ClearVariableReferencesOutside(*variable, *group);
    // Out of the layers' lists a variable is never copied, and a stage object's list drops it
    // unannounced: the connection ends that name it are emptied first, so that undo, which
    // takes the move back before them, finds it in its layer again.
    if (source && source->owner.layer && !intoLayer) ClearLayerConnectionReferences(RemovalPayload(variable));
    auto it = std::find(items.begin(), items.end(), variable);
    if (it == items.end()) return false;
    from->Vars.BeginChange();
    items.erase(it);
    from->Vars.EndChange();
    group->Vars.BeginChange();
    group->Vars.items.push_back(variable);
    group->Vars.EndChange();
    variable->SubList.Set(group);
    // Into another layer's list the ends that name it follow it there.
    if (otherLayer || fromNonLayer) FollowLayerVariableToItsLayer(variable);
    return true;
}

void VVariableList::ApplySearchFilter()
{
    std::vector<std::string> words;
    std::istringstream in(LowerCaseUtf8(searchText));
    for (std::string word; in >> word;) words.push_back(word);
    for (VVariableSubList* g : Groups.Items())
    {
        g->visibleInWindow = words.empty();
        for (VVariable* v : g->Variables())
        {
            if (words.empty())
            {
                v->visibleInWindow = true;
                continue;
            }
            const std::string text = LowerCaseUtf8(std::string(v->Name.Text()) + " " + g->Label.Text());
            const bool match = std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; });
            v->visibleInWindow = match;
            if (match) g->visibleInWindow = true;
            // The actions on the selection take every selected variable, shown or not: one the
            // search hides must not stay among them (a Delete would take it unseen).
            else v->Selected = false;
        }
    }
    if (words.empty()) return;
    windowState.scrollToResults = true;
    windowState.first = 0;
    windowState.second = 0;
    windowState.focus = true;
}

bool VVariableList::RemoveSubListFromJson(const JsonValue& json)
{
    unsigned id = 0;
    if (!json.IsObject() || !ReadJsonUint("VXId", json, id)) return false;
    auto* group = dynamic_cast<VVariableSubList*>(FindObjectById(id));
    if (!group) return false;
    // Only a group of this list goes (its place in the list may already be undone): a record
    // whose owner members name another list (a peer's, a damaged one) would otherwise delete a
    // group that its own list still holds.
    if (group->List() != this) return false;
    // Undo takes the group away as the user's removal does: its variables and then the group
    // are announced, so that drags, bindings and connections let go before it is deleted.
    DeleteGroup(group, true);
    if (!IsObjectListed(group)) return true;
    auto& items = Groups.items;
    items.erase(std::remove(items.begin(), items.end(), group), items.end());
    RemoveObject(group);
    return true;
}

namespace
{
// The add-variable types in menu order with their shortcut keys, for the "Add" button's
// shortcuts that skip the menu (letters and digits by their
// lower-case character; the digits "0" to "5" also on the keypad, codes 256 to 265).
struct AddVariableEntry
{
    int32_t type;
    const char* key;
};
constexpr AddVariableEntry kAddVariableEntries[] = {
    {1, "f"}, {2, "i"}, {3, "b"}, {4, "s"}, {6, "c"}, {7, "t"}, {8, nullptr}, {11, "2"}, {13, "3"}, {12, "4"},
    {14, "5"}, {81, nullptr}, {82, nullptr}, {21, "r"}, {10, nullptr}, {17, "1"}, {89, "m"}, {16, "o"},
    {18, "d"}, {20, nullptr}, {19, nullptr}, {85, "e"},
};

bool ShortcutHeld(const char* key)
{
    if (!key) return false;
    const char c = key[0];
    bool held = ImGui::IsKeyDown(static_cast<unsigned char>(c));
    if (c >= '0' && c <= '5') held |= ImGui::IsKeyDown(256 + (c - '0'));
    return held;
}
} // namespace

bool IsAddableVariableType(int32_t type)
{
    for (const AddVariableEntry& e : kAddVariableEntries)
        if (e.type == type) return true;
    return false;
}

int32_t HeldAddVariableShortcut()
{
    for (const AddVariableEntry& e : kAddVariableEntries)
        if (HasVariableMaker(e.type) && ShortcutHeld(e.key)) return e.type;
    return 0;
}

void VVariableList::DrawAddVariableMenu(VVariableSubList* group)
{
    if (!ImGui::BeginPopup("local_variables_context_menu")) return;
    ImGui::TextUnformatted("Add variable:");
    // The variable types in menu order, with their shortcut keys (the vocabulary's table).
    for (const std::unique_ptr<TypeMenuEntry>& e : VariableTypeList)
    {
        const bool available = HasVariableMaker(e->id);
        const char shortcut[2] = {static_cast<char>(e->shortcut), 0};
        if (e->id == VariableType_Asset)
        {
            // An asset variable stands for one kind of asset: the kinds are a submenu.
            if (available && ImGui::BeginMenu(e->name.c_str()))
            {
                for (const std::unique_ptr<TypeMenuEntry>& kind : AssetKindList)
                    if (ImGui::MenuItem(kind->name.c_str()))
                    {
                        ScopedUndoStep step("");
                        group->AddAssetVariable(kind->id);
                    }
                ImGui::EndMenu();
            }
            else if (!available)
            {
                ImGui::MenuItem(e->name.c_str(), nullptr, false, false);
            }
            continue;
        }
        if (ImGui::MenuItem(e->name.c_str(), e->shortcut ? shortcut : nullptr, false, available))
            AddVariableOfType(group, e->id);
        if (available && e->shortcut && !ImGui::GetIO().KeyCtrl)
        {
            // The framework's key codes: letters and digits by their lower-case character,
            // the keypad digits 256 to 265.
            const char c = static_cast<char>(e->shortcut);
            bool pressed = ImGui::IsKeyPressed(static_cast<unsigned char>(c), false);
            if (c >= '0' && c <= '5') pressed |= ImGui::IsKeyPressed(256 + (c - '0'), false);
            if (pressed)
            {
                AddVariableOfType(group, e->id);
                ImGui::CloseCurrentPopup();
            }
        }
        // The references to timeline parts and outputs follow the stage objects.
        if (e->id == VariableType_ViewportObject && HasVariableMaker(VariableType_VXObject) &&
            ImGui::BeginMenu(VariableTypeName(VariableType_VXObject)))
        {
            static constexpr std::pair<const char*, int32_t> kKinds[] = {
                {"Timeline", 19}, {"Section", 31}, {"Layer", 29}, {"Marker", 30}, {"Video output", 5}};
            for (const auto& [label, kind] : kKinds)
                if (ImGui::MenuItem(label)) AddVariableOfType(group, VariableType_VXObject, kind);
            ImGui::EndMenu();
        }
    }
    if (ImGui::IsKeyPressed(27, false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// ---- lookups -------------------------------------------------------------------------------------

VVariableSubList* VVariableList::FindGroup(const std::string& label) const
{
    for (VVariableSubList* g : Groups.Items())
        if (label == g->Label.Text()) return g;
    return nullptr;
}

VVariable* VVariableList::FindVariable(const std::string& name) const
{
    for (VVariableSubList* g : Groups.Items())
        if (VVariable* v = g->FindVariable(name)) return v;
    return nullptr;
}

size_t VVariableList::VariableCount() const
{
    size_t n = 0;
    for (VVariableSubList* g : Groups.Items()) n += g->Variables().size();
    return n;
}

// ---- layer connections -------------------------------------------------------------------------

LayerConnectionStep& GetLayerConnectionStep()
{
    static LayerConnectionStep step;
    return step;
}

namespace
{
// The list has a fixed id; while another live object holds it the list takes the pending id.
uint32_t GlobalVariableListId()
{
    return IsObjectIdTaken(kGlobalVariablesListId) ? kPendingObjectId : kGlobalVariablesListId;
}
} // namespace

// ---- the global list -----------------------------------------------------------------------------

VVariableList* GetGlobalVariableList() { return gGlobalList; }

VVariableList* CreateGlobalVariableList()
{
    if (gGlobalList && IsObjectListed(gGlobalList)) return gGlobalList;
    gGlobalList = CreateObject<VVariableList>(GlobalVariableListId(), VariableListOwner{}, false);
    return gGlobalList;
}

void DestroyGlobalVariableList()
{
    if (gGlobalList && IsObjectListed(gGlobalList)) RemoveObject(gGlobalList);
    gGlobalList = nullptr;
}

const JsonValue& GlobalVariableGroupsValue(const JsonValue& section)
{
    if (!section.IsObject() || !FindJsonMember("VXId", section)) return section;
    const JsonValue* variables = FindJsonMember("Variables", section);
    return variables && (variables->IsObject() || variables->IsArray()) ? *variables : section;
}

void ReadGlobalVariablesSection(const JsonValue& section)
{
    VVariableList* list = GetGlobalVariableList();
    if (!list) return;
    // The current form's "Variables", or an older file's object or array of groups itself.
    list->ReadJson(GlobalVariableGroupsValue(section));
}

void WriteGlobalVariablesSection(JsonWriter& w, bool exposedOnly)
{
    VVariableList* list = GetGlobalVariableList();
    w.StartObject();
    if (list)
    {
        WriteObjectIdentity(*list, w);
        list->WriteJson(w, exposedOnly);
    }
    else
    {
        w.Key("Variables");
        w.StartArray();
        w.EndArray();
    }
    w.EndObject();
}

// ---- node-window lists ---------------------------------------------------------------------

VVariableList* CreateVariableListFromJson(uint32_t requestedId, const JsonValue& setup, VariableListOwner owner)
{
    auto* list = CreateObject<VVariableList>(requestedId, owner, false);
    const JsonValue* groups = nullptr;
    if (setup.IsObject() && FindJsonContainerMember("Variables", setup, groups)) list->ReadJson(*groups);
    return list;
}

VVariableList* CreateVariableListWithNewId(VariableListOwner owner)
{
    const uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    return CreateObject<VVariableList>(id, owner, false);
}
