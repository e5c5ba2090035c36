// The ArUco calibration images: board layout per resolution, the markers found by OpenCV's
// detector where they were placed, and the gray-code images decoding back to projector pixels.
#include "calibration/okul2/VXArucoPatternGenerator.h"

#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/structured_light/graycodepattern.hpp>

#include <string>

namespace
{
// Checks the marker board and the gray-code images by handing them to OpenCV's own detector and
// decoder. The numbers in kBoards are written out by hand, so they test the layout and also give
// the places where markers are expected. Generate fills one list whose order the tests rely on:
// the marker board first, then the gray-code images, then white, then black. The last test feeds
// sizes that must be refused with a log message and an empty list.
struct BoardCase
{
    int width, height;
    // The longer side is split into 10 cells, the margin is a quarter cell rounded down, and the
    // marker takes the rest: 1023 x 769 gives cell 102, 7 rows, margin 25 and marker 102 - 2 * 25
    // = 52. Gray images come two per bit of each axis: 1366 needs 11 bits and 768 needs 10, so 42.
    int columns, rows, cell, margin, marker, grayImages;
};

// No board here has more than 10 x 10 cells, so the 100 ids of DICT_4X4_100 are enough.
const BoardCase kBoards[] = {
    {1920, 1080, 10, 5, 192, 48, 96, 44},
    {1080, 1920, 5, 10, 192, 48, 96, 44},
    {1000, 1000, 10, 10, 100, 25, 50, 40},
    {1366, 768, 10, 5, 136, 34, 68, 42},
    {1023, 769, 10, 7, 102, 25, 52, 40},
};

std::string Name(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

TEST(VXArucoPatternGenerator, LayoutPerResolution)
{
    for (const BoardCase& c : kBoards)
    {
        SCOPED_TRACE(Name(c.width, c.height));
        const VXArucoPatternGenerator board(c.width, c.height);
        EXPECT_EQ(board.columns, c.columns);
        EXPECT_EQ(board.rows, c.rows);
        EXPECT_EQ(board.cellSize, c.cell);
        EXPECT_EQ(board.margin, c.margin);
        EXPECT_EQ(board.markerSize, c.marker);
        EXPECT_EQ(board.grayImageCount, c.grayImages);
        EXPECT_EQ(board.ImageCount(), c.grayImages + 3);
    }
}

TEST(VXArucoPatternGenerator, MarkersAreDetectedWhereTheyWerePlaced)
{
    const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_100);
    for (const BoardCase& c : kBoards)
    {
        SCOPED_TRACE(Name(c.width, c.height));
        const VXArucoPatternGenerator board(c.width, c.height);
        std::vector<cv::Mat> images;
        ASSERT_TRUE(board.Generate(images));
        ASSERT_EQ(int(images.size()), board.ImageCount());
        for (const cv::Mat& image : images)
        {
            ASSERT_EQ(image.type(), CV_8UC1);
            ASSERT_EQ(image.size(), cv::Size(c.width, c.height));
        }

        std::vector<int> ids;
        std::vector<std::vector<cv::Point2f>> corners;
        cv::aruco::detectMarkers(images[0], dictionary, corners, ids);
        ASSERT_EQ(int(ids.size()), c.columns * c.rows);
        // Indexed by id, which is why the count and the id range are asserted before it is used.
        // As many ids as cells, with none repeated, means each marker was found exactly once.
        std::vector<bool> seen(ids.size(), false);
        for (size_t k = 0; k < ids.size(); ++k)
        {
            const int id = ids[k];
            ASSERT_GE(id, 0);
            ASSERT_LT(id, c.columns * c.rows);
            EXPECT_FALSE(seen[size_t(id)]) << id;
            seen[size_t(id)] = true;
            // Corner 0 is the marker's top-left; ids run row by row.
            const float x = float((id % c.columns) * c.cell + c.margin);
            // On the 1920 x 1080 board id 13 is column 3, row 1, so its top-left is expected at (3
            // * 192 + 48, 192 + 48) = (624, 240).
            const float y = float((id / c.columns) * c.cell + c.margin);
            EXPECT_NEAR(corners[k][0].x, x, 1.5f) << id;
            EXPECT_NEAR(corners[k][0].y, y, 1.5f) << id;
            // Corner 2 is the opposite one. The marker's last pixel lies one short of x + marker,
            // which the tolerance has to cover.
            EXPECT_NEAR(corners[k][2].x, x + float(c.marker), 1.5f) << id;
            EXPECT_NEAR(corners[k][2].y, y + float(c.marker), 1.5f) << id;
        }
    }
}

// The board is OpenCV's own grid board of the same markers: drawn by OpenCV at one pixel per
// pixel with the same margin, it matches the generated board cell for cell.
TEST(VXArucoPatternGenerator, BoardMatchesOpenCvGridBoard)
{
    const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_100);
    for (const BoardCase& c : kBoards)
    {
        SCOPED_TRACE(Name(c.width, c.height));
        const VXArucoPatternGenerator board(c.width, c.height);
        std::vector<cv::Mat> images;
        ASSERT_TRUE(board.Generate(images));
        // Neighbouring markers are separated by the margins of two cells, hence 2 * margin. For
        // 1920 pixels that is 10 * 96 + 9 * 96 = 1824, and the outer margins of 48 bring it to the
        // full 1920, so OpenCV draws without scaling.
        const cv::Ptr<cv::aruco::GridBoard> grid =
            cv::aruco::GridBoard::create(c.columns, c.rows, float(c.marker), float(2 * c.margin), dictionary, 0);
        const cv::Size area(c.columns * c.cell, c.rows * c.cell);
        cv::Mat drawn;
        grid->draw(area, drawn, c.margin, 1);
        ASSERT_EQ(drawn.size(), area);
        cv::Mat difference;
        cv::absdiff(drawn, images[0](cv::Rect(cv::Point(0, 0), area)), difference);
        EXPECT_EQ(cv::countNonZero(difference), 0);
        // Outside the cells the board stays white.
        cv::Mat outside = images[0].clone();
        // The cells are painted white in a copy, so a black pixel that still turns up can only lie
        // in the strip they leave free.
        outside(cv::Rect(cv::Point(0, 0), area)).setTo(cv::Scalar(255));
        EXPECT_EQ(cv::countNonZero(outside), c.width * c.height);
    }
}

// As a camera would see it: the board thrown at a slant and softened, every marker still found
// at its place on the slanted board.
TEST(VXArucoPatternGenerator, MarkersAreDetectedInASlantedBlurredView)
{
    const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_100);
    for (const BoardCase& c : {kBoards[0], kBoards[4]})
    {
        SCOPED_TRACE(Name(c.width, c.height));
        const VXArucoPatternGenerator board(c.width, c.height);
        std::vector<cv::Mat> images;
        ASSERT_TRUE(board.Generate(images));
        const float w = float(c.width), h = float(c.height);
        const std::vector<cv::Point2f> from = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        // The target corners stay within the view, so no marker is cut off by the slant.
        const std::vector<cv::Point2f> to = {
            {0.05f * w, 0.03f * h}, {0.97f * w, 0.0f}, {0.92f * w, 0.98f * h}, {0.02f * w, 0.9f * h}};
        const cv::Mat slant = cv::getPerspectiveTransform(from, to);
        cv::Mat view;
        cv::warpPerspective(images[0], view, slant, images[0].size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar(40));
        cv::GaussianBlur(view, view, cv::Size(3, 3), 0.0);

        std::vector<int> ids;
        std::vector<std::vector<cv::Point2f>> corners;
        cv::aruco::detectMarkers(view, dictionary, corners, ids);
        ASSERT_EQ(int(ids.size()), board.MarkerCount());
        for (size_t k = 0; k < ids.size(); ++k)
        {
            // Corner order follows the marker and not the view, so corner 0 is still the marker's
            // own top-left, and the matrix that slanted the image also moves MarkerOrigin to its
            // expected place.
            std::vector<cv::Point2f> placed = {cv::Point2f(board.MarkerOrigin(ids[k]))};
            cv::perspectiveTransform(placed, placed, slant);
            EXPECT_LT(cv::norm(corners[k][0] - placed[0]), 2.0) << ids[k];
        }
    }
}

TEST(VXArucoPatternGenerator, GrayCodesDecodeToTheProjectorPixel)
{
    const VXArucoPatternGenerator board(1366, 768);
    std::vector<cv::Mat> images;
    ASSERT_TRUE(board.Generate(images));
    // Skips the marker board in front and the white and black images at the end, leaving the 42
    // pattern images the decoder expects for this size.
    const std::vector<cv::Mat> patterns(images.begin() + 1, images.end() - 2);
    const cv::Mat& white = images[images.size() - 2];
    const cv::Mat& black = images.back();
    EXPECT_EQ(cv::countNonZero(white), 1366 * 768);
    EXPECT_EQ(cv::countNonZero(black), 0);

    cv::structured_light::GrayCodePattern::Params params;
    params.width = 1366;
    params.height = 768;
    const auto gray = cv::structured_light::GrayCodePattern::create(params);
    const cv::Point pixels[] = {{0, 0}, {1365, 767}, {683, 384}, {1000, 17}, {5, 700}, {1024, 512}};
    for (const cv::Point p : pixels)
    {
        cv::Point decoded;
        // getProjPixel returns true when a pixel cannot be decoded. The images are read as if the
        // camera were the projector, so each pixel must decode to itself.
        ASSERT_FALSE(gray->getProjPixel(patterns, p.x, p.y, decoded)) << p;
        EXPECT_EQ(decoded, p);
    }
}

TEST(VXArucoPatternGenerator, TooSmallForAMarkerIsRefused)
{
    // 40 x 30 would give cells of 4 pixels with a 2-pixel marker, and 1920 x 100 has cells of 192,
    // taller than the image. 40000 x 20000 is refused although its cells would fit.
    const int sizes[][2] = {{0, 0}, {-10, 100}, {40, 30}, {1920, 100}, {40000, 20000}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(Name(s[0], s[1]));
        CapturedLog log;
        const VXArucoPatternGenerator board(s[0], s[1]);
        // Starts with three entries, so an empty list afterwards shows that a refusal clears what
        // the caller passed in.
        std::vector<cv::Mat> images(3);
        EXPECT_FALSE(board.Generate(images));
        EXPECT_TRUE(images.empty());
        EXPECT_TRUE(log.Has("Okul", "ArUco pattern")) << log.Text();
    }
}
}
