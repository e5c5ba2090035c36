// The binding base: the variable and component corrections, the status protocol and the
// shared JSON members.
#include "timeline/DataBind.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "variables/VVariable.h"

#include <algorithm>
#include <rapidjson/document.h>

// Highest component index a binding may drive for the type: Color gives 3, so 0 to 3 are valid,
// and single-value types give 0. The -1 for other types means not bindable, so callers must test
// or clamp it before using it as an index.
int32_t LastBindableComponent(int32_t dataType)
{
    switch (dataType)
    {
    case VariableType_Float:
    case VariableType_Integer:
    case VariableType_Boolean:
    case VariableType_String:
    case VariableType_Event: return 0;
    case VariableType_Color: return 3;
    case VariableType_Vec2:
    case VariableType_Resolution: return 1;
    case VariableType_Vec3: return 2;
    case VariableType_Transform: return 8;
    default: return -1;
    }
}

DataBind::DataBind(uint32_t id, int32_t objectKind)
    : VXObject(id, static_cast<VXObjectType>(objectKind)),
      Variable(this, kBindVariablePropertyId, nullptr, &DataBind::OnVariableChanged),
      Component(this, kBindComponentPropertyId, 0, &DataBind::OnComponentChanged),
      Regenerate(this, kBindRegeneratePropertyId, true, RecordPropertyChange)
{
    AddProperty(&Variable);
    AddProperty(&Component);
    AddProperty(&Regenerate);
}

DataBind::~DataBind() = default;

// Fits the component to the newly chosen variable before recording the change. Both land in one
// undo transaction, which is opened and closed here only when none is already running.
void DataBind::OnVariableChanged(VXCallbackPropertyBase& property, void* change, int flags)
{
    auto* bind = static_cast<DataBind*>(property.Owner);
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    if (VVariable* variable = bind->Variable.current)
    {
        const int32_t type = variable->dataType;
        const int32_t last = LastBindableComponent(type);
        // Events have component 0 and would pass the first test, so they are refused separately,
        // except when the change carries PropFlag_FromRecord. A refusal leaves Component as it
        // was.
        if (last < 0 || (type == VariableType_Event && (flags & PropFlag_FromRecord) == 0))
        {
            // A variable of a type without components cannot be driven: refused.
            bind->Variable.current = nullptr;
        }
        else if (last == 0)
        {
            bind->Component.Set(0, flags);
        }
        else if (bind->Component.current > last)
        {
            // Going from a Transform with component 5 to a Vec3 gives 2; a component that still
            // fits is kept.
            bind->Component.Set(last, flags);
        }
    }
    RecordPropertyChange(property, change, flags);
    if (opened) undo->EndTransaction(true);
}

void DataBind::OnComponentChanged(VXCallbackPropertyBase& property, void* change, int flags)
{
    auto* bind = static_cast<DataBind*>(property.Owner);
    // Clamped before recording, so the recorder runs with the corrected value in place.
    bind->Component.current = bind->ClampedComponent(bind->Component.current);
    RecordPropertyChange(property, change, flags);
}

// Negative values become 0 even without a variable. With a Vec2, 7 becomes 1; the inner max turns
// the -1 of an unbindable type into 0, which would otherwise come back as the component.
int32_t DataBind::ClampedComponent(int32_t value) const
{
    if (value < 0) return 0;
    // Without a variable the value stays as stored.
    if (VVariable* variable = Variable.current) return std::min(value, std::max(0, LastBindableComponent(variable->dataType)));
    return value;
}

void DataBind::WriteBindJson(JsonWriter& w) const
{
    w.Member("Label", Label);
    w.Key("Variable");
    w.Uint(VXObjectRefProperty<VVariable>::IdOf(Variable.current));
    w.Key("Component");
    w.Int(Component.current);
    w.Key("Regenerate");
    w.Bool(Regenerate.current);
}

// Variable must be read before Component, whose clamp depends on it. Absent members leave the
// current values alone.
void DataBind::ReadBindJson(const JsonValue& json)
{
    ReadJsonString("Label", json, Label);
    if (const JsonValue* variable = FindJsonMember("Variable", json))
    {
        const ObjectRef ref = ReadObjectRefValue(*variable);
        // An object that is not a VVariable casts to null, leaving the binding without a variable.
        Variable.SetSilently(dynamic_cast<VVariable*>(FindObjectByRef(ref)));
    }
    int component = Component.current;
    if (ReadJsonInt("Component", json, component))
    {
        Component.current = component;
        Component.Commit(PropFlag_FromRecord);
        // A value equal to the previous one is not committed; it is clamped to the variable
        // just read all the same.
        Component.SetSilently(ClampedComponent(Component.current));
    }
    if (const JsonValue* regenerate = FindJsonMember("Regenerate", json))
        Regenerate.SetSilently(regenerate->IsTrue());
}

// Restarts the countdown that IdleStep runs down, for a failed write as well as a successful one.
void DataBind::MarkHandled(bool written)
{
    ActivityFrames = kBindActivityFrames;
    BindStatus = written ? BindStatus_Written : BindStatus_Incompatible;
}

// The status outlasts the countdown by one call: with 2 frames left, two calls reach 0 and the
// third sets idle.
void DataBind::IdleStep()
{
    if (ActivityFrames > 0)
        --ActivityFrames;
    else
        BindStatus = BindStatus_Idle;
}
