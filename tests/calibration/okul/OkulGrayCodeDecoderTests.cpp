// The row-wise Gray-code decoder against OpenCV's own per-pixel decoder, on captures of the rig.
#include "calibration/okul/OkulGrayCodeDecoder.h"
#include "calibration/okul/OkulRigKit.h"
#include "calibration/okul/OkulWorker.h"

#include <gtest/gtest.h>

namespace
{
const graycoderig::Rig& SharedRig()
{
    static graycoderig::Rig rig = [] {
        graycoderig::Rig r;
        r.noiseSigma = 2.0;
        r.Trace();
        return r;
    }();
    return rig;
}
} // namespace

TEST(OkulGrayCodeDecoder, ImageCountsFollowTheGenerator)
{
    const struct
    {
        int w, h, count;
    } cases[] = {{1920, 1080, 46}, {1024, 768, 42}, {1280, 800, 2 * (11 + 10) + 2}, {1, 1, 2}};
    EXPECT_TRUE(MakeGrayCodeImages(0, 1080).empty());
    for (const auto& c : cases)
    {
        EXPECT_EQ(GrayCodeImageCount(c.w, c.h), c.count) << c.w << "x" << c.h;
        if (c.w > 1)
        {
            auto generator = cv::structured_light::GrayCodePattern::create(c.w, c.h);
            EXPECT_EQ(static_cast<int>(generator->getNumberOfPatternImages()) + 2, c.count);
            // The capture as shown: the patterns, then white, then black, at the projector's size.
            const std::vector<cv::Mat> images = MakeGrayCodeImages(c.w, c.h);
            ASSERT_EQ(static_cast<int>(images.size()), c.count) << c.w << "x" << c.h;
            for (const cv::Mat& image : images)
            {
                EXPECT_EQ(image.cols, c.w);
                EXPECT_EQ(image.rows, c.h);
                EXPECT_EQ(image.type(), CV_8UC1);
            }
            EXPECT_EQ(cv::countNonZero(images[images.size() - 2] != 255), 0);
            EXPECT_EQ(cv::countNonZero(images.back()), 0);
        }
    }
}

// Clean patterns straight from the generator decode to the pixel itself, unflagged.
TEST(OkulGrayCodeDecoder, CleanPatternsDecodeToEveryPixel)
{
    const int w = 200, h = 120;
    auto generator = cv::structured_light::GrayCodePattern::create(w, h);
    std::vector<cv::Mat> patterns;
    generator->generate(patterns);
    OkulGrayCodeDecoder decoder(w, h);
    decoder.SetWhiteThreshold(5);
    cv::Mat columns, rows, flags;
    ASSERT_TRUE(decoder.DecodeAll(patterns, columns, rows, flags));
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrong += columns.at<uint16_t>(y, x) != x || rows.at<uint16_t>(y, x) != y || flags.at<uint8_t>(y, x) != 0;
    EXPECT_EQ(wrong, 0);
    // Too few pictures, or pictures of another kind, are refused.
    patterns.pop_back();
    EXPECT_FALSE(decoder.DecodeAll(patterns, columns, rows, flags));
}

// Blurred, noisy, distorted captures: projector pixel and flag agree with getProjPixel at every
// pixel, for the thresholds the calibration uses.
TEST(OkulGrayCodeDecoder, AgreesWithGetProjPixelOnCaptures)
{
    const graycoderig::Rig& rig = SharedRig();
    std::vector<cv::Mat> images = rig.Capture(11);
    images.resize(images.size() - 2); // white and black are not decoded
    const int w = rig.projector.size.x, h = rig.projector.size.y;
    auto reference = cv::structured_light::GrayCodePattern::create(w, h);
    OkulGrayCodeDecoder decoder(w, h);
    for (int threshold : {0, 5, 40, 128, 255, 300})
    {
        reference->setWhiteThreshold(static_cast<size_t>(threshold));
        decoder.SetWhiteThreshold(threshold);
        cv::Mat columns, rows, flags;
        ASSERT_TRUE(decoder.DecodeAll(images, columns, rows, flags));
        int mismatches = 0, flagged = 0, checked = 0;
        const int step = threshold == 128 ? 1 : 7; // the default threshold at every pixel
        for (int y = 0; y < images[0].rows; y += step)
            for (int x = 0; x < images[0].cols; x += step)
            {
                cv::Point expected;
                const bool expectedFlag = reference->getProjPixel(images, x, y, expected);
                cv::Point single;
                const bool singleFlag = decoder.DecodePixel(images, x, y, single);
                const bool flag = flags.at<uint8_t>(y, x) != 0;
                mismatches += flag != expectedFlag || columns.at<uint16_t>(y, x) != expected.x ||
                              rows.at<uint16_t>(y, x) != expected.y || single != expected ||
                              singleFlag != expectedFlag;
                flagged += expectedFlag;
                ++checked;
            }
        EXPECT_EQ(mismatches, 0) << "threshold " << threshold;
        // Not every pixel decodes outside the picture.
        if (threshold == 0)
        {
            EXPECT_LT(flagged, checked);
        }
        if (threshold >= 255)
        {
            EXPECT_EQ(flagged, checked);
        }
    }
}
