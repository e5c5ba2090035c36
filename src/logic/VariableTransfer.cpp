/*
 * Moves one value at a time between a pin and a variable. Each of the two functions switches on
 * the data type of the pin it is handed, then uses dynamic_cast to check that both sides are of
 * the classes that type calls for; when a cast fails, nothing is written and the destination keeps
 * what it had. The getter reads the variable's embedded pin and writes the output's fields, except
 * for Integer, where it links the output to that pin. The setter reads the input and stores
 * through the typed variable's setter, or straight into the embedded pin for the types handled
 * that way.
 */
#include "logic/VariableTransfer.h"

#include "graph/nodes/TypedArithmetic.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "variables/VArrayVariables.h"
#include "variables/VFloatVariable.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariable.h"
#include "variables/VVectorVariables.h"
#include "variables/VXTimecodeVariable.h"
#include "variables/VXTransformVariable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Both casts must succeed before anything is written, so a mismatch leaves the output as it was.
// The input's stored value field is read directly, not through GetValue().
template <class In, class Out, class Value>
bool CopyPlain(VNodeInput* pin, VNodeOutput* output)
{
    auto* in = dynamic_cast<In*>(pin);
    auto* out = dynamic_cast<Out*>(output);
    if (!in || !out) return false;
    // Value names the output's type explicitly, so what the input holds is converted here and not
    // by an implicit conversion in the assignment.
    out->value = static_cast<Value>(*in->value.ValuePtr());
    return true;
}

// Lists are copied element by element.
template <class T>
void CopyList(VNodeInput* pin, VNodeOutput* output)
{
    if (auto* in = dynamic_cast<VArrayInput<T>*>(pin))
        if (auto* out = dynamic_cast<VArrayOutput<T>*>(output)) out->value = in->value;
}

// Variable and T must belong together: the input has to hold a list of T and the variable has to
// be the class that stores such lists. Unlike CopyList, the write goes through the variable's own
// SetValue.
template <class Variable, class T>
void StoreList(VNodeInput* input, VVariable* variable)
{
    if (auto* in = dynamic_cast<VArrayInput<T>*>(input))
        if (auto* v = dynamic_cast<Variable*>(variable)) v->SetValue(in->GetValue());
}
} // namespace

// The result tells whether there was a variable to read, not whether a value was moved: a failed
// class check still ends in true.
bool CopyVariableToOutput(VNodeOutput* output, VVariable* variable)
{
    // Without an output there is nothing to write, but the caller still learns whether the
    // variable exists.
    if (!output) return variable != nullptr;
    const int32_t type = output->DataTypeId();
    // Integer comes before the test for a missing variable because its output holds a pointer to
    // the variable's pin. If the null test ran first, the output would stay linked to the pin of a
    // variable that is no longer given.
    if (type == PinDataType_Integer)
    {
        auto* out = dynamic_cast<VIntegerOutput*>(output);
        if (!out) return true;
        auto* pin = variable ? dynamic_cast<VIntegerInput*>(variable->GetInput()) : nullptr;
        // Assigned even when pin is null; that is what drops an earlier link.
        out->linkedInput = pin;
        if (pin)
        {
            // The counter comes from whatever supplies the number: the connected Integer output if
            // the variable's pin has one, else the pin itself. The empty test guards front(), and
            // a first connection of another class also falls back to the pin's counter.
            const auto* connected = pin->connections.empty() ? nullptr : dynamic_cast<VIntegerOutput*>(pin->connections.front());
            out->changeCounter = connected ? connected->changeCounter : pin->changeCounter;
        }
        return true;
    }
    if (!variable) return false;
    VNodeInput* pin = variable->GetInput();
    // A variable without a pin counts as handled, and the output keeps its last value.
    if (!pin) return true;
    switch (type)
    {
    case PinDataType_Float: CopyPlain<VXFloatInput, VXFloatOutput, float>(pin, output); break;
    case PinDataType_Boolean: CopyPlain<VBooleanInput, VBooleanOutput, bool>(pin, output); break;
    case PinDataType_Color: CopyPlain<VColorInput, VColorOutput, PinColor>(pin, output); break;
    case PinDataType_Vec2: CopyPlain<VVec2Input, VVec2Output, glm::vec2>(pin, output); break;
    case PinDataType_Vec3: CopyPlain<VVec3Input, VVec3Output, glm::vec3>(pin, output); break;
    case PinDataType_Resolution: CopyPlain<VXResolutionInput, VXResolutionOutput, glm::ivec2>(pin, output); break;
    case PinDataType_Transform: CopyPlain<VXTransformInput, VXTransformOutput, transform3d>(pin, output); break;
    case PinDataType_CameraProperties:
        if (auto* in = dynamic_cast<VCapturePropertiesInput*>(pin))
            if (auto* out = dynamic_cast<VCapturePropertiesOutput*>(output)) out->value = in->value;
        break;
    case PinDataType_String:
        if (auto* in = dynamic_cast<VStringInput*>(pin))
            if (auto* out = dynamic_cast<VStringOutput*>(output)) out->SetValue(in->ValueText());
        break;
    case PinDataType_Timecode:
        if (auto* in = dynamic_cast<VXTimeCodeInput*>(pin))
            if (auto* out = dynamic_cast<VXTimeCodeOutput*>(output))
            {
                // Magnitude and sign are separate fields of the output, so both are written
                // together. With the time alone, a positive value could keep the sign of an
                // earlier negative one.
                const SignedTimecode own = in->OwnValue();
                out->value = own.time;
                out->negative = own.negative;
            }
        break;
    case PinDataType_Texture:
        // The handle is shared, with the variable's counter, so readers see when it changes.
        if (auto* in = dynamic_cast<VTextureInput*>(pin))
            if (auto* out = dynamic_cast<VTextureOutput*>(output)) out->SetValueWithCounter(in->texture, in->changeCounter);
        break;
    case PinDataType_OpenCV:
        if (auto* in = dynamic_cast<VCVMatInput*>(pin))
            if (auto* out = dynamic_cast<VCVMatOutput*>(output); out && in->image)
            {
                // Image and counter are taken as a pair, so the counter belongs to the image held.
                // A variable with no image skips both.
                out->image = in->image;
                out->changeCounter = in->changeCounter;
            }
        break;
    case PinDataType_Vec2Array: CopyList<glm::vec2>(pin, output); break;
    case PinDataType_Vec3Array: CopyList<glm::vec3>(pin, output); break;
    case PinDataType_TransformArray: CopyList<transform3d>(pin, output); break;
    case PinDataType_ViewportObject:
    case PinDataType_Canvas:
    case PinDataType_Device:
    case PinDataType_Mapping:
        // Each reference output takes the object of its own input class.
        output->AdoptValue(pin);
        break;
    case PinDataType_Asset:
        if (auto* in = dynamic_cast<VAssetInput*>(pin))
            if (auto* out = dynamic_cast<VAssetOutput*>(output); out && (out->kind == 0 || out->kind == in->kind))
            {
                // An output of no kind takes the variable's, so what it feeds knows the asset's kind.
                out->kind = in->kind;
                // Reached only if the output had no kind (0) or the same kind as the variable. An
                // output set for audio, for example, keeps its object and version when the
                // variable holds a video.
                out->object = in->reference.current;
                out->version = in->SourceVersion();
            }
        break;
    case PinDataType_VXObject:
        if (auto* in = dynamic_cast<VXObjectInput*>(pin))
            if (auto* out = dynamic_cast<VXObjectOutput*>(output))
            {
                // The kind filter travels with the object, so the output reports the variable's
                // filter even when the object is null.
                out->object = in->reference.current;
                out->kind = in->kindFilter.current;
            }
        break;
    default: break;
    }
    return true;
}

// Dispatches on the input's type, while the casts inside each case check the variable. A variable
// of another type is left unchanged and the result is still true.
bool CopyInputToVariable(VNodeInput* input, VVariable* variable)
{
    if (!variable) return false;
    // Nothing to store is not a failure; false is kept for a missing variable.
    if (!input) return true;
    // Fetched once for the cases that write into the pin itself. A variable without one stores
    // nothing at all, even in the cases that only use the variable's setter.
    VNodeInput* pin = variable->GetInput();
    if (!pin) return true;
    switch (input->DataTypeId())
    {
    case PinDataType_Float:
        // Through the variable's own setter, as every other writer: a crossed range gives its
        // maximum, no number its minimum, and a time ("As Time") is not limited by the range
        // but takes no value that is no time, which bound to a layer's start or duration would
        // take the layer off the timeline.
        if (auto* target = dynamic_cast<VFloatVariable*>(variable)) target->SetValue(ReadFloatInput(input), true);
        break;
    case PinDataType_Integer:
        if (auto* integer = dynamic_cast<VIntegerVariable*>(variable)) integer->SetValue(ReadIntegerInput(input), true);
        break;
    case PinDataType_Boolean:
        // Boolean has no cast to a variable class: the value goes into the embedded pin, whatever
        // variable owns it.
        if (auto* in = dynamic_cast<VBooleanInput*>(input))
            if (auto* target = dynamic_cast<VBooleanInput*>(pin)) target->value.SetSilently(in->GetValue());
        break;
    case PinDataType_String:
        if (auto* in = dynamic_cast<VStringInput*>(input))
            if (auto* target = dynamic_cast<VStringInput*>(pin))
            {
                // The first "|" ends a pin's own text field; any later one is the text's own.
                std::string text = in->GetValue();
                // Only the bar character goes, and the text on both sides stays: "a|b|c" is stored
                // as "ab|c". Text without a bar is stored unchanged.
                if (const size_t bar = text.find('|'); bar != std::string::npos) text.erase(bar, 1);
                target->value.SetSilently(text);
            }
        break;
    case PinDataType_Color:
        // While the variable's colour pin is being edited the store is skipped, so a setter that
        // runs repeatedly does not overwrite the colour under the user's hand.
        if (auto* in = dynamic_cast<VColorInput*>(input))
            if (auto* target = dynamic_cast<VColorInput*>(pin); target && !target->editing)
                target->value.SetSilently(in->GetValue());
        break;
    case PinDataType_Vec2:
        if (auto* in = dynamic_cast<VVec2Input*>(input))
            if (auto* v = dynamic_cast<VVec2Variable*>(variable)) v->SetValue(in->GetValue(), true);
        break;
    case PinDataType_Vec3:
        if (auto* in = dynamic_cast<VVec3Input*>(input))
            if (auto* v = dynamic_cast<VVec3Variable*>(variable)) v->SetValue(in->GetValue(), true);
        break;
    case PinDataType_Timecode:
        if (auto* in = dynamic_cast<VXTimeCodeInput*>(input))
            if (auto* v = dynamic_cast<VXTimecodeVariable*>(variable)) v->SetValue(in->GetValue(), true);
        break;
    case PinDataType_CameraProperties:
        if (auto* in = dynamic_cast<VCapturePropertiesInput*>(input))
            if (auto* target = dynamic_cast<VCapturePropertiesInput*>(pin)) target->value = in->GetValue();
        break;
    case PinDataType_Resolution:
        if (auto* in = dynamic_cast<VXResolutionInput*>(input))
            if (auto* v = dynamic_cast<VResolutionVariable*>(variable)) v->SetValue(in->GetValue(), true);
        break;
    case PinDataType_Transform:
        if (auto* in = dynamic_cast<VXTransformInput*>(input))
            if (auto* v = dynamic_cast<VXTransformVariable*>(variable)) v->SetValue(in->GetValue(), true);
        break;
    case PinDataType_Texture:
        if (auto* in = dynamic_cast<VTextureInput*>(input))
            if (auto* v = dynamic_cast<VTextureVariable*>(variable)) v->SetTexture(in->ReadTexture());
        break;
    case PinDataType_OpenCV:
        if (auto* in = dynamic_cast<VCVMatInput*>(input))
            if (auto* v = dynamic_cast<VCVMatVariable*>(variable))
            {
                // GetValue fills the stamp through the pointer, so it runs as a statement of its
                // own before SetImage. Folded into that call, the stamp could be read too early,
                // since the order in which arguments are evaluated is not fixed.
                int32_t stamp = -1;
                std::shared_ptr<cv::Mat> image = in->GetValue(&stamp);
                v->SetImage(std::move(image), stamp);
            }
        break;
    case PinDataType_Vec2Array: StoreList<VXVec2ArrayVariable, glm::vec2>(input, variable); break;
    case PinDataType_Vec3Array: StoreList<VXVec3ArrayVariable, glm::vec3>(input, variable); break;
    case PinDataType_TransformArray: StoreList<VXTransformArrayVariable, transform3d>(input, variable); break;
    // The four reference types below differ only in the variable class they accept; the cast keeps
    // a canvas, for instance, out of a mapping variable.
    case PinDataType_ViewportObject:
        if (auto* v = dynamic_cast<VFullElementVariable*>(variable)) v->SetObject(GetInputObject(input), true);
        break;
    case PinDataType_Canvas:
        if (auto* v = dynamic_cast<VCanvasVariable*>(variable)) v->SetObject(GetInputObject(input), true);
        break;
    case PinDataType_Mapping:
        if (auto* v = dynamic_cast<VXMappingVariable*>(variable)) v->SetObject(GetInputObject(input), true);
        break;
    case PinDataType_Device:
        // The device read from the input is a VDeviceNode, so it is turned into the object form
        // that SetObject takes.
        if (auto* v = dynamic_cast<VDeviceVariable*>(variable)) v->SetObject(ObjectCaster<VDeviceNode>::ToObject(GetInputDevice(input)), true);
        break;
    // Stricter than the getter: kind 0 is no wildcard here, and the two kinds must be equal.
    case PinDataType_Asset:
        // Only an input of the variable's own kind stores: an audio variable never takes a
        // video asset from a setter that stands for videos.
        if (auto* in = dynamic_cast<VAssetInput*>(input))
            if (auto* v = dynamic_cast<VAssetVariable*>(variable); v && in->kind == v->AssetKind())
                v->SetAsset(GetInputObject(input), true);
        break;
    case PinDataType_VXObject:
        // Only the reference is written. The variable's kind filter stays as it is, although the
        // getter hands out both.
        if (auto* v = dynamic_cast<VXObjectVariable*>(variable)) v->Pin()->reference.SetSilently(GetInputObject(input));
        break;
    default: break;
    }
    return true;
}
