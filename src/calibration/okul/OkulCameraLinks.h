// What the Okul run and its window read and ask of an Okul camera (a stage object of type 14):
// its part in the run, its capture device, its frame requests, the projectors it sees, its
// calibration points and its saved images. The camera object binds these when it registers;
// while a link is unbound the camera counts as one that takes no part and has nothing to give,
// so a run finds no camera and is refused with the run's own message.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cv
{
class Mat;
}
class NodeTexture;
class ViewportActor;

// A camera's capture states as the run uses them.
enum OkulCameraCaptureState : int32_t
{
    OkulCamera_Idle = 0,
    OkulCamera_Starting = 2,
    OkulCamera_Stopping = 3,
    OkulCamera_Ready = 6,
    OkulCamera_FrameRequested = 8,
    OkulCamera_RenderRequested = 12,
};

// The state of a camera's capture device.
enum OkulCameraDeviceState : int32_t
{
    OkulDevice_None = 0,          // no device chosen
    OkulDevice_NotStreaming = 1,  // a device that gives no frames
    OkulDevice_Streaming = 2,
    OkulDevice_Streaming3DCal = 3,  // streaming, in its 3DCal capture preset
};

// One calibration point of a camera: its world position and where (0..1) the camera sees it.
struct OkulCameraPoint
{
    glm::vec3 world{0.0f};
    glm::vec2 position{0.0f};
};

struct OkulCameraLinks
{
    // The camera's "Okul" flag: set (silently, no undo) and committed as an edit.
    std::function<bool(ViewportActor&)> takesPart;
    std::function<void(ViewportActor&, bool)> setTakesPart;
    std::function<void(ViewportActor&, bool)> commitTakesPart;
    std::function<int32_t(ViewportActor&)> deviceState;
    // Switches the device's calibration capture on or off.
    std::function<void(ViewportActor&, bool)> setCaptureMode;
    // The capture state the run writes and the camera answers (OkulCameraCaptureState).
    std::function<std::atomic<int32_t>*(ViewportActor&)> captureState;
    std::function<void(ViewportActor&, int32_t)> setFrameIndex;
    // The last requested frame, copied; false when there is none.
    std::function<bool(ViewportActor&, cv::Mat&)> copyLastFrame;
    // The last virtual render, taken (the camera lets go of it); false when there is none.
    std::function<bool(ViewportActor&, cv::Mat&)> takeVirtualRender;
    // The projectors the camera sees (VXIds), for custom pairs.
    std::function<std::vector<uint32_t>(ViewportActor&)> projectors;
    std::function<void(ViewportActor&, std::vector<uint32_t>)> setProjectors;
    // The manual (true) or auto-generated calibration points.
    std::function<std::vector<OkulCameraPoint>(ViewportActor&, bool manual)> points;
    // Point edits, each its own undo step: move (the world position found anew), add at a
    // position (manual list), remove one, replace the auto-generated list.
    std::function<bool(ViewportActor&, bool manual, int index, const OkulCameraPoint& point)> movePoint;
    std::function<bool(ViewportActor&, const OkulCameraPoint& point)> addManualPoint;
    std::function<bool(ViewportActor&, bool manual, int index)> removePoint;
    std::function<void(ViewportActor&, bool manual)> clearPoints;
    std::function<void(ViewportActor&, const std::vector<OkulCameraPoint>&)> setAutoPoints;
    // The scene seen at a position (0..1): the world point and the position corrected to where
    // the point reprojects; false when nothing is hit.
    std::function<bool(ViewportActor&, glm::vec2 position, glm::vec3& world, glm::vec2& corrected)> unproject;
    // Saved images: the index, its selection (false when there is no such image), its path.
    std::function<int32_t(ViewportActor&)> savedImageIndex;
    std::function<bool(ViewportActor&, int32_t index)> selectSavedImage;
    std::function<std::string(ViewportActor&)> savedImagePath;
    // The pictures the window shows: live frame, virtual render, saved image.
    std::function<std::shared_ptr<NodeTexture>(ViewportActor&, int32_t dataSet)> texture;
    std::function<void(ViewportActor&)> refreshPreview;
};

OkulCameraLinks& GetOkulCameraLinks();
