/*
 * Gives variables of different data types their shared behaviour: capabilities by type, place
 * among the owners, curves, JSON and the edit menu. A variable sits in a sublist, whose list names
 * the owner, and curves are evaluated only when that owner is a layer. EvaluateCurves leaves its
 * result in each curve, where a typed subclass picks it up through CurvesDriveValue and
 * CurveValue. ReadJson depends on its order: binding, flags, curves, typed data, and last a
 * separately stored range. Subclasses supply ranges, component values and typed data through
 * virtual methods.
 */
#include "variables/VVariable.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "catalogue/NodeWindowOwner.h"
#include "catalogue/VLayerWindow.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/VGenericVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
// One row of the table below. InitTypeCapabilities copies exposed and asCue into properties, and
// input and edit into the bit masks that CanUseInputSource and DrawEditMenu test.
struct TypeCapabilities
{
    int32_t type;
    const char* name;
    int32_t exposed;
    int32_t asCue;
    int32_t input;
    int32_t edit;
    int32_t components;
};

// Per data type: the flags offered, the input sources, the edit-menu sections and the
// number of value components.
constexpr TypeCapabilities kTypes[] = {
    {1, "Float", 2, 0, 15, 7, 1},
    {2, "Integer", 2, 0, 15, 7, 1},
    {3, "Boolean", 2, 0, 15, 1, 1},
    {4, "String", 2, 0, 14, 1, 1},
    {6, "Color", 2, 0, 15, 1, 4},
    {7, "Texture", 0, 0, 0, 0, 1},
    {8, "OpenCV", 0, 0, 0, 0, 1},
    {10, "Timecode", 0, 0, 0, 6, 1},
    {11, "Vec2", 2, 0, 15, 7, 2},
    {12, "Vec2 array", 0, 0, 0, 0, 1},
    {13, "Vec3", 2, 0, 15, 7, 3},
    {14, "Vec3 array", 0, 0, 0, 0, 1},
    {16, "Viewport object", 0, 0, 3, 0, 1},
    {17, "Canvas", 0, 0, 3, 0, 1},
    {18, "Device", 0, 0, 3, 0, 1},
    {19, "Asset", 0, 0, 3, 0, 1},
    {20, "Camera properties", 0, 0, 3, 0, 11},
    {21, "Resolution", 2, 0, 15, 7, 2},
    {23, "VX Object", 0, 0, 0, 0, 1},
    {81, "Transform", 0, 0, 15, 7, 9},
    {82, "Transform array", 0, 0, 0, 0, 1},
    {85, "Event", 2, 2, 15, 1, 1},
    {89, "Mapping", 0, 0, 3, 0, 1},
};

// Returns a pointer into the constant table, so it stays valid. A number without a row, such as 5
// or 9, gives null, which callers must test for.
const TypeCapabilities* FindType(int32_t type)
{
    for (const TypeCapabilities& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

// Accepted: taken as the committed value without an undo step.
template <class P, class V>
void Accept(P& property, const V& value)
{
    property.Store(value);
    property.Accept();
}
} // namespace

bool IsExposableVariableType(int32_t t)
{
    switch (t)
    {
    // These are the types whose exposed flag is 2 in kTypes. The two lists are separate, so making
    // another type exposable needs a change in both.
    case 1: case 2: case 3: case 4: case 6: case 11: case 13: case 21: case 85: return true;
    default: return false;
    }
}

const char* VariableTypeName(int32_t dataType)
{
    const TypeCapabilities* t = FindType(dataType);
    // An unknown type gives an empty text and not null, so the result can go straight into a
    // std::string, as in GetTypeName.
    return t ? t->name : "";
}

bool IsVariableDataType(int32_t dataType) { return FindType(dataType) != nullptr; }

// ---- construction ------------------------------------------------------------------------------

VVariable::VVariable(uint32_t id, int32_t type, VVariableSubList* group)
    : VXObject(id, VXType_LayerVariable), VDragDropItem(4), dataType(0),
      SubList(this, kVariableSubListPropertyId, group, RecordPropertyChange),
      Name(this, kVariableNamePropertyId, "", RecordPropertyChange),
      Exposed(this, kVariableExposedPropertyId, TriState_NotOffered, RecordPropertyChange),
      AsCue(this, kVariableAsCuePropertyId, TriState_NotOffered, RecordPropertyChange),
      Normalize(this, kVariableNormalizePropertyId, true, RecordPropertyChange),
      IncludeInDMX(this, kVariableIncludeInDmxPropertyId, true, RecordPropertyChange),
      InputSource(this, kVariableInputSourcePropertyId, 0, RecordPropertyChange),
      VarSize(this, kVariableVarSizePropertyId, BitDepth_8Bit, RecordPropertyChange)
{
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Name, &Exposed, &AsCue, &InputSource, &VarSize, &SubList, &Normalize, &IncludeInDMX})
        AddProperty(p);
    // Until here dataType is 0, also while the properties are being added. The capabilities that
    // follow from the type are not filled in by this constructor; InitTypeCapabilities does that.
    dataType = type;
}

VVariable::~VVariable()
{
    // The curves are objects of the master list. At shut-down the list releases everything
    // itself, so only curves still listed are removed here.
    if (!curveSet) return;
    for (V1Curve*& c : curveSet->curves)
        if (c && IsObjectListed(c)) RemoveObject(c);
    // Drops the pointers, so that the set keeps none to a removed curve.
    curveSet->curves.clear();
}

void VVariable::InitTypeCapabilities()
{
    const TypeCapabilities* t = FindType(dataType);
    // An unknown type keeps whatever values the members already have.
    if (!t) return;
    Exposed.SetSilently(t->exposed);
    AsCue.SetSilently(t->asCue);
    inputCapabilities = t->input;
    editCapabilities = t->edit;
    componentCount = t->components;
}

// ---- place ---------------------------------------------------------------------------------------

VVariableList* VVariable::List() const
{
    VVariableSubList* group = Group();
    return group ? group->List() : nullptr;
}

VariableScope VVariable::Scope() const
{
    // The owners are tested in the order layer, object, area, and the first one set decides. A
    // variable without a list counts as global.
    const VVariableList* list = List();
    if (!list) return VariableScope::Globals;
    if (list->owner.layer) return VariableScope::Layer;
    if (list->owner.object) return VariableScope::Object;
    if (list->owner.area) return VariableScope::Area;
    return VariableScope::Globals;
}

LayerState* VVariable::OwningLayer()
{
    VVariableList* list = List();
    return list && list->owner.layer ? list->owner.layer->LayerStateOf() : nullptr;
}

bool VVariable::IsExposedForWeb() const
{
    // The type is tested besides the flag because ReadJson accepts a stored Exposed value for any
    // type.
    return Exposed.Value() == TriState_On && IsExposableVariableType(dataType);
}

bool VVariable::CanUseInputSource(int bit) const
{
    const VVariableList* list = List();
    // An area's variables take no input source, whatever their type allows. Curves need a layer on
    // top of the type's own bit, because the layer supplies the playhead and the time span.
    if (list && list->owner.area) return false;
    if ((inputCapabilities & bit) == 0) return false;
    if (bit == InputSource_Curve) return list && list->owner.layer;
    return true;
}

LayerNodeWindow* VVariable::OwnerNodeWindow() { return GetOwnerWindow(); }

VLayerWindow* VVariable::GetOwnerWindow() const
{
    const VVariableList* list = List();
    if (!list) return nullptr;
    if (list->owner.layer) return list->owner.layer->LayerWindow();
    // With neither object nor area set, owner is null; dynamic_cast passes the null on, so a
    // global variable ends with no window.
    VXObject* owner = list->owner.object ? list->owner.object : list->owner.area;
    auto* programOwner = dynamic_cast<NodeWindowOwner*>(owner);
    return programOwner ? programOwner->OwnedNodeWindow() : nullptr;
}

std::string VVariable::GetTypeName() { return VariableTypeName(dataType); }

namespace
{
// The types whose value refers to an object. EvaluateCurves skips the flat start for them, since a
// reference has no position within a number range.
bool IsObjectValued(int32_t type) { return (type >= 16 && type <= 19) || type == 89; }

// The owning layer's span: start and duration in seconds.
std::pair<float, float> LayerSpan(LayerVariableOwner& layer)
{
    const float* start = layer.LayerStartField();
    const float* duration = layer.LayerDurationField();
    // A layer may lack either field, and 0 then takes its place. A caller that divides by the
    // duration must test it first.
    return {start ? *start : 0.0f, duration ? *duration : 0.0f};
}
} // namespace

void VVariable::EvaluateCurves()
{
    // Without the curve bit, a curve set or an owning layer nothing is evaluated, and the curves
    // keep their earlier results.
    if ((InputSource.Value() & InputSource_Curve) == 0 || !curveSet) return;
    VVariableList* list = List();
    if (!list || !list->owner.layer) return;
    LayerVariableOwner& layer = *list->owner.layer;
    const auto [start, duration] = LayerSpan(layer);
    float t = static_cast<float>(layer.LayerPlayheadSeconds());
    // For curves that pan with the layer, time becomes a fraction of the span: start 10, duration
    // 20 and playhead 15 give 0.25. A zero duration gives 0 instead of a division by zero.
    if (layer.LayerPansCurves()) t = duration != 0.0f ? (t - start) / duration : 0.0f;

    // A fresh curve starts flat at the value the variable has now.
    if (!curveSet->active && !IsObjectValued(dataType))
        for (size_t i = 0; i < curveSet->curves.size(); ++i)
        {
            V1Curve* c = curveSet->curves[i];
            if (!c) continue;
            auto [mn, mx] = GetRange(static_cast<int>(i));
            float v = 0.0f;
            if (!GetComponentValue(static_cast<int>(i), v)) continue;
            // Curves hold fractions of the range, so a value of 30 in 10..50 gives 0.5. Equal
            // limits give 0.
            float f = mx == mn ? 0.0f : (v - mn) / (mx - mn);
            // NaN, which infinite limits can produce, is caught separately because std::clamp
            // would hand it back unchanged. A value outside the range ends at the nearer limit.
            f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
            c->SetAllValues(f);
        }

    for (size_t i = 0; i < curveSet->curves.size(); ++i)
    {
        V1Curve* c = curveSet->curves[i];
        if (!c) continue;
        auto [mn, mx] = GetRange(static_cast<int>(i));
        // The span is copied at each evaluation, so the curves follow a layer that was moved or
        // stretched.
        c->offset = start;
        c->scale = duration;
        const CurveEvaluation e = c->Evaluate(t, mn, mx);
        c->lastTime = t;
        // Kept in the curve because CurveValue only reads lastValue and evaluates nothing. Whoever
        // needs a current number must run after this method.
        c->lastValue = e.value;
        c->lastObject = e.object;
    }
    // From now on the flat start is skipped; without this the first loop would overwrite the
    // curve's values on each call.
    curveSet->active = true;
}

bool VVariable::CurvesDriveValue() const
{
    // The conditions match those at the start of EvaluateCurves, plus a non-empty set, so that
    // subclasses take curve results only where that method produces them. Change the two together.
    if ((InputSource.Value() & InputSource_Curve) == 0 || !curveSet || curveSet->curves.empty()) return false;
    const VVariableList* list = List();
    return list && list->owner.layer;
}

V1Curve* VVariable::CurveAt(size_t index) const
{
    return curveSet && index < curveSet->curves.size() ? curveSet->curves[index] : nullptr;
}

double VVariable::CurveValue(size_t index) const
{
    const V1Curve* c = CurveAt(index);
    // A missing curve reads as 0. A caller that must tell this from a real 0 asks CurveAt first,
    // as VResolutionVariable::Update does.
    return c ? c->lastValue : 0.0;
}

void VVariable::AppendComponentCurves(int count, int32_t curveType)
{
    if (count <= 0) return;
    // Each component gets the start 0.5. Passing a vector selects the other overload, which does
    // the work.
    AppendComponentCurves(std::vector<float>(static_cast<size_t>(count), 0.5f), curveType);
}

void VVariable::AppendComponentCurves(const std::vector<float>& starts, int32_t curveType)
{
    if (!curveSet || starts.empty()) return;
    CreateComponentCurves(*curveSet, starts, curveType);
}

void VVariable::ColorFirstCurve(float r, float g, float b)
{
    if (V1Curve* c = CurveAt(0))
    {
        c->color[0] = r;
        c->color[1] = g;
        c->color[2] = b;
    }
}

void VVariable::SyncCurveSpans()
{
    if (!curveSet) return;
    VVariableList* list = List();
    // Outside a layer there is no span to copy, so the curves keep the offset and scale they have.
    if (!list || !list->owner.layer) return;
    const auto [start, duration] = LayerSpan(*list->owner.layer);
    for (V1Curve* c : curveSet->curves)
        if (c)
        {
            c->offset = start;
            c->scale = duration;
        }
}

void VVariable::KeyCurve(size_t index, double time, double fraction)
{
    // Refreshed first, so that SetKey meets a curve with the layer's current offset and scale even
    // if nothing was evaluated since the layer moved.
    SyncCurveSpans();
    if (V1Curve* c = CurveAt(index))
    {
        // The second number is a position within the range, from 0 to 1, and not a value;
        // RecordCurveKey in the subclass does the conversion.
        const double key[2] = {time, fraction};
        c->SetKey(key, nullptr);
    }
}

void VVariable::RemapCurve(size_t index, std::pair<float, float> from, std::pair<float, float> to)
{
    if (V1Curve* c = CurveAt(index))
    {
        // Keys are fractions, so the same key means another value once the limits change: 0.5 is
        // 50 in 0..100 but 100 in 0..200. Both ranges are therefore handed over, each as minimum
        // and maximum.
        const float a[2] = {from.first, from.second};
        const float b[2] = {to.first, to.second};
        c->RemapValues(a, b);
    }
}

// ---- JSON --------------------------------------------------------------------------------------

void VVariable::WriteJson(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    const VVariableList* list = List();
    if (list && list->owner.layer)
    {
        w.Key("Layer");
        VXObject* layer = list->owner.layer->LayerObject();
        // A missing layer object is written as the null reference, so the key still gets a value
        // and the JSON stays well formed.
        w.Uint(layer ? layer->VXId() : kNullObjectRef);
    }
    else if (list && list->owner.object)
    {
        w.Key("Object");
        w.Uint(list->owner.object->VXId());
    }
    else
    {
        // Only layer and object owners are told apart here, so a variable of an area is written
        // with this member too.
        w.Key("Globals");
        w.Bool(true);
    }
    w.Key("Sublist");
    VVariableSubList* group = Group();
    w.Uint(group ? group->VXId() : kNullObjectRef);
    w.Key("Exposed");
    w.Int(Exposed.Value());
    w.Key("AsCue");
    w.Int(AsCue.Value());
    w.Key("Normalize");
    w.Bool(Normalize.Value());
    w.Key("IncludeInDMX");
    w.Bool(IncludeInDMX.Value());
    w.Key("InputSource");
    int32_t source = InputSource.Value();
    // A template is written without curves, so the curve bit is cleared as well; otherwise the
    // stored variable would claim a source it does not carry. Only the written number changes, not
    // the property.
    if (WritingLayerTemplate()) source &= ~InputSource_Curve;
    w.Int(source);
    w.Key("Removable");
    w.Bool(Removable);
    w.Key("Type");
    w.Int(dataType);
    if (curveSet && !WritingLayerTemplate())
    {
        w.Key("VariableCurve");
        WriteCurveList(*curveSet, w);
    }
    w.Key("Var.size");
    w.Int(VarSize.Value());
    w.Key("Var.offset");
    w.Int(VarOffset);
    w.Key("Data");
    // The typed part must write exactly one JSON value, since the key before it is already out.
    WriteData(w);
}

namespace
{
void BindBuiltIn(VVariable& v)
{
    VVariableList* list = v.List();
    LayerVariableOwner* layer = list ? list->owner.layer : nullptr;
    // Only a layer has built-in fields; under any other owner nothing is bound.
    if (!layer) return;
    const std::string name = v.Name.Text();
    // Bound by name only when of the built-in's kind: a vector or size stored under a built-in's
    // name would read and write past the one number of the layer's field.
    auto is = [&v](int32_t type) { return v.dataType == type; };
    if (name == "Name" && !is(VariableType_String)) return;
    if (name == "Edit color" && !is(VariableType_Color)) return;
    if ((name == "Enabled" || name == "Hidden" || name == "Disabled") && !is(VariableType_Boolean)) return;
    if ((name == "Universe" || name == "Channel") && !is(VariableType_Integer)) return;
    if ((name == "Start" || name == "Duration" || name == "Fade in time" || name == "Fade in [s]" ||
         name == "Fade out time" || name == "Fade out [s]") &&
        !is(VariableType_Float))
        return;
    if (name == "Name")
    {
        size_t capacity = 0;
        // The layer reports the size of its text through capacity. A null text leaves the variable
        // unbound, and VStringVariable also refuses a capacity smaller than its pin's buffer.
        char* text = layer->LayerNameField(capacity);
        if (text) v.BindValuePointer(text, capacity);
    }
    else if (name == "Edit color") v.BindValuePointer(layer->LayerEditColorField());
    else if (name == "Start") v.BindValuePointer(layer->LayerStartField());
    else if (name == "Duration") v.BindValuePointer(layer->LayerDurationField());
    else if (name == "Enabled" || name == "Hidden" || name == "Disabled") v.BindValuePointer(layer->LayerDisabledField());
    else if (name == "Fade in time" || name == "Fade in [s]") v.BindValuePointer(layer->LayerFadeInField());
    else if (name == "Fade out time" || name == "Fade out [s]") v.BindValuePointer(layer->LayerFadeOutField());
    else if (name == "Universe") v.BindValuePointer(layer->LayerDmxUniverseField());
    else if (name == "Channel") v.BindValuePointer(layer->LayerDmxChannelField());
}
} // namespace

void VVariable::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return;
    // Works on the name and Removable as they stand before reading, so a built-in must already
    // carry its name here; the members read below come too late to affect this. Coming first, it
    // also lets ReadData meet a value that is already bound.
    if (!Removable) BindBuiltIn(*this);

    std::string name;
    if (ReadJsonString("Name", json, name))
    {
        // Brings alternative names to one spelling, so "Fade in time" is kept as "Fade in [s]".
        // BindBuiltIn knows both spellings, so a later read binds the same field.
        if (name == "Fade in time") name = "Fade in [s]";
        else if (name == "Fade out time") name = "Fade out [s]";
        else if (name == "Enabled") name = "Disabled";
        Name.SetText(name);
    }

    int value = 0;
    // Without a stored number an exposable type is switched on, while any other type keeps the
    // flag it has.
    if (ReadJsonInt("Exposed", json, value)) Accept(Exposed, value);
    else if (IsExposableVariableType(dataType)) Exposed.SetSilently(TriState_On);
    if (ReadJsonInt("AsCue", json, value)) Accept(AsCue, value);
    if (const JsonValue* n = FindJsonMember("Normalize", json)) Accept(Normalize, n->IsTrue());
    // FSource is looked up first, so it wins when both members are present.
    if (ReadJsonInt("FSource", json, value)) InputSource.SetSilently(value);
    else if (ReadJsonInt("InputSource", json, value)) Accept(InputSource, value);
    // Relies on InputSource having been read just above. Without this member a variable that is
    // not fed by DMX is left out, and one that is keeps its present flag.
    if (const JsonValue* d = FindJsonMember("IncludeInDMX", json)) Accept(IncludeInDMX, d->IsTrue());
    else if ((InputSource.Value() & InputSource_Dmx) == 0) IncludeInDMX.SetSilently(false);
    if (const JsonValue* r = FindJsonMember("Removable", json)) Removable = r->IsTrue();

    VVariableList* list = List();
    LayerVariableOwner* layer = list ? list->owner.layer : nullptr;
    // Without a layer the curves are read against a start of 0 and a duration of 120 seconds.
    const std::pair<float, float> span = layer ? LayerSpan(*layer) : std::pair<float, float>{0.0f, 120.0f};
    if (curveSet)
        if (const JsonValue* c = FindJsonMember("VariableCurve", json); c && (c->IsObject() || c->IsArray()))
            ReadCurveList(*curveSet, *c, span.first, span.second);
    if (curveSet && layer && !list->owner.area && (inputCapabilities & InputSource_Curve) && curveSet->curves.empty())
    {
        // Made while reading: in a read that keeps the file's ids the curves take the pending id
        // without joining the pending list; in a read that gives every object a fresh id (a
        // template, a paste) nothing would hand them one later, so they take theirs now.
        const bool pending = CreationScopeDepth() == 0;
        if (pending) EnterFreshIdScope();
        CreateCurves();
        if (pending) LeaveFreshIdScope();
    }
    // Comes after reading and creating, because either step may have put new curves into the set.
    ApplyCurveColors();

    std::pair<float, float> legacyRange{0.0f, 0.0f};
    bool hasLegacyRange = false;
    float rx = 0.0f, ry = 0.0f;
    // Counts only when both numbers are present and curves are an input source. The range is used
    // twice: for the evaluation below, and through SetRange at the very end.
    if (ReadJsonFloat("Range.x", json, rx) && ReadJsonFloat("Range.y", json, ry) &&
        (InputSource.Value() & InputSource_Curve) != 0)
    {
        legacyRange = {rx, ry};
        hasLegacyRange = true;
    }

    // The curves are evaluated once at time 0 so that their cached values are there before
    // the first frame.
    if (curveSet && layer)
        for (size_t i = 0; i < curveSet->curves.size(); ++i)
        {
            V1Curve* c = curveSet->curves[i];
            if (!c) continue;
            // The typed data has not been read yet, so GetRange still gives the limits from before
            // this read; a separately stored range takes their place for every curve.
            const auto [mn, mx] = hasLegacyRange ? legacyRange : GetRange(static_cast<int>(i));
            c->offset = span.first;
            c->scale = span.second;
            const CurveEvaluation e = c->Evaluate(0.0f, mn, mx);
            c->lastTime = 0.0;
            c->lastValue = e.value;
            c->lastObject = e.object;
        }

    // Forced into the known encodings, because channel counts are computed as VarSize + 1 and a
    // stray number would make a variable claim a wrong number of channels.
    if (ReadJsonInt("Var.size", json, value))
        VarSize.SetSilently(value < BitDepth_8Bit ? BitDepth_8Bit : value > BitDepth_32Bit ? BitDepth_32Bit : value);
    if (ReadJsonInt("Var.offset", json, value)) VarOffset = value;
    if (const JsonValue* data = FindJsonMember("Data", json); data && (data->IsObject() || data->IsArray()))
        ReadData(*data);
    // The component -1 sets the range as a whole. This must follow ReadData, since the typed data
    // can hold limits of its own that would replace it.
    if (hasLegacyRange) SetRange(legacyRange, -1);
}

// ---- edit menu -------------------------------------------------------------------------------

void VVariable::DrawEditMenu(bool& pending)
{
    // Labels such as "Default value" repeat from one variable to the next, so the id keeps their
    // widget states apart. PopID must be reached on every path, so an early return must not be
    // added below.
    ImGui::PushID(static_cast<int>(VXId()));
    if (dataType == 1 || dataType == 2 || dataType == 11 || dataType == 13 || dataType == 21 || dataType == 81 ||
        editCapabilities != 0)
    {
        // pending says that something was drawn above, so a separator appears only between
        // sections. It goes back to the caller by reference for whatever is drawn next.
        if (pending) ImGui::Separator();
        ImGui::TextUnformatted("Edit:");
        pending = true;
    }
    DrawAppearance();
    if (editCapabilities & EditCapability_Default)
    {
        DrawDefaultValueEditor();
        // Passing false chooses the path that is not silent, because this is an edit by the user.
        if (ImGui::MenuItem("Set current as default")) SetCurrentAsDefault(false);
    }
    if (editCapabilities & EditCapability_Range) DrawRangeEditor();
    if (editCapabilities & EditCapability_Remap) DrawRemapOption();
    const VVariableList* list = List();
    // A variable without a list passes this test like a global one, so it too is offered the DMX
    // section if its type has the DMX bit.
    const bool ownedElsewhere = list && (list->owner.area || list->owner.object);
    if (!ownedElsewhere && (inputCapabilities & InputSource_Dmx))
    {
        if (pending) ImGui::Separator();
        pending = false;
        ImGui::TextUnformatted("DMX:");
        bool include = IncludeInDMX.Value();
        // The checkbox works on a local copy, so the property is set only when the user toggles it
        // and not on each draw.
        if (ImGui::Checkbox("Include in DMX In", &include)) IncludeInDMX.Set(include);
        DrawDmxEncodingCombo();
        pending = true;
    }
    ImGui::PopID();
}

void VVariable::DrawDmxEncodingCombo()
{
    // The encodings by their names in the vocabulary; a reference travels as a 16-bit index.
    const int32_t current = VarSize.Value();
    // The same types as in IsObjectValued; the two conditions must stay in step.
    const bool onlySixteen = (dataType >= 16 && dataType <= 19) || dataType == 89;
    const char* shown = LabelAt(BitDepthLabels, current);
    // A value without a label is shown under the 8-bit one, but VarSize itself is not changed by
    // that.
    if (ImGui::BeginCombo("Encoding##dmxEncoding", shown ? shown : BitDepthLabels[BitDepth_8Bit].label))
    {
        for (const VLabel& entry : BitDepthLabels)
        {
            // For references the other encodings stay visible but cannot be picked.
            const bool disabled = onlySixteen && entry.value != BitDepth_16Bit;
            if (ImGui::Selectable(entry.label, entry.value == current, disabled ? ImGuiSelectableFlags_Disabled : 0))
                VarSize.Set(entry.value);
        }
        ImGui::EndCombo();
    }
}

bool VVariable::GetDmxSheetRow(std::string& minText, std::string& maxText, std::string& defaultText, int component)
{
    char buffer[64];
    // Limits are shown only for a variable that has a curve set, even an empty one; the others get
    // a dash.
    if (curveSet)
    {
        double lo = 0.0, hi = 0.0;
        if (editCapabilities & EditCapability_Range)
        {
            auto [mn, mx] = GetRange(component);
            lo = mn;
            hi = mx;
        }
        else
        {
            // Without a range the limits are those of the raw channels: VarSize 0 gives 2^8 - 1 =
            // 255, and VarSize 1 gives 65535.
            hi = std::pow(2.0, 8.0 * (VarSize.Value() + 1)) - 1.0;
        }
        // Two decimals are written for whole numbers too, so 1920 becomes "1920.00". Even the
        // largest float, with 39 digits before the point, fits into the 64 bytes.
        std::snprintf(buffer, sizeof buffer, "%.2f", lo);
        minText = buffer;
        std::snprintf(buffer, sizeof buffer, "%.2f", hi);
        maxText = buffer;
    }
    else
    {
        minText = maxText = "-";
    }
    // A component without a default text gets a dash. The row itself is still reported as present.
    if (!DefaultComponentAsText(component, defaultText)) defaultText = "-";
    return true;
}
