// What the Okul v2 capture writes into its working directory: the dot patterns of every
// projector resolution of the run ("Stage0_ProjectorPatterns") and the camera images of every
// camera and projector pair ("Stage1_CameraImages"), the names the reconstruction loads.
//
// Both folders are cleared once, when a run begins, never between groups: the reconstruction
// needs the patterns of every resolution and the images of every group of the run side by
// side. A pattern set is made again only when the next group's resolution differs from the
// previous group's.
//
// Used on the capture's worker thread; logs through the controller and counts its progress
// there. Each file is written as a step of its own (OkulDetachedStep.h) that the controller's
// abort flag does not wait for: once it is raised nothing more is written, the file in flight
// ending by itself.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <vector>

class OKULControllerV2;

class OkulCaptureExport
{
public:
    OkulCaptureExport(OKULControllerV2& controller, std::filesystem::path workingDirectory)
        : m_controller(controller), m_folder(std::move(workingDirectory))
    {
    }
    // A stopped run's patterns are let go on a thread of their own (OkulDetachedStep.h).
    ~OkulCaptureExport();
    OkulCaptureExport(const OkulCaptureExport&) = delete;
    OkulCaptureExport& operator=(const OkulCaptureExport&) = delete;

    // Clears both image folders (a folder that cannot be cleared is logged, the run goes on).
    void BeginRun();
    // The dot images for a projector of this resolution: made and written when the resolution
    // differs from the previous call's, else the images made then. False on abort, on a pattern
    // that cannot be made or on a file that cannot be written (logged).
    bool PatternsFor(int width, int height, int dotBoxSize, const std::vector<cv::Mat>*& images);
    // One list per camera (same order as cameraIds), one image per pattern index. False on
    // abort or on an image that cannot be written (an empty one among them; logged).
    bool WriteCameraImages(uint32_t projectorId, const std::vector<uint32_t>& cameraIds,
                           const std::vector<std::vector<cv::Mat>>& images);

    int PatternSetsMade() const { return m_patternSets; }

private:
    std::filesystem::path Folder(int stage) const;

    OKULControllerV2& m_controller;
    std::filesystem::path m_folder;
    int m_width = 0, m_height = 0;
    std::vector<cv::Mat> m_patterns;
    int m_patternSets = 0;
};
