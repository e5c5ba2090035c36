// Lens data of the calibration cameras: the lens table, matrices in the reader settings JSON,
// and the undistortion every reader applies to each frame before anybody sees it.
#pragma once

#include <opencv2/core/mat.hpp>
#include <rapidjson/fwd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

class JsonWriter;
using JsonValue = rapidjson::Value;

// While set (by the Okul v2 capture, with atomic exchanges) every reader stores frames as the
// camera gave them, without undistortion.
extern std::atomic<bool> OkulRawFramesRequested;

struct LensRecord
{
    int LensId = 0;
    cv::Mat CameraMatrix;  // 3 x 3 doubles
    cv::Mat Distortion;    // one row of doubles
};

// The process-wide library of the calibration cameras: the lens table, the count of live
// camera device nodes and whether the camera libraries have been started.
class OkulCameraLibrary
{
public:
    static OkulCameraLibrary& Get();

    // Replaces the lens table with the records of a lens file; false (table emptied, warning
    // under "Undistort") when the file cannot be read or is not a lens file. Records that are
    // malformed are skipped with a warning each.
    bool LoadLensTable(const std::filesystem::path& path);
    // Replaces the lens table with the records of a lens text ("<source>" names it in logs).
    bool ReadLensTable(const std::string& text, const std::string& source);
    // The table, read from the program's lens file the first time it is asked for.
    const std::vector<LensRecord>& LensTable();
    void SetLensTable(std::vector<LensRecord> table);
    static std::filesystem::path DefaultLensFile();

    int LiveCameraNodes = 0;
    bool LibrariesStarted = false;

private:
    std::vector<LensRecord> mLensTable;
    bool mLensTableRead = false;
};

// "Rows", "Columns" and "Data" (row after row, as doubles) into the open object.
void WriteJsonMatrix(const cv::Mat& matrix, JsonWriter& writer);
// Reads a matrix object into a Rows x Columns matrix of doubles. A missing or malformed object
// (sizes below 1, no "Data", a "Data" array whose length is not Rows x Columns or that holds
// anything but numbers) leaves the matrix as it was and gives false.
bool ReadJsonMatrix(cv::Mat& matrix, const JsonValue& object);

// Remaps the frame through the lens (fisheye model for lens 4, pinhole with radial and
// tangential terms otherwise) and gives true; copies it unchanged and gives false when raw
// frames are requested, there is no lens, or the lens matrices are empty or of a shape the
// lens model cannot take. The maps are built
// once for the frame size and kept; whoever changes the lens releases them.
bool UndistortFrame(cv::Mat source, cv::Mat cameraMatrix, cv::Mat distortion, int lensId,
                    cv::Mat& destination, cv::Mat& map1, cv::Mat& map2);

// Lens 0 empties both matrices (true); otherwise the first record of the lens in the table is
// copied into them (true), and a lens without a record leaves them as they are (false).
bool FindLensIntrinsics(int lensId, cv::Mat& cameraMatrix, cv::Mat& distortion);
