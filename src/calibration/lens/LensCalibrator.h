// The "Lens calibrate" tool window: collects views of a ChArUco board or an asymmetric circles
// grid, live from a camera frame source or from the images of a folder, runs OpenCV's camera
// calibration over them and writes the camera matrix and distortion coefficients as
// calibration_results.xml into a run folder named by the start time of the run. A results file
// can be applied to undistort the shown image.
//
// Everything runs on the main thread inside Update, which the application calls every frame
// whether the window is open or not; only a Vimba frame source fills its frame on another thread.
#pragma once

#include "calibration/cameras/CameraDeviceOwner.h"
#include "core/util/FileDialogService.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <opencv2/aruco.hpp>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class GlTexture;
class VDeviceNode;

enum LensCalibrationStage : int
{
    LensStage_Idle = 0,
    LensStage_Grabbing = 1,
    LensStage_Preparing = 2,
    LensStage_Processing = 3,
    LensStage_Finishing = 4,
};
const char* LensCalibrationStageText(int stage);

struct CharucoSample
{
    cv::Mat image;
    std::vector<cv::Point2f> corners;
    std::vector<int> ids;
    std::vector<std::vector<cv::Point2f>> markerCorners;
    std::vector<int> markerIds;
};

struct CircleSample
{
    cv::Mat image;
    std::vector<cv::Point2f> centres;
};

struct VimbaCameraEntry
{
    std::string id;
    std::string name;
};

class LensCalibrator : public VPlainWindow
{
public:
    LensCalibrator();
    ~LensCalibrator() override;

    std::string GetTitle() override { return mTitle; }
    void DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void DrawSettingsPanel() override;

    // The per-frame step: the flash, the live or sample image, and the stage steps.
    void Update();

    void ScanCameras();
    void StartStream();
    // Stops and releases the running source (the Vimba system is shut down after a Vimba one).
    void StopStream();
    void LoadFolderImages(const std::string& folder);
    void ClearSamples();
    void BeginRun();
    void ProcessSamples();
    void RecordResult(bool found);
    bool Calibrate();
    bool CalibrateCirclesGrid();
    bool ReadResults();

    // What the three dialogs hand back (the first path; nothing when none was chosen).
    void OnWorkingFolderChosen(const FileDialogPaths& paths);
    void OnInputFolderChosen(const FileDialogPaths& paths);
    void OnXmlFileChosen(const FileDialogPaths& paths);

    // The pattern kind; read and written atomically.
    bool IsCharuco() const { return mCharuco.load(); }
    void SetCharuco(bool charuco) { mCharuco.exchange(charuco); }
    int SampleCount() const;
    // Detection of one grey image, as the live path does it: true when the pattern was found.
    bool DetectCharuco(const cv::Mat& grey, CharucoSample& sample);
    bool DetectCirclesGrid(const cv::Mat& grey, std::vector<cv::Point2f>& centres);
    // Why the pattern set up cannot be made into a board or grid; empty when it can.
    std::string PatternProblem() const;
    // True, with the problem in the log, when PatternProblem finds one.
    bool PatternRefused() const;

    // ---- state --------------------------------------------------------------------------------
    std::shared_ptr<CameraDeviceOwner> source;
    bool sourceIsVimba = false;
    int streamState = 0;
    int stage = LensStage_Idle;
    std::shared_ptr<GlTexture> preview;
    int imageWidth = 0, imageHeight = 0;
    std::string workingFolder;
    std::string inputFolder;
    std::filesystem::path runFolder;
    bool fromStream = true;
    int minSamples = 15;
    float circleDiameter = 0.015f;
    float circleSpacing = 0.02f;
    int circleRows = 4;      // X of the circles grid
    int circlesPerRow = 11;  // Y of the circles grid
    float squareLength = 0.035f;
    float markerLength = 0.021f;
    int squaresX = 7;
    int squaresY = 5;
    int sampleIndex = 0;
    bool showSample = false;
    std::vector<VimbaCameraEntry> vimbaCameras;
    std::vector<VDeviceNode*> primeNodes;
    const VimbaCameraEntry* chosenVimba = nullptr;
    VDeviceNode* chosenPrime = nullptr;
    // The node the running stream reads; the choice above may have moved on since "Start stream".
    VDeviceNode* streamedPrime = nullptr;
    bool apply = false;
    std::string xmlPath;
    int loadedWidth = 0, loadedHeight = 0;
    cv::Mat cameraMatrix, distortion;
    cv::Mat map1, map2;
    std::vector<CharucoSample> charucoSamples;
    std::vector<CircleSample> circleSamples;
    bool lastResult = true;
    float flash = 0.0f;
    int64_t flashStartNs = 0;
    // The last exported results file (empty until an export succeeded).
    std::filesystem::path lastExport;

private:
    // Camera nodes the project no longer holds are dropped (their stream stopped).
    void ForgetRemovedNodes();
    void MakePattern();
    void ShowImage(const cv::Mat& image);
    cv::Mat Undistorted(const cv::Mat& image);
    std::filesystem::path ExportFolder();
    void WriteSampleImages(const std::vector<cv::Mat>& images);
    bool WriteResults(double rms, const cv::Mat& K, const cv::Mat& D, int width, int height);

    std::string mTitle;
    std::atomic<bool> mCharuco{true};
    cv::Ptr<cv::aruco::Dictionary> mDictionary;
    cv::Ptr<cv::aruco::CharucoBoard> mBoard;
    cv::Ptr<cv::aruco::DetectorParameters> mDetectorParameters;
    cv::Ptr<cv::SimpleBlobDetector> mBlobDetector;
    std::vector<cv::KeyPoint> mKeypoints;
    std::vector<uint8_t> mGreyBuffer;
    cv::Mat mGrey;
    std::shared_ptr<FileDialogRequester> mWorkingFolderDialog, mInputFolderDialog, mXmlDialog;
};

// The process-wide calibrator; null before the controllers are made.
LensCalibrator* GetLensCalibrator();
void SetLensCalibrator(LensCalibrator* calibrator);
