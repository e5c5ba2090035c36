// The node window's variable parts: its list made from the stored "Setup" and written back,
// the binding of a layer's built-in variables and their per-frame step.
#include "variables/WindowVariables.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/WindowVariableEdits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <rapidjson/document.h>

namespace
{
constexpr float kDefaultSectionDuration = 600.0f;

VariableListOwner OwnerOf(VLayerWindow& window)
{
    VariableListOwner owner;
    if (window.ownerLayer) owner.layer = dynamic_cast<LayerVariableOwner*>(window.ownerLayer);
    else if (window.ownerStageObject) owner.object = window.ownerStageObject;
    else if (window.ownerContentPolygon) owner.area = window.ownerContentPolygon;
    return owner;
}

VXCallbackProperty<int32_t>* IntValue(VVariable* v)
{
    return v ? dynamic_cast<VXCallbackProperty<int32_t>*>(v->FindProperty(kVariableValuePropertyId)) : nullptr;
}

int32_t IntegerValueOr(VVariable* v, int32_t fallback)
{
    auto* p = IntValue(v);
    return p ? *p->ValuePtr() : fallback;
}
} // namespace

VVariable* BuiltInDmxVariable(VLayerWindow& window, int position)
{
    if (!window.ownerLayer || !window.variables) return nullptr;
    const auto& groups = window.variables->GroupList();
    if (groups.size() < 2 || groups[0]->Editable) return nullptr;
    const auto& vars = groups[1]->Variables();
    if (position < 0 || static_cast<size_t>(position) >= vars.size()) return nullptr;
    VVariable* v = vars[static_cast<size_t>(position)];
    return v->dataType == VariableType_Integer ? v : nullptr;
}

void ReadWindowVariableList(VLayerWindow& window, const JsonValue& setup)
{
    const VariableListOwner owner = OwnerOf(window);
    if (!owner.layer && !owner.object && !owner.area) return;
    if (CreationScopeDepth() > 0)
    {
        window.variables = CreateVariableListFromJson(AllocateObjectId(&setup), setup, owner);
    }
    else if (FreshIdDepth() > 0)
    {
        window.variables = CreateVariableListFromJson(kPendingObjectId, setup, owner);
    }
    else
    {
        ObjectRef ref = ReadObjectRef(setup);
        if (ref.valid && ref.byId)
        {
            window.variables = CreateVariableListFromJson(static_cast<uint32_t>(ref.id), setup, owner);
        }
        else if (ref.valid)
        {
            window.variables = CreateVariableListFromJson(kPendingObjectId, setup, owner);
            window.variables->SetKey(ref.key);
        }
        else
        {
            // No stored reference: a fresh list with the pending id that reads nothing.
            EnterFreshIdScope();
            window.variables = CreateVariableListWithNewId(owner);
            LeaveFreshIdScope();
        }
    }
    window.storedVariablesId = window.variables ? window.variables->VXId() : kPendingObjectId;
    window.storedVariablesJson.clear();
}

bool WriteWindowVariableList(VLayerWindow& window, JsonWriter& w)
{
    if (!window.variables) return false;
    w.Key("VXId");
    w.Uint(window.variables->VXId());
    if (!window.sourceTemplateName.empty()) w.Member("TemplateName", window.sourceTemplateName);
    window.variables->WriteJson(w, false);
    return true;
}

VVariableList* EnsureWindowVariableList(VLayerWindow& window)
{
    if (window.variables) return window.variables;
    const VariableListOwner owner = OwnerOf(window);
    if (!owner.layer && !owner.object && !owner.area) return nullptr;
    window.variables = CreateVariableListWithNewId(owner);
    window.storedVariablesId = window.variables ? window.variables->VXId() : kPendingObjectId;
    return window.variables;
}

void RemoveWindowVariableList(VLayerWindow& window)
{
    VVariableList* list = window.variables;
    window.variables = nullptr;
    window.startVariable = window.durationVariable = window.fadeInVariable = window.fadeOutVariable = nullptr;
    window.channelVariable = window.universeVariable = nullptr;
    if (list && IsObjectListed(list)) RemoveObject(list);
}

void BindWindowLayerVariables(VLayerWindow& window)
{
    if (!window.ownerLayer || !window.variables) return;
    const auto& groups = window.variables->GroupList();
    if (groups.empty() || groups[0]->Editable) return;
    auto floatAt = [&](size_t position) -> VFloatVariable* {
        const auto& vars = groups[0]->Variables();
        return position < vars.size() ? dynamic_cast<VFloatVariable*>(vars[position]) : nullptr;
    };
    window.startVariable = floatAt(2);
    window.durationVariable = floatAt(3);
    window.fadeInVariable = floatAt(5);
    window.fadeOutVariable = floatAt(6);
    // Curve bits of Duration, Start, Channel and Universe as they are now.
    auto curveBit = [](VVariable* v) { return v && (v->InputSource.Value() & InputSource_Curve) != 0; };
    if (window.durationVariable) window.lastCurveBits[0] = curveBit(window.durationVariable);
    if (window.startVariable) window.lastCurveBits[1] = curveBit(window.startVariable);
    // "Universe" and "Channel" are not kept: the window's steps find them by their places each
    // time, so a list read again never leaves a step holding a variable that is gone.
    if (VVariable* channel = BuiltInDmxVariable(window, 1))
    {
        window.lastCurveBits[2] = curveBit(channel);
        channel->inputCapabilities = 7;
    }
    if (VVariable* universe = BuiltInDmxVariable(window, 0))
    {
        window.lastCurveBits[3] = curveBit(universe);
        universe->inputCapabilities = 7;
    }
}

void ApplyWindowDmxAddress(VLayerWindow& window)
{
    if (!window.variables) return;
    const int32_t u = IntegerValueOr(BuiltInDmxVariable(window, 0), -1);
    const int32_t c = IntegerValueOr(BuiltInDmxVariable(window, 1), -1);
    int32_t address = -1;
    if (u >= 0 && c >= 1)
    {
        const int64_t a = static_cast<int64_t>(u) * 512 + c - 1;
        address = a > INT32_MAX ? -1 : static_cast<int32_t>(a);
    }
    window.variables->AssignDmxOffsets(address);
}

void UpdateWindowVariables(VLayerWindow& window)
{
    if (!window.variables) return;
    // A window of its own (no owning layer) spans the default section duration the user chose.
    const auto& defaultDuration = GetLayerWindowVariableHooks().defaultDuration;
    float duration = defaultDuration ? defaultDuration() : kDefaultSectionDuration;
    if (auto* layer = dynamic_cast<LayerVariableOwner*>(window.ownerLayer))
        if (float* d = layer->LayerDurationField()) duration = *d;

    // A curve just switched on starts flat at the current value (keys hold fractions of the
    // range); the value itself stays, as the curve's first evaluation reads it. A zero or
    // negative duration gives no range to normalise into.
    auto flatten = [](VVariable* v, double fraction) {
        if (V1Curve* c = v->CurveAt(0)) c->SetAllValues(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0);
    };
    auto stepFloat = [&](VFloatVariable* v, bool& remembered) {
        if (!v) return;
        v->Pin()->minimum.SetSilently(0.0f);
        v->Pin()->maximum.SetSilently(duration > 0.0f && std::isfinite(duration) ? duration : 0.0f);
        const bool bit = (v->InputSource.Value() & InputSource_Curve) != 0;
        if (bit && !remembered && duration > 0.0f) v->SetConstant(std::max(0.0f, v->Value()));
        if (bit != remembered) remembered = bit;
    };
    stepFloat(window.durationVariable, window.lastCurveBits[0]);
    stepFloat(window.startVariable, window.lastCurveBits[1]);

    auto stepInt = [&](VVariable* v, bool& remembered, int32_t high, bool clampHigh) {
        if (!v) return;
        const bool bit = (v->InputSource.Value() & InputSource_Curve) != 0;
        if (bit && !remembered)
            if (auto* value = IntValue(v)) flatten(v, (std::max(*value->ValuePtr(), -1) + 1) / static_cast<double>(high + 1));
        if (bit != remembered) remembered = bit;
        if (auto* lo = dynamic_cast<VXCallbackProperty<int32_t>*>(v->FindProperty(kVariableMinimumPropertyId))) lo->SetSilently(-1);
        if (auto* hi = dynamic_cast<VXCallbackProperty<int32_t>*>(v->FindProperty(kVariableMaximumPropertyId))) hi->SetSilently(high);
        if (auto* value = IntValue(v))
        {
            const int32_t x = *value->ValuePtr();
            if (x < -1) value->SetSilently(-1);
            else if (clampHigh && x > high) value->SetSilently(high);
        }
    };
    stepInt(BuiltInDmxVariable(window, 0), window.lastCurveBits[3], 1024, false);
    stepInt(BuiltInDmxVariable(window, 1), window.lastCurveBits[2], 512, true);

    ApplyWindowDmxAddress(window);
    window.variables->StepVariables(true);
}

void ResolveWindowGroupsAfterRead(VLayerWindow& window)
{
    // Inside a paste the ids of the pasted nodes are remapped only while the scope is open, so
    // the groups that a node made find it now rather than in a later frame.
    if (window.variables) window.variables->ResolvePrivateReferences();
}

std::vector<uint32_t> GroupsOfNodes(VLayerWindow& window, const std::vector<uint32_t>& nodeIds)
{
    std::vector<uint32_t> groups;
    for (uint32_t id : nodeIds)
    {
        VVariableSubList* found = nullptr;
        for (VVariableList* list : {window.variables, GetGlobalVariableList()})
        {
            if (!list || found) continue;
            for (VVariableSubList* g : list->GroupList())
                if (g->OwnerNodeId.Value() == id)
                {
                    found = g;
                    break;
                }
        }
        if (found) groups.push_back(found->VXId());
    }
    return groups;
}

void BindGroupToNode(uint32_t groupId, uint32_t nodeId)
{
    if (auto* group = dynamic_cast<VVariableSubList*>(FindObjectById(groupId))) group->OwnerNodeId.Set(nodeId);
}

void AnnounceGroupsRemoved(const std::vector<uint32_t>& groupIds)
{
    for (uint32_t id : groupIds)
        if (auto* group = dynamic_cast<VVariableSubList*>(FindObjectById(id)); group && group->list)
            group->list->DeleteGroup(group, true);
}

void InstallWindowVariableHooks()
{
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    hooks.groupsOfNodes = GroupsOfNodes;
    hooks.announceGroupsRemoved = AnnounceGroupsRemoved;
    hooks.bindGroupToNode = BindGroupToNode;
    hooks.readList = ReadWindowVariableList;
    hooks.writeList = WriteWindowVariableList;
    hooks.removeList = RemoveWindowVariableList;
    hooks.bindLayerVariables = BindWindowLayerVariables;
    hooks.updateVariables = UpdateWindowVariables;
    hooks.applyDmxAddress = ApplyWindowDmxAddress;
    hooks.afterSetupRead = ResolveWindowGroupsAfterRead;
    InstallWindowVariableEdits(hooks);
}

void RemoveWindowVariableHooks() { GetLayerWindowVariableHooks() = LayerWindowVariableHooks{}; }
