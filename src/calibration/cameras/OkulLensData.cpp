// The lens table, the matrix members of the reader settings and the per-frame undistortion.
#include "calibration/cameras/OkulLensData.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"
#include "platform/OutsideJson.h"
#include "stage/StageModels.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>


std::atomic<bool> OkulRawFramesRequested{false};

namespace
{
constexpr int kFisheyeLens = 4;

// Distortion lengths OpenCV's pinhole model takes; the fisheye model takes exactly 4.
bool IsDistortionLength(int lensId, int count)
{
    if (lensId == kFisheyeLens) return count == 4;
    return count == 4 || count == 5 || count == 8 || count == 12 || count == 14;
}
}

OkulCameraLibrary& OkulCameraLibrary::Get()
{
    static OkulCameraLibrary library;
    return library;
}

std::filesystem::path OkulCameraLibrary::DefaultLensFile() { return StageResourceDir() / "okul" / "lenses.json"; }

const std::vector<LensRecord>& OkulCameraLibrary::LensTable()
{
    // Read once: a device node asks every frame while its lens has no record.
    if (!mLensTableRead) LoadLensTable(DefaultLensFile());
    return mLensTable;
}

void OkulCameraLibrary::SetLensTable(std::vector<LensRecord> table)
{
    mLensTable = std::move(table);
    mLensTableRead = true;
}

bool OkulCameraLibrary::LoadLensTable(const std::filesystem::path& path)
{
    mLensTableRead = true;
    // Read as an outside file: a named pipe at the path would hold the reader in its open until
    // something wrote into it, and a device could hand out bytes without end.
    std::string text;
    if (const OutsideFileResult read = ReadOutsideFile(path, text); !read.Ok())
    {
        mLensTable.clear();
        LogMessage("Undistort", LogLevel_Warning, "Lens file %s could not be opened: %s", path.string().c_str(),
                   read.error.c_str());
        return false;
    }
    return ReadLensTable(text, path.string());
}

bool OkulCameraLibrary::ReadLensTable(const std::string& text, const std::string& source)
{
    mLensTableRead = true;
    mLensTable.clear();
    rapidjson::Document doc;
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(doc, text, &failure))
    {
        LogMessage("Undistort", LogLevel_Warning, "%s", vxplatform::DescribeJsonFailure(source, failure).c_str());
        return false;
    }
    if (!doc.IsObject() || !doc.HasMember("Lenses") || !doc["Lenses"].IsArray())
    {
        LogMessage("Undistort", LogLevel_Warning, "%s: no \"Lenses\" array", source.c_str());
        return false;
    }
    const auto& lenses = doc["Lenses"];
    for (rapidjson::SizeType i = 0; i < lenses.Size(); ++i)
    {
        const auto& entry = lenses[i];
        LensRecord record;
        bool ok = entry.IsObject() && entry.HasMember("Lens") && entry["Lens"].IsInt() && entry["Lens"].GetInt() > 0 &&
                  entry.HasMember("Intrinsics") && entry.HasMember("Distortion");
        if (ok)
        {
            record.LensId = entry["Lens"].GetInt();
            ok = ReadJsonMatrix(record.CameraMatrix, entry["Intrinsics"]) &&
                 ReadJsonMatrix(record.Distortion, entry["Distortion"]) && record.CameraMatrix.rows == 3 &&
                 record.CameraMatrix.cols == 3 && record.Distortion.rows == 1 &&
                 IsDistortionLength(record.LensId, record.Distortion.cols);
        }
        if (!ok)
        {
            LogMessage("Undistort", LogLevel_Warning,
                       "%s: lens entry %u skipped (it needs \"Lens\" > 0, a 3 x 3 \"Intrinsics\" and a one-row "
                       "\"Distortion\" the lens model takes)",
                       source.c_str(), static_cast<unsigned>(i));
            continue;
        }
        mLensTable.push_back(std::move(record));
    }
    return true;
}

void WriteJsonMatrix(const cv::Mat& matrix, JsonWriter& writer)
{
    cv::Mat values;
    if (!matrix.empty()) matrix.convertTo(values, CV_64F);
    writer.Key("Rows");
    writer.Int(matrix.rows);
    writer.Key("Columns");
    writer.Int(matrix.cols);
    writer.Key("Data");
    writer.StartArray();
    for (int r = 0; r < values.rows; ++r)
        for (int c = 0; c < values.cols; ++c) writer.Double(values.at<double>(r, c));
    writer.EndArray();
}

bool ReadJsonMatrix(cv::Mat& matrix, const JsonValue& object)
{
    if (!object.IsObject()) return false;
    auto readSize = [&](const char* key) -> int64_t {
        auto it = object.FindMember(key);
        if (it == object.MemberEnd() || !it->value.IsInt64()) return 0;
        return it->value.GetInt64();
    };
    const int64_t rows = readSize("Rows");
    const int64_t columns = readSize("Columns");
    auto data = object.FindMember("Data");
    if (rows < 1 || columns < 1 || data == object.MemberEnd()) return false;
    // The element count is checked before anything is made, so neither a short array nor a
    // huge size is ever used. Each side is at most the count, so the product is taken only of
    // sizes it cannot overflow (3 x 6148914691236517206 wraps round to 2 in 64 bits).
    const int64_t count = data->value.IsArray() ? static_cast<int64_t>(data->value.Size()) : -1;
    if (count < 1 || rows > count || columns > count || rows * columns != count)
    {
        LogMessage("Undistort", LogLevel_Warning,
                   "Matrix \"Data\" does not hold %lld x %lld numbers: the matrix is kept as it was",
                   static_cast<long long>(rows), static_cast<long long>(columns));
        return false;
    }
    for (const auto& element : data->value.GetArray())
        if (!element.IsNumber())
        {
            LogMessage("Undistort", LogLevel_Warning, "Matrix \"Data\" holds a value that is not a number: the "
                                                      "matrix is kept as it was");
            return false;
        }
    cv::Mat read(static_cast<int>(rows), static_cast<int>(columns), CV_64F);
    rapidjson::SizeType k = 0;
    for (int r = 0; r < read.rows; ++r)
        for (int c = 0; c < read.cols; ++c) read.at<double>(r, c) = data->value[k++].GetDouble();
    matrix.release();
    matrix = read;
    return true;
}

bool UndistortFrame(cv::Mat source, cv::Mat cameraMatrix, cv::Mat distortion, int lensId, cv::Mat& destination,
                    cv::Mat& map1, cv::Mat& map2)
{
    // Lens data the lens model cannot take (a project's matrices of another shape) passes the
    // frames through like no lens at all, every frame, without a line per frame.
    const bool usable = cameraMatrix.rows == 3 && cameraMatrix.cols == 3 &&
                        (distortion.rows == 1 || distortion.cols == 1) &&
                        IsDistortionLength(lensId, static_cast<int>(distortion.total()));
    if (OkulRawFramesRequested.load() || lensId == 0 || cameraMatrix.empty() || distortion.empty() || source.empty() ||
        !usable)
    {
        destination.release();
        source.copyTo(destination);
        return false;
    }
    // The maps belong to one lens and one frame size: a frame of another size needs its own.
    if (map1.empty() || map2.empty() || map1.cols != source.cols || map1.rows != source.rows)
    {
        map1.release();
        map2.release();
        const cv::Size size(source.cols, source.rows);
        try
        {
            if (lensId == kFisheyeLens)
                cv::fisheye::initUndistortRectifyMap(cameraMatrix, distortion, cv::Mat::eye(3, 3, CV_64F),
                                                     cameraMatrix, size, CV_16SC2, map1, map2);
            else
                cv::initUndistortRectifyMap(cameraMatrix, distortion, cv::Mat(), cameraMatrix, size, CV_16SC2,
                                            map1, map2);
        }
        catch (const cv::Exception& e)
        {
            // Lens data read from a project that the model cannot take: the frame passes through.
            map1.release();
            map2.release();
            LogMessage("Undistort", LogLevel_Warning, "Undistortion maps not made: %s", e.what());
            destination.release();
            source.copyTo(destination);
            return false;
        }
    }
    cv::remap(source, destination, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    return true;
}

bool FindLensIntrinsics(int lensId, cv::Mat& cameraMatrix, cv::Mat& distortion)
{
    if (lensId == 0)
    {
        cameraMatrix.release();
        distortion.release();
        return true;
    }
    for (const LensRecord& record : OkulCameraLibrary::Get().LensTable())
    {
        if (record.LensId != lensId) continue;
        cameraMatrix = record.CameraMatrix.clone();
        distortion = record.Distortion.clone();
        return true;
    }
    return false;
}
