// The stage of the programs' Virtual-mode Okul 1.0 runs: a wall on a floor, a projector that
// throws what it is given onto both and an Okul camera (no device: Virtual mode renders it) that
// sees both.
#pragma once

#include "e2e/ProjectText.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace vxtest::okulvirtual
{
constexpr unsigned kWallId = 7301, kFloorId = 7302, kProjectorId = 7303, kCameraId = 7304;
inline const glm::vec3 kProjectorPosition(0.3f, 1.3f, 5.0f);
inline const glm::vec3 kCameraPosition(-1.1f, 1.9f, 5.4f);

// Yaw about +Y, then pitch about +X: a device looking down -Z turned to look at the target.
inline glm::quat LookAt(const glm::vec3& from, const glm::vec3& to)
{
    const glm::vec3 d = glm::normalize(to - from);
    return glm::angleAxis(std::atan2(-d.x, -d.z), glm::vec3(0, 1, 0)) * glm::angleAxis(std::asin(d.y), glm::vec3(1, 0, 0));
}

inline std::string Quat(const glm::quat& q)
{
    char text[128];
    std::snprintf(text, sizeof text, "[%.7f, %.7f, %.7f, %.7f]", q.x, q.y, q.z, q.w);
    return text;
}

inline std::string Vec(const glm::vec3& v)
{
    char text[128];
    std::snprintf(text, sizeof text, "[%.4f, %.4f, %.4f]", v.x, v.y, v.z);
    return text;
}

inline glm::quat ProjectorRotation() { return LookAt(kProjectorPosition, {0.0f, 0.8f, 0.0f}); }
inline glm::quat CameraRotation() { return LookAt(kCameraPosition, {0.1f, 0.7f, 0.8f}); }

// The projector's program: what it is given to show goes to its output as it is.
inline std::string PassThroughProgram()
{
    const int projector = static_cast<int>(kProjectorId);
    const std::string tick = Node(9101, 1, "Tick", 24.0f, "", "", Pin(9101, "VirtTickRunAaaaa", 9, "Run", true), projector);
    const std::string input =
        Node(9102, 53, "Input texture", 24.0f, "", "", Pin(9102, "VirtInTextureAaa", 7, "Texture", true), projector);
    const std::string output = Node(9103, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(9103, "VirtOutInLifeAaa", 9, "", false),
                                    Pin(9103, "VirtOutTextureAa", 7, "Texture", false), "", projector);
    return R"({"VXId": 9100, "Variables": [], "Nodes": [)" + tick + "," + input + "," + output +
           R"(], "Connections": [)" + Wire(9104, "VirtTickRunAaaaa", "VirtOutInLifeAaa", projector) + "," +
           Wire(9105, "VirtInTextureAaa", "VirtOutTextureAa", projector) + R"(], "Comments": []})";
}

// The four stage objects, in this order: a 4 x 2.25 m wall standing on a 4 x 4 m floor, the
// projector (640 x 360, 40° wide) lighting both and the camera "Okul 0" (1280 x 720) seeing both.
// The surfaces' pictures are 960 px across (about 4 mm a texel): every frame of a run draws them,
// and at 1,920 px it would draw four times the pixels, while the renders already resolve the
// patterns well within the goals a calibration is held to.
inline std::string StageObjects(const glm::quat& projector = ProjectorRotation(), const glm::quat& camera = CameraRotation())
{
    return R"({"VXId": 7301, "VXType": 0, "Type": 1, "Name": "Wall", "Pos": [0, 1.125, 0], "Size": [4, 2.25, 0.01],
       "Data": {"Resolution": [960, 540]}},
      {"VXId": 7302, "VXType": 0, "Type": 1, "Name": "Floor", "Pos": [0, 0, 2], "Size": [4, 4, 0.01],
       "Rot": [-0.7071068, 0, 0, 0.7071068], "Data": {"Resolution": [960, 960]}},
      {"VXId": 7303, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": )" +
           Vec(kProjectorPosition) + R"(, "Rot": )" + Quat(projector) + R"(,
       "Data": {"Okul": true, "Resolution": [640, 360], "Viewport": true, "Sources": [7301, 7302],
         "Setup": )" + PassThroughProgram() + R"(,
         "Capture": {"VFov": 23.3, "HShift": 0, "VShift": 0, "Frustum": false}}},
      {"VXId": 7304, "VXType": 0, "Type": 14, "Name": "Okul 0", "Pos": )" +
           Vec(kCameraPosition) + R"(, "Rot": )" + Quat(camera) + R"(,
       "Data": {"Okul": true, "Projectors": [7303], "Resolution": [1280, 720], "Sources": [7301, 7302],
         "Capture": {"VFov": 36.0, "HShift": 0, "VShift": 0, "Frustum": false}}})";
}
}  // namespace vxtest::okulvirtual
