// The capture's files in a real working directory: a run of three groups keeps the patterns of
// both its resolutions and the images of every group side by side (the folders are cleared once
// when the run begins, not per group), patterns are made again only for a new resolution, what
// an earlier run left is gone, and an empty camera image ends the export with its line.
#include "calibration/okul2/CaptureExport.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/PointCloudResolver.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fstream>

namespace fs = std::filesystem;

namespace
{

std::vector<std::vector<cv::Mat>> Captures(size_t cameras, size_t count, int value)
{
    return std::vector<std::vector<cv::Mat>>(cameras, std::vector<cv::Mat>(count, cv::Mat(24, 32, CV_8UC1, cv::Scalar(value))));
}
}  // namespace

TEST(OkulCaptureExport, ARunKeepsEveryResolutionAndEveryGroupSideBySide)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    OKULControllerV2 controller;
    vxtest::TempFolder folder;
    for (const std::string& name : controller.stageFolders) fs::create_directories(folder.Path() / name);
    // What an earlier run left.
    std::ofstream(folder.Path() / "Stage1_CameraImages" / "C1_P9_IMG000.png") << "old";

    OkulCaptureExport run(controller, folder.Path());
    run.BeginRun();
    EXPECT_FALSE(fs::exists(folder.Path() / "Stage1_CameraImages" / "C1_P9_IMG000.png"));
    struct Group
    {
        uint32_t projector;
        int width, height;
    };
    const Group groups[] = {{10, 320, 200}, {11, 320, 200}, {12, 256, 160}};
    size_t patternCount = 0;
    for (const Group& g : groups)
    {
        const std::vector<cv::Mat>* patterns = nullptr;
        ASSERT_TRUE(run.PatternsFor(g.width, g.height, 16, patterns));
        ASSERT_NE(patterns, nullptr);
        ASSERT_FALSE(patterns->empty());
        EXPECT_EQ(patterns->front().cols, g.width);
        if (g.width == 320) patternCount = patterns->size();
        ASSERT_TRUE(run.WriteCameraImages(g.projector, {1, 2}, Captures(2, patterns->size(), int(g.projector))));
    }
    EXPECT_EQ(run.PatternSetsMade(), 2) << "equal resolutions in a row share their patterns";
    const fs::path patterns = folder.Path() / "Stage0_ProjectorPatterns";
    EXPECT_TRUE(fs::exists(patterns / ProjectorPatternFileName(320, 200, 0)));
    EXPECT_TRUE(fs::exists(patterns / ProjectorPatternFileName(256, 160, 0)));
    const fs::path images = folder.Path() / "Stage1_CameraImages";
    for (uint32_t projector : {10u, 11u, 12u})
        for (uint32_t camera : {1u, 2u})
            EXPECT_TRUE(fs::exists(images / CameraCaptureFileName(camera, projector, 0))) << camera << " " << projector;
    const cv::Mat first = cv::imread((images / CameraCaptureFileName(2, 10, int(patternCount) - 1)).string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.at<uchar>(0, 0), 10) << "the first group's images are its own";
    EXPECT_GT(vxtest::CountEntriesIn(images), 0);
}

TEST(OkulCaptureExport, AnEmptyCameraImageEndsTheExportWithItsLine)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    OKULControllerV2 controller;
    vxtest::TempFolder folder;
    for (const std::string& name : controller.stageFolders) fs::create_directories(folder.Path() / name);
    OkulCaptureExport run(controller, folder.Path());
    run.BeginRun();
    CapturedLog log;
    std::vector<std::vector<cv::Mat>> images = Captures(1, 3, 50);
    images[0][1] = cv::Mat();
    EXPECT_FALSE(run.WriteCameraImages(7, {3}, images));
    EXPECT_TRUE(log.Has("Okul", "Could not write"));
    EXPECT_NE(controller.LogText().find(CameraCaptureFileName(3, 7, 1)), std::string::npos);
}
