// The base of every persistent object: identity (object id, key, kind) and the list of its
// typed properties.
#pragma once

#include <cstdint>
#include <cstring>
#include <rapidjson/fwd.h>
#include <string>
#include <vector>

class JsonWriter;
class VXCallbackPropertyBase;
using JsonValue = rapidjson::Value;

enum VXObjectType : int32_t
{
    VXType_ViewportActor = 0,
    VXType_TimelineElement = 1,
    VXType_LayerElement = 2,
    VXType_Device = 3,
    VXType_Sequence = 4,
    VXType_VideoOutput = 5,
    VXType_LayerVariable = 6,
    VXType_LayerVariableGroup = 7,
    VXType_GlobalObject = 8,
    VXType_DmxNode = 9,
    VXType_OscVariableBinding = 10,
    VXType_VornetDevice = 11,
    VXType_Asset = 12,
    VXType_WarpAndBlend = 13,
    VXType_SingleCurve = 14,
    VXType_VariableSublist = 15,
    VXType_SequenceTimelineLane = 16,
    VXType_Crop = 17,
    VXType_NodeInnerObject = 18,
    VXType_Timeline = 19,
    VXType_ContentPolygon = 20,
    VXType_TransformCoordinator = 21,
    VXType_PoseEstimator = 22,
    VXType_AssetCollection = 23,
    VXType_ObjectCollection = 24,
    VXType_CVCombiner = 25,
    VXType_NodeInputOutput = 26,
    VXType_Measure = 27,
    VXType_TrackingVisualizerPoint = 28,
    VXType_Layer = 29,
    VXType_Marker = 30,
    VXType_Section = 31,
    VXType_Playhead = 32,
    VXType_LayerConnection = 33,
    VXType_SimplePolygon = 34,
    VXType_MidiVariableBinding = 35,
    VXType_VariablesList = 36,
    VXType_ContentAreaWindowWrapper = 37,
    VXType_TimelineGroup = 38,
    VXType_TimelineOffsetContainer = 39,
    VXType_PoseVirtualPoint = 40,
    VXType_PoseProjectedPoint = 41,
    VXType_OptitrackPoseProjectedPoint = 42,
    VXType_AdvancedWarpPoint = 43,
    VXType_DMXTimecodeContainer = 44,
    VXType_ProxyFile = 45,
    VXType_AssetVersion = 46,
    VXType_CanvasCollection = 47,
    VXType_OKUL2WorldPoint = 48,
    VXType_OKUL2ScreenPoint = 49,
};

// The kind's name; "Unknown type" for anything outside 0..49.
const char* VXTypeName(int32_t kind);

constexpr uint32_t kPendingObjectId = 4294967294u;   // -2: no real id yet
constexpr uint32_t kNullObjectRef = 4294967295u;     // a null reference as written in records
// The ids that mean "no object": the null reference, and 0, which the id counter never hands
// out and which many lookups take for none. Neither is ever an object's id.
constexpr bool IsNoObjectsId(uint32_t id) { return id == 0 || id == kNullObjectRef; }
constexpr uint32_t kGlobalObjectId = 20000000u;
constexpr uint32_t kGlobalVariablesListId = 1000000006u;
constexpr size_t kObjectKeyLength = 16;

class VXObject
{
public:
    VXObject(uint32_t id, VXObjectType kind) : VXType(kind), mVXId(id) {}
    virtual ~VXObject() = default;
    VXObject(const VXObject&) = delete;
    VXObject& operator=(const VXObject&) = delete;

    // Writes the class's members into an open JSON object.
    virtual void WriteJson(JsonWriter& writer) = 0;
    // A property changed outside its own callbacks (undo, redo, live edits).
    virtual void OnPropertyChanged(int propertyId) { (void)propertyId; }
    virtual void HandleCommand(std::string command) { (void)command; }
    virtual const char* GetName() { return nullptr; }

    void AddProperty(VXCallbackPropertyBase* property) { Properties.push_back(property); }
    // The first property in the list with this id, or null.
    VXCallbackPropertyBase* FindProperty(uint32_t id) const;

    // The object id; the pending id until ResolvePendingObjectIds gives it a real one.
    uint32_t VXId() const { return mVXId; }
    // The key is empty or exactly 16 letters. SetKey keeps the master list's key index right.
    void SetKey(const char* key16);
    const char* Key() const { return mKeyBytes; }

    uint32_t RequestedId = kPendingObjectId;
    VXObjectType VXType;
    std::vector<VXCallbackPropertyBase*> Properties;  // not owned: the properties are members

private:
    // The master list indexes objects by id and key: both change only through AssignObjectId
    // and SetKey, which keep those indexes in step.
    friend void AssignObjectId(VXObject* object, uint32_t id);
    uint32_t mVXId;
    char mKeyBytes[kObjectKeyLength + 1] = {};
};

// A reference read from JSON: by number ("VXId") or by 16-letter key ("ID", older files).
struct ObjectRef
{
    int64_t id = -1;           // -1 when the reference is not numeric
    const char* key = nullptr; // points into the JSON document; exactly 16 characters
    bool byId = false;
    bool valid = false;
};

// "VXId" (unsigned) and "VXType" (signed) into the open object.
void WriteObjectIdentity(const VXObject& object, JsonWriter& writer);
// "VXId" member first, else an "ID" member of exactly 16 characters; anything else is invalid.
ObjectRef ReadObjectRef(const JsonValue& object);
// A number is a reference by id; a 16-character string one by key; anything else invalid.
ObjectRef ReadObjectRefValue(const JsonValue& value);
