// The base of every variable: a named, persistent value of one pin data type that sits in a
// variable group. The value itself (with default and range) lives in one input pin that the
// concrete kind embeds; this base keeps identity, the flags offered per data type, the DMX
// numbering fields and the JSON form shared by every kind.
#pragma once

#include "core/object/VXItemCollection.h"
#include "core/object/VXProperty.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/GraphLinks.h"
#include "variables/V1Curve.h"

#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class JsonWriter;
class VLayerWindow;
class VNodeInput;
class VVariableList;
class VVariableSubList;
struct SignedTimecode;

// Group references in variables are resolved where the group class is known.
template <>
struct ObjectCaster<VVariableSubList>
{
    static VVariableSubList* Cast(VXObject* o);
    static VXObject* ToObject(VVariableSubList* group);
};

// Data type ids that make a variable (the pin data-type ids).
enum VariableDataType : int32_t
{
    VariableType_Float = 1,
    VariableType_Integer = 2,
    VariableType_Boolean = 3,
    VariableType_String = 4,
    VariableType_Color = 6,
    VariableType_Texture = 7,
    VariableType_OpenCV = 8,
    VariableType_Timecode = 10,
    VariableType_Vec2 = 11,
    VariableType_Vec2Array = 12,
    VariableType_Vec3 = 13,
    VariableType_Vec3Array = 14,
    VariableType_ViewportObject = 16,
    VariableType_Canvas = 17,
    VariableType_Device = 18,
    VariableType_Asset = 19,
    VariableType_CameraProperties = 20,
    VariableType_Resolution = 21,
    VariableType_VXObject = 23,
    VariableType_Transform = 81,
    VariableType_TransformArray = 82,
    VariableType_Event = 85,
    VariableType_Mapping = 89,
};

// Exposed and AsCue: 0 the flag is not offered for the data type, 1 on, 2 off.
enum TriStateEnum_ : int32_t
{
    TriState_NotOffered = 0,
    TriState_On = 1,
    TriState_Off = 2,
};

// Input sources (InputSource and inputCapabilities bits).
enum VariableInputSource : int32_t
{
    InputSource_Curve = 1,
    InputSource_Dmx = 2,
    InputSource_Osc = 4,
    InputSource_Midi = 8,
};

// Edit-menu sections (editCapabilities bits).
enum VariableEditCapability : int32_t
{
    EditCapability_Default = 1,
    EditCapability_Range = 2,
    EditCapability_Remap = 4,
};

enum class VariableScope
{
    Globals,
    Layer,
    Object,
    Area,
};

// Property ids of the variable base.
inline constexpr uint32_t kVariableNamePropertyId = 71;
inline constexpr uint32_t kVariableInputSourcePropertyId = 144;
inline constexpr uint32_t kVariableVarSizePropertyId = 220;
inline constexpr uint32_t kVariableSubListPropertyId = 221;
inline constexpr uint32_t kVariableExposedPropertyId = 222;
inline constexpr uint32_t kVariableAsCuePropertyId = 223;
inline constexpr uint32_t kVariableIncludeInDmxPropertyId = 224;
inline constexpr uint32_t kVariableNormalizePropertyId = 225;
// The embedded input's value, minimum and maximum.
inline constexpr uint32_t kVariableValuePropertyId = 147;
inline constexpr uint32_t kVariableMinimumPropertyId = 500;
inline constexpr uint32_t kVariableMaximumPropertyId = 525;

// The data types whose variables the WebUI and the live-edit path may see and write.
bool IsExposableVariableType(int32_t dataType);
// The pin data-type name ("Float", "Vec2 array", ...); "" for ids that make no variable.
const char* VariableTypeName(int32_t dataType);
// Whether the data type makes a variable at all.
bool IsVariableDataType(int32_t dataType);

// The keyframe curves of a variable, one per curve-driven component (a kind without curves
// has none); "active" is the flag that the curves no longer start flat at the value.
using VariableCurveSet = CurveList;

class VVariable : public VXObject, public VDragDropItem, public PinOwnerVariable
{
public:
    // The id is the requested one or the pending id, chosen by the caller.
    VVariable(uint32_t id, int32_t dataType, VVariableSubList* group);
    ~VVariable() override;

    // ---- VXObject ------------------------------------------------------------------------
    // Every key after "VXId"/"VXType", in the stored order.
    void WriteJson(JsonWriter& writer) override;
    const char* GetName() override { return nullptr; }

    // ---- the kinds' operations, in slot order ----------------------------------------------
    // Applies the curve value and the DMX input once per frame.
    virtual void Update() {}
    virtual bool OnObjectRemoved(const RemovalPayload& removed) { (void)removed; return false; }
    virtual std::pair<float, float> GetRange(int component) { (void)component; return {0.0f, 1.0f}; }
    // component -1: every component, without undo records.
    virtual void SetRange(std::pair<float, float> range, int component) { (void)range; (void)component; }
    virtual void ApplyCurveColors() {}
    virtual void RestoreDefault() {}
    virtual int GetDropdownMode(int& labelCount) { labelCount = 0; return 0; }
    // The names an integer variable shows in its list (empty for every other kind).
    virtual std::vector<std::string> GetLabels() { return {}; }
    virtual VNodeInput* GetInput() { return nullptr; }
    virtual std::string GetTypeName();
    // Binds the value to a field of the owner: the variable reads and writes it from now on
    // and can no longer be removed. Each kind implements the overload of its value.
    virtual void BindValuePointer(int32_t* value) { (void)value; }
    virtual void BindValuePointer(bool* value) { (void)value; }
    virtual void BindValuePointer(SignedTimecode* value) { (void)value; }
    virtual void BindValuePointer(glm::vec4* colour) { (void)colour; }
    virtual void BindValuePointer(float* value) { (void)value; }
    // A text field of capacity bytes (terminating zero included).
    virtual void BindValuePointer(char* text, size_t capacity) { (void)text; (void)capacity; }
    virtual void ReapplyValue() {}
    virtual void CreateCurves() {}
    virtual void RecordCurveKey(double time) { (void)time; }
    virtual void DrawValueWidget() {}
    virtual bool DrawValueEditor() { return false; }
    virtual bool HasValue() { return true; }
    virtual bool GetComponentValue(int component, float& value) { (void)component; (void)value; return false; }
    virtual void DrawAppearance() {}
    virtual void SetCurrentAsDefault(bool silent) { (void)silent; }
    virtual void DrawDefaultValueEditor() {}
    virtual void DrawRangeEditor() {}
    virtual void DrawRemapOption() {}
    virtual void OnFrameStart() {}
    // Copies the value into another variable of the same data type; false when refused.
    virtual bool CopyValueTo(VVariable* destination) = 0;
    // Takes value and settings from a node input of the same data type; false when refused.
    virtual bool SetFromInput(VNodeInput* input, bool silent) = 0;
    virtual int DmxChannelCount() { return 0; }
    virtual bool DefaultValueAsText(std::string& text) { (void)text; return false; }
    // The default of one component (the DMX personality sheet's row of that component); a
    // variable of one component gives its default whatever the index.
    virtual bool DefaultComponentAsText(int component, std::string& text)
    {
        (void)component;
        return DefaultValueAsText(text);
    }
    // "Data": "IOAttribute" (when set; "Attribute" for one read from that older key),
    // "Selected", "SrcData".
    virtual void WriteData(JsonWriter& writer) = 0;
    // The embedded pin's data alone.
    virtual void WriteValue(JsonWriter& writer) = 0;
    virtual void ReadData(const JsonValue& data) = 0;
    // "Previous" (usePrevious) or "Current" of a change record.
    virtual void ReadChange(const JsonValue& record, bool usePrevious) = 0;

    // ---- shared operations -----------------------------------------------------------------
    // Exposed, AsCue, the capability masks and the component count from the data type.
    void InitTypeCapabilities();
    bool CanUseInputSource(int bit) const;
    // The curves of a layer variable at the layer's playhead; nothing while no curve exists.
    void EvaluateCurves();
    // The curves drive the value this frame: Curve input chosen, curves made, a layer's list.
    bool CurvesDriveValue() const;
    V1Curve* CurveAt(size_t index) const;
    // The value curve `index` gave in this frame's evaluation (0 without that curve).
    double CurveValue(size_t index) const;
    // Appends `count` curves of the given curve type (the component colours).
    void AppendComponentCurves(int count, int32_t curveType);
    // The same with each curve starting at its own value.
    void AppendComponentCurves(const std::vector<float>& starts, int32_t curveType);
    // The first curve takes the colour.
    void ColorFirstCurve(float r, float g, float b);
    // A key (time, fraction) on curve `index`.
    void KeyCurve(size_t index, double time, double fraction);
    // Gives every curve its layer's span as it is now (a resize does not reach the curves): the
    // frame within which a new key lands on an old one is measured on it. Done before keys are
    // set outside the layer's own evaluation.
    void SyncCurveSpans();
    // Curve `index` remapped from one range into another (its keys keep their absolute values).
    void RemapCurve(size_t index, std::pair<float, float> from, std::pair<float, float> to);
    void DrawEditMenu(bool& pending);
    void DrawDmxEncodingCombo();
    bool GetDmxSheetRow(std::string& minText, std::string& maxText, std::string& defaultText, int component);
    // The node window of the list's owner; null for the global list.
    VLayerWindow* GetOwnerWindow() const;
    // Reads a stored variable after its creation (or again, on an existing one).
    void ReadJson(const JsonValue& json);
    std::string GetDragLabel() override { return Name.Text(); }

    // ---- curve value helpers (CurveValueHelpers.cpp) ----------------------------------------
    // Every curve back to two keys at the variable's current value (one undo step); the keys
    // span the owning layer when it does not pan its curves.
    void ResetCurves();
    // A key at `time` (curve time units) on the selected curves, or on all when none is
    // selected, holding each curve's own shape there.
    void AddKeyAtTime(float time);
    // Every curve other than `keep` and its keys lose their selection.
    void DeselectOtherCurves(V1Curve* keep);
    // The keys marked for removal deleted, one undo record per curve that had any.
    void RemoveMarkedKeys();

    // ---- PinOwnerVariable -------------------------------------------------------------------
    uint32_t VariableObjectId() const override { return VXId(); }
    LayerState* OwningLayer() override;
    LayerNodeWindow* OwnerNodeWindow() override;

    // ---- place -------------------------------------------------------------------------------
    VVariableSubList* Group() const { return SubList.Value(); }
    VVariableList* List() const;
    VariableScope Scope() const;
    const char* NameText() const { return Name.Text(); }
    // Exposed on and of a data type the WebUI and the live-edit path may write.
    bool IsExposedForWeb() const;

    // ---- fields, in declaration order --------------------------------------------------------
    int32_t lastCurveFrame = 0;
    int32_t lastDmxFrame = 0;
    int32_t lastOscFrame = 0;
    int32_t lastMidiFrame = 0;
    bool legacyAttribute = false;
    std::string IOAttribute;
    bool visibleInWindow = true;
    int32_t dataType;
    VXObjectRefProperty<VVariableSubList> SubList;   // 221, "Sublist"
    VXSizedStringProperty<128> Name;                 // 71
    bool valueShownInWindow = true;
    int32_t dropMarker = -1;
    bool rangeChanged = false;
    bool Removable = true;
    bool Selected = false;
    int32_t ConnectionState = -1;
    std::unique_ptr<VariableCurveSet> curveSet;
    VXProperty<int32_t> Exposed;       // 222, TriStateEnum_
    VXProperty<int32_t> AsCue;         // 223, TriStateEnum_
    VXProperty<bool> Normalize;        // 225
    VXProperty<bool> IncludeInDMX;     // 224
    int32_t editCapabilities = 0;
    int32_t inputCapabilities = 0;
    VXProperty<int32_t> InputSource;   // 144
    VXProperty<int32_t> VarSize;       // 220, BitDepth_
    int32_t componentCount = 1;
    int32_t VarOffset = 0;
};

