#include "graph/pins/PinFactories.h"

#include "graph/pins/ArrayPins.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/VectorPins.h"

#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"

std::unique_ptr<VNodeInput> CreateInputPin(int32_t dataTypeId, const std::string& name, VLayerNode* owner,
                                           int32_t index)
{
    switch (dataTypeId)
    {
    case PinDataType_Float: return std::make_unique<VXFloatInput>(name, owner, index);
    case PinDataType_Boolean: return std::make_unique<VBooleanInput>(name, owner, index);
    case PinDataType_String: return std::make_unique<VStringInput>(name, owner, index);
    case PinDataType_Color: return std::make_unique<VColorInput>(name, owner, index);
    case PinDataType_CameraProperties: return std::make_unique<VCapturePropertiesInput>(name, owner);
    case PinDataType_Resolution: return std::make_unique<VXResolutionInput>(name, owner, index);
    case PinDataType_Integer: return std::make_unique<VIntegerInput>(name, owner, index);
    case PinDataType_Vec2: return std::make_unique<VVec2Input>(name, owner, index);
    case PinDataType_Vec3: return std::make_unique<VVec3Input>(name, owner, index);
    case PinDataType_Transform: return std::make_unique<VXTransformInput>(name, owner, index);
    case PinDataType_Timecode: return std::make_unique<VXTimeCodeInput>(name, owner, index);
    case PinDataType_Texture: return std::make_unique<VTextureInput>(name, owner);
    case PinDataType_OpenCV: return std::make_unique<VCVMatInput>(name, owner);
    case PinDataType_Audio: return std::make_unique<VAudioBufferInput>(name, owner);
    case PinDataType_VXObject: return std::make_unique<VXObjectInput>(name, owner, index);
    case PinDataType_ViewportObject: return std::make_unique<VFullElementInput>(name, owner, index);
    case PinDataType_Canvas: return std::make_unique<VCanvasInput>(name, owner, index);
    case PinDataType_Device: return std::make_unique<VDeviceInput>(name, owner, index);
    case PinDataType_Mapping: return std::make_unique<VXMappingInput>(name, owner, index);
    case PinDataType_Vec2Array: return std::make_unique<VXVec2ArrayInput>(name, owner);
    case PinDataType_Vec3Array: return std::make_unique<VXVec3ArrayInput>(name, owner);
    case PinDataType_TransformArray: return std::make_unique<VXTransformArrayInput>(name, owner);
    case PinDataType_StringArray: return std::make_unique<VStringVectorInput>(name, owner);
    case PinDataType_Asset: return std::make_unique<VAssetInput>(name, owner, index);
    // A lifeline input in a node's list keeps its name; only the node's own InLife has none.
    case PinDataType_Lifeline:
    {
        auto pin = std::make_unique<VLifeInput>(owner);
        pin->name = name;
        return pin;
    }
    case PinDataType_GroupName: return std::make_unique<VXGroupSeparatorInput>(owner, name);
    case PinDataType_Blank: return std::make_unique<VXBlankInput>(owner, name);
    // The event input is always named "Trigger".
    case PinDataType_Event: return std::make_unique<VXEventInput>(owner, index);
    default: return nullptr;
    }
}

std::unique_ptr<VNodeOutput> CreateOutputPin(int32_t dataTypeId, const std::string& name, VLayerNode* owner)
{
    switch (dataTypeId)
    {
    // An Event output is a lifeline output that keeps its name.
    case PinDataType_Lifeline:
    case PinDataType_Event:
    {
        auto pin = std::make_unique<VLifeOutput>(owner);
        pin->name = name;
        return pin;
    }
    case PinDataType_Float: return std::make_unique<VXFloatOutput>(name, owner);
    case PinDataType_Boolean: return std::make_unique<VBooleanOutput>(name, owner);
    case PinDataType_String: return std::make_unique<VStringOutput>(name, owner);
    case PinDataType_Color: return std::make_unique<VColorOutput>(name, owner);
    case PinDataType_CameraProperties: return std::make_unique<VCapturePropertiesOutput>(name, owner);
    case PinDataType_Resolution: return std::make_unique<VXResolutionOutput>(name, owner);
    case PinDataType_Integer: return std::make_unique<VIntegerOutput>(name, owner);
    case PinDataType_Vec2: return std::make_unique<VVec2Output>(name, owner);
    case PinDataType_Vec3: return std::make_unique<VVec3Output>(name, owner);
    case PinDataType_Transform: return std::make_unique<VXTransformOutput>(name, owner);
    case PinDataType_Timecode: return std::make_unique<VXTimeCodeOutput>(name, owner);
    case PinDataType_Texture: return std::make_unique<VTextureOutput>(name, owner);
    case PinDataType_OpenCV: return std::make_unique<VCVMatOutput>(name, owner);
    case PinDataType_Audio: return std::make_unique<VAudioBufferOutput>(name, owner);
    case PinDataType_VXObject: return std::make_unique<VXObjectOutput>(name, owner);
    case PinDataType_ViewportObject: return std::make_unique<VFullElementOutput>(name, owner);
    case PinDataType_Canvas: return std::make_unique<VCanvasOutput>(name, owner);
    case PinDataType_Device: return std::make_unique<VDeviceOutput>(name, owner);
    case PinDataType_Mapping: return std::make_unique<VXMappingOutput>(name, owner);
    case PinDataType_Vec2Array: return std::make_unique<VXVec2ArrayOutput>(name, owner);
    case PinDataType_Vec3Array: return std::make_unique<VXVec3ArrayOutput>(name, owner);
    case PinDataType_TransformArray: return std::make_unique<VXTransformArrayOutput>(name, owner);
    case PinDataType_StringArray: return std::make_unique<VStringVectorOutput>(name, owner);
    case PinDataType_Asset: return std::make_unique<VAssetOutput>(name, owner);
    case PinDataType_GroupName: return std::make_unique<VXGroupSeparatorOutput>(owner, name);
    case PinDataType_Blank: return std::make_unique<VXBlankOutput>(owner, name);
    default: return nullptr;
    }
}
