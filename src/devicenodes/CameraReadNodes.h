// The camera read nodes: Read RealSense, Read ZED and Read OAK hand a depth camera's images on
// as OpenCV images with their resolution, Read Prime finds a labelled marker in an OptiTrack
// Prime camera's picture, and Get Vortrack data turns the people a Vortrack system tracks into
// transforms. Images are never copied: an output shares the device's image object and only
// the change counters are compared. All run on the main thread, where the devices overwrite
// their images in their own per-frame step.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CvMatSlot;
class VCVMatOutput;
class VDeviceNode;
class ViewportActor;

inline constexpr int32_t kReadZEDNodeType = 139;
inline constexpr int32_t kReadRealSenseNodeType = 164;
inline constexpr int32_t kReadOAKNodeType = 165;
inline constexpr int32_t kGetVortrackDataNodeType = 166;
inline constexpr int32_t kReadPrimeNodeType = 181;
inline constexpr int32_t kVortrackSystemActorType = 18;

// One tracked person as the Get Vortrack data node reads it.
struct VortrackTrackedReading
{
    glm::vec2 floor{0.0f};  // x, z on the floor
    float size = 0.0f;
    float height = 0.0f;
    int32_t seenFrames = 0;  // consecutive frames it was seen in
};

// A Vortrack system as the node reads it, its people in the system's order.
struct VortrackSystemReading
{
    bool running = false;
    bool forceScale = false;
    int32_t validationFrames = 0;
    std::vector<VortrackTrackedReading> people;
};

struct VortrackNodeLinks
{
    // False when the object is no Vortrack system.
    std::function<bool(ViewportActor& system, VortrackSystemReading& out)> read;
};
VortrackNodeLinks& GetVortrackNodeLinks();

// What the three depth-camera readers share: the "Input" Device pin of one accepted type, the
// outputs "New data", "Output", "Resolution" (and "Image RGB") and the preview texture.
class VCameraReadNode : public VLayerNode
{
public:
    VCameraReadNode(uint32_t id, int32_t type, const glm::vec2& position, int32_t acceptedDevice, bool colourOutput);
    void RefreshStatus() override;
    // The node's preview texture; null while it has none.
    NodeTextureRef GetPreviewTexture() const { return previewTexture; }

    VCVMatOutput* Output() const;
    VCVMatOutput* ImageRgb() const;

protected:
    // The device on the Input pin when it is of the accepted type, else null.
    VDeviceNode* AcceptedDevice() const;
    // The device's holder of the stream; null when it has none.
    static const CvMatSlot* Slot(VDeviceNode& device, int32_t stream);
    // The output shares the holder's image object and takes its counter; true when the counter
    // differs from the one the output held.
    static bool HandOver(VCVMatOutput* output, const CvMatSlot& slot);
    static void Empty(VCVMatOutput* output);
    void SetResolution(const glm::ivec2& size);
    void FireNewData(VLayerNode* loopSource);
    void DrawPreview();

    int32_t acceptedDevice;
    NodeTextureRef previewTexture;
};

class VReadRealSenseNode : public VCameraReadNode
{
public:
    VReadRealSenseNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override { DrawPreview(); }
};

class VReadZEDNode : public VCameraReadNode
{
public:
    VReadZEDNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VXReadOAKNode : public VCameraReadNode
{
public:
    VXReadOAKNode(uint32_t id, const glm::vec2& position);
    ~VXReadOAKNode() override;
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override { DrawPreview(); }
};

// A data node: runs when a downstream node pulls "Success" or "Coordinate".
class VXReadPrimeCoordinatesNode : public VLayerNode
{
public:
    VXReadPrimeCoordinatesNode(uint32_t id, const glm::vec2& position);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
};

// A data node over a Vortrack system (stage object type 18).
class VXGetVortrackDataNode : public VLayerNode
{
public:
    VXGetVortrackDataNode(uint32_t id, const glm::vec2& position);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
};

void RegisterCameraReadNodeMakers();
void UnregisterCameraReadNodeMakers();
