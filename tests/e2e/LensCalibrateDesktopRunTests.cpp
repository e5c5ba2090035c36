// The lens calibrator in the running desktop program, driven with real X input: TOOLS >
// "Lens calibrate" opens it, "From folder" loads the views of a ChArUco board that a camera of
// known focal lengths and distortion took (written into the default input folder below the
// program's data), "Begin" calibrates them, and calibration_results.xml holds the focal
// lengths, read back by OpenCV's Python reader.
#include "calibration/lens/LensViews.h"
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The results file of the one run folder below the working folder; empty while there is none.
fs::path ResultsFile(const fs::path& working)
{
    std::error_code error;
    if (!fs::is_directory(working, error)) return {};
    for (const auto& entry : fs::directory_iterator(working, error))
        if (entry.is_directory() && entry.path().filename() != "Input" &&
            fs::exists(entry.path() / "calibration_results.xml"))
            return entry.path() / "calibration_results.xml";
    return {};
}
}  // namespace

TEST(LensCalibrateDesktopRun, AFolderOfBoardViewsIsCalibratedFromTheToolsMenu)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path working = desktop.Program().DataDir() / "LensCalibrate";
    const fs::path input = working / "Input";
    fs::create_directories(input);
    const lenstest::LensCamera camera = lenstest::DefaultCamera();
    double metresPerPixel = 0.0;
    const cv::Mat board = lenstest::CharucoTarget(metresPerPixel);
    const lenstest::TargetViews views(board, metresPerPixel, camera);
    for (int i = 0; i < 16; ++i)
    {
        cv::Vec3d rvec, tvec;
        lenstest::TargetViews::Pose(i, 0.42, rvec, tvec);
        ASSERT_TRUE(cv::imwrite((input / ("view" + std::to_string(10 + i) + ".png")).string(), views.View(rvec, tvec)));
    }

    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.ClickMenuItem("TOOLS", "Lens calibrate")) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("From folder", {}, 1, 20s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForLog("Loaded 16 images")) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Begin", {}, 1, 20s)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForLog("Result exported!", 120s)) << desktop.Error();
    desktop.WaitFrames(5);
    const fs::path shot = desktop.Program().Folder().Path() / "lens-calibrate-desktop.png";
    desktop.Screenshot(shot);
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();

    const fs::path xml = ResultsFile(working);
    ASSERT_FALSE(xml.empty());
    EXPECT_TRUE(fs::exists(xml.parent_path() / "IM015.png"));
    const fs::path script = desktop.Program().Folder().Path() / "read_results.py";
    vxtest::WriteFile(script,
                      "import cv2,sys\n"
                      "fs=cv2.FileStorage(sys.argv[1],cv2.FILE_STORAGE_READ)\n"
                      "K=fs.getNode('camera_matrix').mat()\n"
                      "print(K[0,0],K[1,1],int(fs.getNode('width').real()),int(fs.getNode('height').real()))\n");
    // The system's Python, which Debian's python3-opencv serves.
    std::istringstream out(vxtest::CommandOutput("/usr/bin/python3 '" + script.string() + "' '" + xml.string() + "'"));
    double fx = 0, fy = 0;
    int width = 0, height = 0;
    out >> fx >> fy >> width >> height;
    EXPECT_NEAR(fx, camera.K(0, 0), 0.005 * camera.K(0, 0));
    EXPECT_NEAR(fy, camera.K(1, 1), 0.005 * camera.K(1, 1));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 960);
}
