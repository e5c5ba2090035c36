// What the Okul v2 reconstruction keeps between its run and the alignment: the cameras' poses
// and observations and the projectors' dots, all in the reconstruction frame (the OpenCV camera
// frame of the unit's first camera: x right, y down, z forward; unit length the baseline of the
// unit's first camera pair). The Okul system holds one; the reconstruction writes it, the
// alignment only reads it, so the alignment can be repeated without reconstructing again.
#pragma once

#include <glm/mat4x4.hpp>
#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CachedCameraGeometry
{
    uint32_t cameraId = 0; // the camera's stage object
    std::string name;
    // x_camera = R X + t.
    cv::Matx33d R = cv::Matx33d::eye();
    cv::Vec3d t{0.0, 0.0, 0.0};
    cv::Mat K, D;
    // Dot id -> ideal (undistorted) pixel position, of the dots of the unit baked last.
    std::map<int, cv::Point2f> observations;
    // Columns and rows of the camera's all-dots capture.
    cv::Size imageSize;
};

struct CachedProjectorGeometry
{
    uint32_t projectorId = 0; // the projector's stage object
    std::string name;
    // Reconstruction-frame points and the projector pixels that lit them, same order and length.
    std::vector<cv::Point3f> points;
    std::vector<cv::Point2f> pixels;
    // Per point: its dot id and the ideal pixel positions where the cameras saw it (camera id).
    std::vector<int> dotIds;
    std::vector<std::map<uint32_t, cv::Point2f>> views;
    cv::Size resolution;
    // The frame the points are in: the unit's first camera and its root camera. A later unit
    // baked in another frame carries the points into its own over the cameras both units
    // registered; a projector that could not be carried stays in its old frame, cannot be
    // aligned with the cache's current one, and says why here.
    uint32_t frameCamera0 = 0;
    uint32_t frameRoot = 0;
    std::string notCarried;
};

struct UnitGeometryCache
{
    std::map<uint32_t, CachedCameraGeometry> cameras;
    std::map<uint32_t, CachedProjectorGeometry> projectors;
    // Dot id -> point of the unit baked last.
    std::map<int, cv::Point3f> dotCloud;
    bool baked = false;
    // Set by the calibration flow after it applied pose results, so the rendered clouds rebuild.
    bool changed = false;
    // World matrix of the first camera's stage object at bake time.
    glm::mat4 camera0World{1.0f};
    // Stage distance between the first camera and the root camera.
    float virtualBaseline = 1.0f;
    // The frame of the cameras and the dot cloud (see CachedProjectorGeometry).
    uint32_t frameCamera0 = 0;
    uint32_t frameRoot = 0;
    // The projector of the unit baked last, whose dots the dot cloud holds.
    uint32_t lastProjector = 0;

    void Clear()
    {
        cameras.clear();
        projectors.clear();
        dotCloud.clear();
        baked = false;
        changed = false;
        camera0World = glm::mat4(1.0f);
        virtualBaseline = 1.0f;
        frameCamera0 = 0;
        frameRoot = 0;
        lastProjector = 0;
    }

    // A copy that shares no pixel data with this one: a worker thread can own it outright.
    UnitGeometryCache DeepCopy() const
    {
        UnitGeometryCache copy = *this;
        for (auto& entry : copy.cameras)
        {
            entry.second.K = entry.second.K.clone();
            entry.second.D = entry.second.D.clone();
        }
        return copy;
    }
};
