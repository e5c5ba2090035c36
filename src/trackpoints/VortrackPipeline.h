// The people tracker's image steps, as functions over OpenCV matrices and plain records: the
// depth frame cleaned (grey, invert, threshold, morphology), the blobs found, each blob mapped
// through its sensor's placement to a point on the stage floor, and the points of all sensors
// merged into one farm (a close point of a newer frame replaces an older one). The stage
// objects feed these with snapshots taken on the main thread, so nothing here touches an object.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <cstdint>
#include <memory>
#include <vector>

// One point on the floor seen by a sensor (or received for it from another machine).
struct VortrackPoint
{
    int32_t sensorId = 0;  // 0 for a point received from another machine
    float x = 0.0f;        // stage x on the floor, metres
    float z = 0.0f;        // stage z, metres
    float imageX = 0.0f;   // image column, pixels (simulator: 0..1)
    float imageY = 0.0f;   // image row, pixels (simulator: 0..1)
    float height = 0.0f;   // metres
    float radius = 0.0f;   // metres
    int32_t frame = 0;     // the source's frame counter when the frame was taken
};

// The tracker's image settings, copied from the system's properties once per cycle.
struct VortrackFilterSettings
{
    bool invert = false;
    int threshold = 127;
    int morphType = 0;  // 0 none, 1 erode, 2 dilate, 3 open, 4 close
    int morphSize = 5;
    bool useArea = true;
    int areaMin = 40;
    int areaMax = 150;
    int minDistance = 50;
    int maxResults = 5;
    bool inward = true;
    float inwardFactor = 1.1f;
    bool fixedHeight = true;
};

// What a cycle needs of one sensor, taken on the main thread while it owns the farm.
struct VortrackSensorView
{
    uint32_t sensorId = 0;
    glm::mat4 world{1.0f};       // the sensor's world matrix (translation and rotation)
    float hfovDegrees = 86.0428f;
    float vfovDegrees = 50.0002f;
    float aspect = 1.0f;         // width over height of the picture
    glm::ivec2 resolution{0, 0};
    glm::vec3 editColour{1.0f};  // components 0..1
    bool sourceInverted = false;
    bool hasDepthRange = false;
    float nearMetres = 0.0f;
    float farMetres = 0.0f;

    float Height() const { return world[3][1]; }
};

// The floor area the sensor sees from its height: W = 2·y·tan(HFOV/2), D = W / aspect.
glm::vec2 VortrackFloorExtent(const VortrackSensorView& view);
// The floor point under an image point of an upright picture (row 0 at the top): u = x / w,
// v = y / h (w, h the resolution, or 512 × 512/aspect without one), placed at
// ((u − 0.5)·W, (0.5 − v)·D, −y) in the sensor's own space and taken through its world matrix.
glm::vec3 VortrackImageToStage(const VortrackSensorView& view, float x, float y);

// Grey image A and binary image B of a depth frame: 3 channels as BGR, 4 as BGRA, 1 copied;
// any other count gives empty images (false). Invert flips the non-zero pixels, the threshold
// (when not 0) makes B 255 above it and 0 elsewhere, and B is 8-bit before the morphology.
bool VortrackCleanFrame(const cv::Mat& frame, const VortrackFilterSettings& settings, cv::Mat& a, cv::Mat& b);

// The blob detector's parameters: OpenCV's defaults with colour, circularity, inertia and
// convexity filtering off, the area filter from the diameters (squared; the smaller one as the
// minimum) and the minimum distance between blobs in pixels.
cv::SimpleBlobDetector::Params VortrackDetectorParams(const VortrackFilterSettings& settings);
// Whether two settings give the same detector: the worker rebuilds its detector when the
// cycle's settings differ from the ones it was built with, however they were edited.
bool VortrackSameDetector(const VortrackFilterSettings& a, const VortrackFilterSettings& b);

// One sensor of the farm: its last processed frame's points and preview image.
struct VortrackFarmEntry
{
    uint32_t sensorId = 0;
    cv::Mat image;  // 8-bit BGR preview of the last processed frame
    std::vector<VortrackPoint> points;
    int lastFrame = -1;
};
using VortrackFarm = std::vector<VortrackFarmEntry>;

// The first point of the farm closer than d to (x, z) decides: of a frame at least as new the
// new point is a duplicate (true); of an older frame the old point is removed (false).
bool VortrackIsDuplicatePoint(VortrackFarm& farm, float x, float z, int32_t frame, float d);

// One new frame of a sensor through every step: the entry's points replaced by the blobs'
// floor points (at most maxResults − accepted of them, accepted counted up), its preview drawn,
// and each accepted point appended to `written` when given. The detector is the caller's, so
// that it is rebuilt only when its settings change.
void VortrackProcessFrame(VortrackFarm& farm, std::size_t entryIndex, const cv::Mat& frame, int32_t counter,
                          const VortrackSensorView& view, const VortrackFilterSettings& settings,
                          cv::SimpleBlobDetector& detector, int& accepted, std::vector<VortrackPoint>* written);

// True when every number of the point is finite (a point that is not is never sent).
bool VortrackPointIsFinite(const VortrackPoint& p);
