// The captured images of an Okul v2 run, per projector and camera, and the dot detection on
// them: blobs found in the all-dots capture, centres refined on grey values, identities read from
// the code captures.
#pragma once

#include "calibration/okul2/VorexaDotPattern.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The detector's parameters as the Okul system keeps them; anything not here keeps OpenCV's
// defaults.
struct BlobDetectorSettings
{
    float thresholdStep = 10.f;
    float minThreshold = 50.f;
    float maxThreshold = 220.f;
    bool filterByArea = true;
    int minArea = 25;
    int maxArea = 5000;
    bool filterByCircularity = false;
    float minCircularity = 0.8f;
    bool filterByConvexity = false;
    float minConvexity = 0.87f;
    bool filterByInertia = false;
    float minInertiaRatio = 0.1f;
    bool filterByColor = true;
    int blobColor = 255;
};

cv::SimpleBlobDetector::Params BlobDetectorParams(const BlobDetectorSettings& settings);

struct ResolverCamera
{
    uint32_t cameraId = 0;
    std::string name;
    cv::Mat K, D;
    cv::Mat black, white, allDots;
    // The column-bit captures first, then the row-bit captures.
    std::vector<cv::Mat> codeCaptures;
    // BGR picture of the last detection.
    cv::Mat blobImage;
};

struct ResolverUnit
{
    uint32_t projectorId = 0;
    std::string projectorName;
    int width = 0, height = 0;
    int dotColumns = 0, dotRows = 0;
    std::shared_ptr<VorexaDotPattern> pattern;
    // Index column + row * columns.
    std::vector<cv::Point2f> dotGrid;
    std::vector<cv::Mat> patternImages;
    std::vector<ResolverCamera> cameras;
};

struct PointCloudResolver
{
    std::vector<ResolverUnit> units;
};

// What loading needs of one projector group: its projector and its cameras in order.
struct ResolverCameraInput
{
    uint32_t cameraId = 0;
    std::string name;
    cv::Mat K, D;
};
struct ResolverUnitInput
{
    uint32_t projectorId = 0;
    std::string projectorName;
    int width = 0, height = 0;
    std::vector<ResolverCameraInput> cameras;
};

// Load progress as the loader writes it: images of the current camera read so far, of how many.
struct ResolverLoadProgress
{
    std::atomic<int> done{0};
    std::atomic<int> total{0};
};

// File names of the stage folders.
std::string ProjectorPatternFileName(int width, int height, int index);
std::string CameraCaptureFileName(uint32_t cameraId, uint32_t projectorId, int index);
std::string BlobPreviewFileName(uint32_t cameraId, uint32_t projectorId);

constexpr const char* kPatternsFolder = "Stage0_ProjectorPatterns";
constexpr const char* kCameraImagesFolder = "Stage1_CameraImages";
constexpr const char* kPointCloudsFolder = "Stage3_PointClouds";

// Fills the resolver with one unit per group: the projector patterns from the patterns folder,
// every camera's captures from the camera folder. True only when every image was found; every
// failure is logged once ("Okul"). The working directory is created when missing. With a stop
// every image is read as a step of its own (OkulDetachedStep.h): once the stop is raised the load
// ends at once, false, with nothing more read; a read in flight ends by itself.
bool LoadPatternImages(const std::filesystem::path& workingDirectory, int dotBoxSize,
                       const std::vector<ResolverUnitInput>& groups, PointCloudResolver& resolver,
                       ResolverLoadProgress* progress = nullptr, const std::atomic<bool>* stop = nullptr);

struct DecodedDot
{
    cv::Point2f position;
    int column = -1;
    int row = -1;
    int id = -1;
    bool valid = false;
};

// The grey-value centroid of the square of side 2 (round(radius) + 2) around the position, cut to
// the image; the position itself when the window is empty or black.
cv::Point2f RefineBlobCentre(const cv::Mat& image, cv::Point2f position, float radius);

// The dot's column and row read at its pixel, each code capture's bit set when brighter than
// halfway between black and all dots. Invalid when the pixel lies outside any capture, the dot is
// less than 15 grey levels above black, or the codes name no column or row.
DecodedDot DecodeDotIdentity(cv::Point2f position, const std::vector<cv::Mat>& codeCaptures,
                             const VorexaDotPattern& pattern, const cv::Mat& allDots, const cv::Mat& black);

enum class DetectionUse
{
    Reconstruction,
    Preview
};

struct CameraDetection
{
    int candidates = 0;
    std::vector<DecodedDot> dots; // valid dots only
};

// Detects and identifies the dots one camera saw of one projector and draws its blob image. With
// a store folder the blob image is written there (the reconstruction keeps an existing file, the
// preview overwrites). A camera with an empty or mismatched black or all-dots capture finds
// nothing. With a stop the detection over the picture and the blob image's write run as steps of
// their own (OkulDetachedStep.h) and the stop is looked at between them and the dots: once it is
// raised the detection ends at once with what it has, and no blob image is drawn or written (one
// in flight ends by itself).
CameraDetection DetectCameraDots(ResolverCamera& camera, uint32_t projectorId, const VorexaDotPattern& pattern,
                                 const BlobDetectorSettings& settings, DetectionUse use,
                                 const std::filesystem::path& storeFolder = {}, const std::atomic<bool>* stop = nullptr);

// Per camera of the reconstruction: dot id to refined centre.
using DotObservations = std::map<int, cv::Point2f>;
DotObservations ObservationsOf(const CameraDetection& detection);

// The blob preview: loads the groups, runs the detection for the chosen projector's cameras when
// asked to and lists the preview file of each of them that exists (camera id, path). previewIndex
// 3 shows blob images, 1 black, 2 white, anything else the all-dots capture. Cameras already in
// the list are left out. False when loading failed (logged) or the stop was raised.
struct BlobPreviewRequest
{
    uint32_t blobProjectorId = 0; // 0: none chosen
    int previewIndex = 3;
    bool detect = true;
    bool storeCapturedImages = true;
    int dotBoxSize = 48;
    BlobDetectorSettings settings;
    // The flow's stop: looked at before and during every image read or written, camera and
    // detection step; once raised the preview ends at once ("Previews stopped."), false, with no
    // more images read or blob images written.
    const std::atomic<bool>* stop = nullptr;
    // The project the previews were started in (taken on the main thread): its "Okul" folder is
    // where the worker reads and writes.
    std::filesystem::path projectFile;
};
bool PreviewBlobs(const std::filesystem::path& workingDirectory, const std::vector<ResolverUnitInput>& groups,
                  const BlobPreviewRequest& request, std::vector<std::pair<uint32_t, std::string>>& previews);
