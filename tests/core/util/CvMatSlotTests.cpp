#include "core/util/CvMatSlot.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

TEST(CvMatSlot, EmptyIntoEmptyKeepsTheCounter)
{
    CvMatSlot slot;
    slot.SetClone(cv::Mat());
    EXPECT_EQ(slot.GetChangeCounter(), 0);
    slot.Release();
    EXPECT_EQ(slot.GetChangeCounter(), 0);
    slot.SetClone(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)));
    EXPECT_EQ(slot.GetChangeCounter(), 1);
    slot.Release(); // clearing a full slot is a change
    EXPECT_EQ(slot.GetChangeCounter(), 2);
}

TEST(CvMatSlot, CounterWrapsAfter255)
{
    CvMatSlot slot;
    cv::Mat image(1, 1, CV_8UC1, cv::Scalar(0));
    for (int i = 0; i < 256; ++i)
        slot.SetClone(image);
    EXPECT_EQ(slot.GetChangeCounter(), 0);
}

TEST(CvMatSlot, AssignSharesPixelsWhileSetCloneCopies)
{
    CvMatSlot source;
    source.SetCloneShared(WrapMatShared(new cv::Mat(2, 2, CV_8UC1, cv::Scalar(7))));
    CvMatSlot passThrough;
    passThrough.Assign(source);
    EXPECT_EQ(passThrough.GetChangeCounter(), source.GetChangeCounter());
    source.GetImage().at<unsigned char>(0, 0) = 99;
    EXPECT_EQ(passThrough.GetImage().at<unsigned char>(0, 0), 99);

    CvMatSlot copy;
    copy.SetClone(source.GetImage());
    source.GetImage().at<unsigned char>(0, 0) = 5;
    EXPECT_EQ(copy.GetImage().at<unsigned char>(0, 0), 99);
}
