// The ArUco board and gray-code images of a projector's ArUco calibration.
#include "calibration/okul2/VXArucoPatternGenerator.h"

#include "calibration/okul/OkulGrayCodeDecoder.h"
#include "calibration/okul2/VorexaDotPattern.h"
#include "calibration/okul2/OkulWorkerLog.h"
#include "core/util/LogMessage.h"

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace
{
// A 4x4 marker with its one-bit border is six bits across: below that no pixel grid holds it.
constexpr int32_t kSmallestMarker = 6;
}

// The cell is a tenth of the longer side and the shorter side gets as many whole cells as fit, so
// a board has at most 10 x 10 markers. At 1920 x 1080 that is 10 columns, int(5.6) = 5 rows and
// cells of 192 pixels.
VXArucoPatternGenerator::VXArucoPatternGenerator(int32_t width_, int32_t height_) : width(width_), height(height_)
{
    // Without a usable size every count stays 0, which MarkerOrigin and Generate test for before
    // they divide or draw.
    if (width <= 0 || height <= 0) return;
    const float aspect = float(width) / float(height);
    if (aspect > 1.0f)
    {
        columns = 10;
        rows = int32_t(10.0f / aspect);
        cellSize = width / 10;
    }
    else
    {
        rows = 10;
        columns = int32_t(aspect * 10.0f);
        cellSize = height / 10;
    }
    // The division rounds down and the marker takes the rest: a cell of 192 gives a margin of 48
    // and a marker of 96. A cell of 10 gives 2 and 6, just large enough for Generate; a cell of 9
    // gives 2 and 5 and is refused.
    margin = cellSize / 4;
    markerSize = cellSize - 2 * margin;
    // The same rule as OpenCV's gray-code pattern, so the counts match the images it makes.
    grayColumnBits = GrayCodeBits(width);
    grayRowBits = GrayCodeBits(height);
    grayImageCount = 2 * (grayColumnBits + grayRowBits);
}

cv::Point VXArucoPatternGenerator::MarkerOrigin(int id) const
{
    if (columns <= 0) return {};
    // At 1920 x 1080 marker 13 is column 3 of row 1, so its corner is (3 * 192 + 48, 192 + 48) =
    // (624, 240).
    return {(id % columns) * cellSize + margin, (id / columns) * cellSize + margin};
}

bool VXArucoPatternGenerator::Generate(std::vector<cv::Mat>& images) const
{
    images.clear();
    // The marker count is 0 for a very long picture: at 2000 x 100 the cells are 200 pixels wide
    // and no row fits.
    if (width <= 0 || height <= 0 || width > kMaxPatternSide || height > kMaxPatternSide ||
        markerSize < kSmallestMarker || MarkerCount() <= 0)
    {
        OkulLog(LogLevel_Error, "ArUco pattern: resolution %d x %d is too small for a marker board.",
                   width, height);
        return false;
    }
    try
    {
        images.resize(size_t(ImageCount()));
        const cv::Size size(width, height);
        images[0] = cv::Mat(size, CV_8UC1, cv::Scalar(255));
        const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_100);
        cv::Mat marker;
        for (int id = 0; id < MarkerCount(); ++id)
        {
            cv::aruco::drawMarker(dictionary, id, markerSize, marker, 1);
            // The target is a view into the board with the marker's own size and type, so the copy
            // writes into the board's pixels instead of allocating a new image.
            marker.copyTo(images[0](cv::Rect(MarkerOrigin(id), cv::Size(markerSize, markerSize))));
        }

        std::vector<cv::Mat> made = MakeGrayCodeImages(width, height);
        // The made list ends with the white and the black image, so it holds grayImageCount + 2
        // entries; the board in slot 0 is the one that makes up the difference to ImageCount().
        if (made.size() + 1 != images.size())
        {
            OkulLog(LogLevel_Error, "ArUco pattern: %zu gray-code images where %d were expected.",
                       made.size() < 2 ? size_t(0) : made.size() - 2, int(grayImageCount));
            images.clear();
            return false;
        }
        for (size_t k = 0; k < made.size(); ++k)
        {
            cv::resize(made[k], images[k + 1], size, 0, 0, cv::INTER_LINEAR);
            made[k].release();
        }
    }
    catch (const cv::Exception& e)
    {
        OkulLog(LogLevel_Error, "ArUco pattern: %s", e.what());
        images.clear();
        return false;
    }
    return true;
}
