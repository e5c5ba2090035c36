// The members of the object-reference pin family that refer to things on the stage or in the
// device list: "Mapping" (89, a stage object or canvas that content is rendered onto),
// "Viewport object" (16, any stage object of a set of types), "Canvas" (17) and "Device" (18,
// a device node). Everything the family shares is in ObjectReferencePins.h; the stage and the
// devices window answer these pins' questions through StagePinLinks.
#pragma once

#include "core/object/UpwardClasses.h"
#include "core/util/NodeTexture.h"
#include "graph/pins/ObjectReferencePins.h"

#include <functional>
#include <memory>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <vector>

struct AudioSampleBuffer;
namespace cv
{
class Mat;
}

// What the pins need of the stage and of the device list; filled at start-up, an empty slot
// offers nothing.
struct StagePinLinks
{
    // The stage objects of the given types in the scene's order (canvases first when type 0 is
    // among them).
    std::function<std::vector<ViewportActor*>(const std::vector<int32_t>& types)> collectActorsOfTypes;
    // Every canvas of the scene root.
    std::function<std::vector<VCanvas*>()> canvases;
    // A stage object's ViewportActorType.
    std::function<int32_t(ViewportActor*)> actorType;
    // The device nodes of the scene root, and a device node's catalogue type id.
    std::function<std::vector<VDeviceNode*>()> deviceNodes;
    std::function<int32_t(VDeviceNode*)> deviceType;
    // A primitive's shape (0 plane, 1 cube, 2 sphere, 3 cone) and its model matrix (world pose
    // times sizes); false for an object that is no primitive.
    std::function<bool(VXObject* object, int32_t& shape, glm::mat4& model)> primitiveShape;
    // The first object of a kind (16 and 89 canvases then stage objects, 17 canvases, 18
    // device nodes, 19 the two asset lists narrowed by an asset kind other than 0) whose DMX
    // index is the given one; null when none.
    std::function<VXObject*(int32_t index, int32_t objectKind, int32_t assetKind)> findByDmxIndex;
    // The content texture of a stage object or canvas (null when it has none this frame), and
    // its content resolution; both false / null for an object that is neither.
    std::function<NodeTextureRef(VXObject* object)> contentTexture;
    std::function<bool(VXObject* object, glm::ivec2& resolution)> contentResolution;
    // A video output's delayed picture (what readers of the output see); false for an object
    // that is no video output.
    std::function<bool(VXObject* object, NodeTextureRef& texture)> videoOutputDelayedTexture;
    // A device node's current picture (null when it has none), whether it sends rather than
    // receives, and the hand-over of a frame to a sending device.
    std::function<NodeTextureRef(VDeviceNode* device)> deviceTexture;
    std::function<bool(VDeviceNode* device)> deviceIsSender;
    std::function<void(VDeviceNode* device, NodeTextureRef frame)> deviceSetFrame;
    // An audio input device's latest block of samples; false (nothing written) for a device
    // that takes no audio in.
    std::function<bool(VDeviceNode* device, std::shared_ptr<AudioSampleBuffer>& block)> deviceAudio;
    // An image-producing camera device's latest image and its frame counter; false for any
    // other device.
    std::function<bool(VDeviceNode* device, cv::Mat& image, int32_t& counter)> deviceImage;
};
StagePinLinks& GetStagePinLinks();

// The device a Device input delivers: the device of the connected device output, else its own
// reference; null for any other pin.
VDeviceNode* GetInputDevice(const VNodeInput* input);

// The stage object, canvas or device a removal payload announces (as the stage and device pins
// read it); null for any other payload.
VXObject* StageOrDeviceOfRemoval(const RemovalPayload& payload);

// The stage-object types a "Viewport object" input offers when it accepts no types of its own:
// throwers, video screens, primitives, props, 3D models, projectors, Okul cameras, null objects,
// tracker-follow systems, markers, fixtures, fixture placements, Vortrack systems and sensors
// and Okul projector cameras. Start-up may change it once.
std::vector<int32_t>& DefaultStageObjectTypes();

// Set, and never cleared, by the launch option "-legacy", by reading a projector that takes
// its content from canvases the legacy way, and by reading a "Render texture" node whose mapping
// input refers to a projector. While set, mapping pick lists offer projectors.
bool& LegacyProjectorMode();

// Stage-object types the pins name.
inline constexpr int32_t kStageTypeCanvas = 0;
inline constexpr int32_t kStageTypeVideoScreen = 1;
inline constexpr int32_t kStageTypeThrower = 3;
inline constexpr int32_t kStageTypeProjector = 4;
inline constexpr int32_t kStageTypeFixture = 6;
inline constexpr int32_t kStageType3DModel = 12;

// An input whose reference property holds a T (a class of a higher library, reached through
// its upward cast).
template <class T>
class VTypedReferenceInput : public VObjectReferenceInputBase
{
public:
    VTypedReferenceInput(int32_t dataTypeId, int32_t colourSlot, const std::string& name, VLayerNode* owner,
                         int32_t index);
    VTypedReferenceInput(int32_t dataTypeId, int32_t colourSlot, PinOwnerVariable* owner);
    ~VTypedReferenceInput() override;

    VXCallbackPropertyBase* GetValueProperty() override { return &reference; }
    VXObject* ReferencedObject() const override { return ObjectCaster<T>::ToObject(reference.current); }
    void PickValue(const void* value) override;
    void WriteData(JsonWriter& writer) override;

    VXObjectRefProperty<T> reference;

protected:
    // "Parent" by number or by 16-letter key; an absent or unusable one sets null.
    void ReadParentByIdOrKey(const JsonValue& data);
};

template <class T>
class VTypedReferenceOutput : public VObjectReferenceOutputBase
{
public:
    VTypedReferenceOutput(int32_t dataTypeId, int32_t colourSlot, const std::string& name, VLayerNode* owner);
    VXObject* HeldObject() const override { return ObjectCaster<T>::ToObject(object); }
    void Drop() { object = nullptr; }

    T* object = nullptr;
};

class VXMappingInput : public VTypedReferenceInput<ViewportActor>
{
public:
    VXMappingInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VXMappingInput(PinOwnerVariable* owner);
    const char* ComboId() const override { return "##mappingtype"; }
    void RebuildPickList() override;
    void ReadData(const JsonValue& value) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
};

class VFullElementInput : public VTypedReferenceInput<ViewportActor>
{
public:
    VFullElementInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VFullElementInput(PinOwnerVariable* owner);
    const char* ComboId() const override { return "##objects"; }
    void RebuildPickList() override;
    // "Parent", then "Select" with bit (t mod 32) of every accepted type, when there are any.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    bool OnObjectRemoved(RemovalPayload payload) override;

    // Empty: the default set.
    std::vector<int32_t> acceptedTypes;
};

class VCanvasInput : public VTypedReferenceInput<VCanvas>
{
public:
    VCanvasInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VCanvasInput(PinOwnerVariable* owner);
    const char* ComboId() const override { return "##canvasInput"; }
    void RebuildPickList() override;
    void ReadData(const JsonValue& value) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
};

class VDeviceInput : public VTypedReferenceInput<VDeviceNode>
{
public:
    VDeviceInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VDeviceInput(PinOwnerVariable* owner);
    const char* ComboId() const override { return "##devices"; }
    void RebuildPickList() override;
    void ReadData(const JsonValue& value) override;
    bool OnObjectRemoved(RemovalPayload payload) override;

    // Empty: every device.
    std::vector<int32_t> acceptedDeviceTypes;
};

class VXMappingOutput : public VTypedReferenceOutput<ViewportActor>
{
public:
    VXMappingOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
};

class VFullElementOutput : public VTypedReferenceOutput<ViewportActor>
{
public:
    VFullElementOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
};

// Carries its canvas as a stage object.
class VCanvasOutput : public VTypedReferenceOutput<ViewportActor>
{
public:
    VCanvasOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
};

class VDeviceOutput : public VTypedReferenceOutput<VDeviceNode>
{
public:
    VDeviceOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
};
