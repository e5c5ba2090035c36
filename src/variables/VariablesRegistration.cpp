#include "variables/VariablesRegistration.h"
#include "variables/VGenericVariable.h"
#include "core/util/AppHooks.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "variables/LayerConnections.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VArrayVariables.h"
#include "variables/VBooleanVariable.h"
#include "variables/VCameraPropertiesVariable.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VStringVariable.h"
#include "variables/VTextureVariables.h"
#include "variables/VVectorVariables.h"
#include "variables/VXEventVariable.h"
#include "variables/VXTimecodeVariable.h"
#include "variables/VXTransformVariable.h"
#include "variables/VVariableList.h"
#include "variables/VariableDmxInput.h"
#include "variables/WindowVariables.h"
#include "ui/WindowRegistry.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <algorithm>
#include <rapidjson/document.h>

namespace
{
// The kinds this library makes; the other kinds register theirs beside these.
// The staged load's stage before the timelines warm up ("Loading projection study..."): every
// timeline, section, layer, marker and video output a global variable may name is read by then.
constexpr int kReferencesSettledStage = 21;

constexpr int32_t kOwnKinds[] = {VariableType_Float,   VariableType_Integer,  VariableType_Boolean,
                                  VariableType_String,  VariableType_Color,    VariableType_Timecode,
                                  VariableType_Vec2,    VariableType_Vec3,     VariableType_Event,
                                  VariableType_Mapping, VariableType_ViewportObject, VariableType_Canvas,
                                  VariableType_Device,  VariableType_Asset,    VariableType_VXObject,
                                  VariableType_Texture, VariableType_OpenCV,   VariableType_Vec2Array,
                                  VariableType_Vec3Array, VariableType_CameraProperties, VariableType_Resolution,
                                  VariableType_Transform, VariableType_TransformArray};

VVariable* MakeFloat(uint32_t id, VVariableSubList* group, bool createCurves)
{
    return new VFloatVariable(id, group, createCurves);
}

template <class T>
VVariable* Make(uint32_t id, VVariableSubList* group, bool createCurves)
{
    return new T(id, group, createCurves);
}

VariableMaker MakerOf(int32_t kind)
{
    switch (kind)
    {
    case VariableType_Float: return MakeFloat;
    case VariableType_Integer: return Make<VIntegerVariable>;
    case VariableType_Boolean: return Make<VBooleanVariable>;
    case VariableType_String: return Make<VStringVariable>;
    case VariableType_Color: return Make<VColorVariable>;
    case VariableType_Timecode: return Make<VXTimecodeVariable>;
    case VariableType_Vec2: return Make<VVec2Variable>;
    case VariableType_Vec3: return Make<VVec3Variable>;
    case VariableType_Event: return Make<VXEventVariable>;
    case VariableType_Mapping: return Make<VXMappingVariable>;
    case VariableType_ViewportObject: return Make<VFullElementVariable>;
    case VariableType_Canvas: return Make<VCanvasVariable>;
    case VariableType_Device: return Make<VDeviceVariable>;
    case VariableType_Asset: return Make<VAssetVariable>;
    case VariableType_VXObject:
        return [](uint32_t id, VVariableSubList* group, bool) -> VVariable* { return new VXObjectVariable(id, group); };
    case VariableType_Texture: return Make<VTextureVariable>;
    case VariableType_OpenCV: return Make<VCVMatVariable>;
    case VariableType_Vec2Array: return Make<VXVec2ArrayVariable>;
    case VariableType_Vec3Array: return Make<VXVec3ArrayVariable>;
    case VariableType_CameraProperties: return Make<VCameraPropertiesVariable>;
    case VariableType_Resolution: return Make<VResolutionVariable>;
    case VariableType_Transform: return Make<VXTransformVariable>;
    case VariableType_TransformArray: return Make<VXTransformArrayVariable>;
    default: return nullptr;
    }
}

VVariable* AsVariable(VXObject& object) { return dynamic_cast<VVariable*>(&object); }

// Only exposed variables of exposable types in the global list take values from browsers and
// peers; an object that merely owns a property 147 is refused.
bool IsRemotelyWritable(VXObject& object)
{
    VVariable* v = AsVariable(object);
    return v && v->List() && v->List() == GetGlobalVariableList() && v->IsExposedForWeb();
}

// The group a stored variable record names through "Sublist".
VVariableSubList* GroupOfRecord(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("Sublist", data, id)) return nullptr;
    return dynamic_cast<VVariableSubList*>(FindObjectById(id));
}

VVariableList* ListOfGroupRecord(const JsonValue& data)
{
    if (const JsonValue* g = FindJsonMember("Globals", data); g && g->IsTrue()) return GetGlobalVariableList();
    for (const char* key : {"Layer", "Object", "Area"})
    {
        unsigned id = 0;
        if (!ReadJsonUint(key, data, id)) continue;
        for (VXObject* o : AllObjects())
            if (auto* list = dynamic_cast<VVariableList*>(o))
            {
                const VariableListOwner& owner = list->owner;
                VXObject* ownerObject = owner.layer ? owner.layer->LayerObject() : owner.object ? owner.object : owner.area;
                if (ownerObject && ownerObject->VXId() == id) return list;
            }
    }
    return nullptr;
}

// A group record whose stored id an object of another kind holds (a peer's) would make its
// group under the placeholder id, which no list record names: it is refused with a line. A
// group under that id is there already, and nothing more is made.
bool RecreateRecordedGroup(const JsonValue& data)
{
    VVariableList* list = ListOfGroupRecord(data);
    if (!list) return false;
    uint32_t id = 0;
    if (VXObject* holder = HolderOfRecordedId(data, id))
    {
        if (dynamic_cast<VVariableSubList*>(holder)) return true;
        LogMessage("Variables", LogLevel_Warning,
                   "A variable group record names id %u, which %s already has: the group is not made.", id,
                   VXTypeName(holder->VXType));
        return false;
    }
    return CreateSubListFromJsonRef(data, list) != nullptr;
}

bool RemoveRecordedObject(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", data, id)) return false;
    VXObject* o = FindObjectById(id);
    auto* v = dynamic_cast<VVariable*>(o);
    if (!v) return false;
    // Announced as a removal by the user is: reference nodes, layer connections and stage
    // objects let go of it, and the global list removes its own variables itself.
    NotifyObjectRemoved(RemovalPayload(v));
    if (!IsObjectListed(v)) return true;
    if (VVariableSubList* g = v->Group())
    {
        auto& items = g->Vars.items;
        items.erase(std::remove(items.begin(), items.end(), v), items.end());
    }
    RemoveObject(v);
    return true;
}
// A curve comes back from its record with its keys; the variable's own record lists it again.
bool RecreateRecordedCurve(const JsonValue& data)
{
    V1Curve* curve = CreateObjectFromJson<V1Curve>(data);
    if (!curve) return false;
    if (SuppressReadJsonDepth() == 0) curve->ReadJson(data, 0.0f, 0.0f);
    return true;
}

// A curve leaves the variable that holds it before it is removed, so that no list keeps it.
bool RemoveRecordedCurve(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", data, id)) return false;
    auto* curve = dynamic_cast<V1Curve*>(FindObjectById(id));
    if (!curve) return false;
    for (VXObject* o : AllObjects())
        if (VVariable* v = o ? AsVariable(*o) : nullptr; v && v->curveSet)
        {
            auto& curves = v->curveSet->curves;
            curves.erase(std::remove(curves.begin(), curves.end(), curve), curves.end());
        }
    RemoveObject(curve);
    return true;
}
} // namespace

void RegisterVariables(Registrar& r)
{
    for (int32_t kind : kOwnKinds) RegisterVariableMaker(kind, MakerOf(kind));
    // Curve and DMX input stamp the application's frame, the one the variable list compares
    // with when it lights a variable's input marks.
    SetVariableFrameSource([] { return static_cast<int32_t>(ApplicationFrameNumber()); });

    r.Controller(ControllerRow::GlobalVariables, [] {
        if (!GetGlobalVariableList()) CreateGlobalVariableList()->CreateDefaultGlobalGroup();
    });
    r.Update(UpdateRow::VariablesAndLayers, [] {
        // While the desk controls the global variables they are numbered from its channel and
        // stepped whole, reading their DMX; otherwise they get their frame start only. Layers
        // step their own variables in their time update.
        VVariableList* list = GetGlobalVariableList();
        if (!list) return;
        const auto& base = GetVariableDmxInput().globalsBase;
        if (const std::optional<int32_t> first = base ? base() : std::nullopt)
        {
            int32_t address = *first;
            list->AssignDmxOffsets(address);
            list->StepVariables(true);
        }
        else list->StepVariables(false);
    });

    r.Section("Global.Variables", ReadGlobalVariablesSection,
              [](JsonWriter& w, bool) { WriteGlobalVariablesSection(w, false); });
    // Variables are read before some of what their VX Object references name (the globals
    // before the timelines, a layer's before the video outputs), and the globals are not
    // stepped whole while the desk is not in control: every reference still waiting is bound
    // here, or let go, so that none waits beyond the load for an object made later.
    r.LoadStage(kReferencesSettledStage, [](const JsonValue&) {
        for (VXObject* object : AllObjects())
            if (auto* list = dynamic_cast<VVariableList*>(object)) list->SettlePendingReferences();
    });
    r.Reset(9, [] {
        if (VVariableList* list = GetGlobalVariableList())
        {
            const std::vector<VVariableSubList*> groups = list->Groups.Items();
            list->Groups.items.clear();
            list->keptGroupsJson.clear();
            for (VVariableSubList* g : groups)
                if (IsObjectListed(g)) RemoveObject(g);
        }
    });
    r.Reset(26, [] { DestroyGlobalVariableList(); });
    r.Reset(29, [] { CreateGlobalVariableList()->CreateDefaultGlobalGroup(); });

    r.Removal(RemovalStep::GlobalVariables, [](const RemovalPayload& payload) {
        if (VVariableList* list = GetGlobalVariableList()) list->RemoveItem(payload);
    });
    r.SelectionSet(SelectionSet_GlobalVariables, [] {
        if (VVariableList* list = GetGlobalVariableList()) list->ClearSelectionExcept(nullptr);
    });
    VariableSelectionClearer = [] {
        if (VVariableList* list = GetGlobalVariableList()) list->ClearSelectionExcept(nullptr);
    };

    r.UndoHandlers(VXType_LayerVariable, ObjectUndoHandlers{
        [](const JsonValue& data) {
            // The group's collection record puts the variable back at its place.
            VVariableSubList* group = GroupOfRecord(data);
            return group && CreateVariableFromJson(data, group) != nullptr;
        },
        RemoveRecordedObject,
    });
    r.UndoHandlers(VXType_SingleCurve, ObjectUndoHandlers{RecreateRecordedCurve, RemoveRecordedCurve});
    r.UndoHandlers(VXType_VariableSublist, ObjectUndoHandlers{
        RecreateRecordedGroup,
        [](const JsonValue& data) {
            VVariableList* list = ListOfGroupRecord(data);
            return list && list->RemoveSubListFromJson(data);
        },
    });

    ObjectModelHooks& om = GetObjectModelHooks();
    om.isVariable = IsRemotelyWritable;
    om.clampVariableToRange = [](VXObject& object) {
        if (VVariable* v = AsVariable(object)) v->ReapplyValue();
    };
    om.onVariableInputRecorded = [](VXObject& object) {
        // A value edited while its layer plays is keyed into the curve at the layer's time.
        VVariable* v = AsVariable(object);
        if (!v || (v->InputSource.Value() & InputSource_Curve) == 0) return;
        VVariableList* list = v->List();
        LayerVariableOwner* layer = list ? list->owner.layer : nullptr;
        LayerState* state = layer ? layer->LayerStateOf() : nullptr;
        if (!state || !state->IsActive()) return;
        float t = static_cast<float>(layer->LayerPlayheadSeconds());
        if (layer->LayerPansCurves())
        {
            const float start = *layer->LayerStartField();
            const float duration = *layer->LayerDurationField();
            t = duration != 0.0f ? (t - start) / duration : 0.0f;
        }
        v->SyncCurveSpans();
        v->RecordCurveKey(t);
    };
    om.afterPropertyApply = [](VXObject& object, uint32_t propId, bool ok, bool) {
        if (!ok) return;
        if (VVariable* v = AsVariable(object); v && (propId == kVariableMinimumPropertyId || propId == kVariableMaximumPropertyId))
            v->rangeChanged = true;
    };

    InstallWindowVariableHooks();
    // Window > Global variables: the global list's table with its "Add group" popup.
    r.WindowBody(Window_GlobalVariables, [] { DrawGlobalVariableGroupMenu(nullptr, false); });

    // ---- layer connections ---------------------------------------------------------------
    // The table window keeps no state of its own; its start-up mark gives the object model
    // the class test of connections.
    r.Controller(ControllerRow::LayerConnectionsTable, [] { InstallLayerConnectionCasts(); });
    r.Section("LayerConnections", ReadLayerConnections, [](JsonWriter& w, bool) { WriteLayerConnections(w); });
    r.Reset(7, [] { RemoveAllLayerConnections(); });
    r.Removal(RemovalStep::LayerConnections, ClearLayerConnectionReferences);
    r.UndoHandlers(VXType_LayerConnection,
                   ObjectUndoHandlers{RecreateLayerConnectionFromRecord, RemoveLayerConnectionByRecord});
    r.WindowBody(Window_LayerConnections, [] { DrawLayerConnectionsWindow(); });
    GetLayerConnectionStep() = [](VVariable& v) { return ApplyLayerConnections(&v); };
}

void UnregisterVariables()
{
    SetVariableFrameSource(nullptr);
    GetLayerConnectionStep() = nullptr;
    RemoveWindowVariableHooks();
    ObjectModelHooks& om = GetObjectModelHooks();
    om.isVariable = nullptr;
    om.clampVariableToRange = nullptr;
    om.onVariableInputRecorded = nullptr;
    om.afterPropertyApply = nullptr;
    VariableSelectionClearer = nullptr;
    for (int32_t kind : kOwnKinds) RegisterVariableMaker(kind, nullptr);
}
