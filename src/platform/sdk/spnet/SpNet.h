// The StagePrecision network kit's parse as the StagePrecision receiver calls it: a datagram's
// head (version, timestamp, sender id) and its list of objects (rigid bodies, tracked points,
// movable objects, cameras with their lens values, and kinds the receiver ignores). The
// receiver's socket and multicast join are its own; only this parse is the kit's. The default
// kit is absent: it reads nothing, so every datagram is dropped (the receiver says so in its
// status). Tests install the test kit, which reads a plain layout of its own (SpNetTestKit.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxspnet
{
enum ObjectType : int
{
    ObjectRigidBody = 1,
    ObjectTrackedPoint = 2,
    ObjectMovable = 3,
    ObjectLight = 4,
    ObjectCamera = 5,
    ObjectSensor = 6,
    ObjectGeneric = 7,
};

struct Head
{
    uint8_t version = 0;
    uint64_t timestamp = 0;
    uint16_t senderId = 0;
};

// A camera's lens values, in the order the receiver keeps them.
struct CameraLens
{
    float fovX = 0, aspectRatio = 0, focus = 0, zoom = 0, k1 = 0, k2 = 0, p1 = 0, p2 = 0, centerX = 0, centerY = 0,
          projectionAreaX = 0, overscan = 0, focusDistance = 0, aperture = 0, diaphragmOpening = 0;
};

struct Object
{
    int type = 0;
    uint16_t id = 0;  // the kit's unsigned id; the receiver keeps it as a signed 16-bit value
    std::string name;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};  // radians
    CameraLens lens;                // cameras only
};

inline constexpr uint8_t kAcceptedVersion = 5;

class Kit
{
public:
    virtual ~Kit() = default;
    virtual bool Available() const = 0;
    // The head and the objects of a datagram; false when the kit takes nothing of it (another
    // version, or bytes it cannot read).
    virtual bool Parse(const uint8_t* bytes, std::size_t length, Head& head, std::vector<Object>& objects) = 0;
};

// The kit the receiver uses: the absent one unless another was installed.
Kit& GetKit();
// Installs `kit` (not owned; null restores the absent one).
void SetKit(Kit* kit);
constexpr const char* kKitAbsentStatus = "StagePrecision kit not available: datagrams are dropped";
}  // namespace vxspnet
