// What the camera read nodes and the device-to-image pin conversion take from a camera device:
// its image holders (one image object per stream, overwritten in place with each new frame,
// and a change counter), and of an OptiTrack Prime camera its mode and its marker search. The
// camera device classes fill these in where they are registered; empty, no device answers and
// the nodes hand on nothing.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>

class CvMatSlot;
class VDeviceNode;

enum CameraStream : int32_t
{
    CameraStream_Depth = 0,   // a depth camera's depth image; an OAK camera's one image
    CameraStream_Colour = 1,  // a depth camera's colour image
};

struct CameraImageLinks
{
    // The holder of the stream, owned by the device; null when the device is no camera or has
    // no such stream. Main thread: the device overwrites it in its own per-frame step.
    std::function<const CvMatSlot*(VDeviceNode& device, CameraStream stream)> imageSlot;
    // A Prime camera's "VideoType" (2: object mode); false for any other device.
    std::function<bool(VDeviceNode& device, int32_t& videoType)> primeVideoType;
    // The image position of the last marker of the label the Prime camera sees inside its mask
    // (any, without mask); false, `out` untouched, when there is none or the device is no Prime.
    std::function<bool(VDeviceNode& device, int32_t label, glm::vec2& out)> findPrimeMarker;
};

CameraImageLinks& GetCameraImageLinks();
