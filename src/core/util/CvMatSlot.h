// An OpenCV image with a small change counter (0..255, wrapping), so that a consumer can tell
// a new image from the one it already handled without comparing pixels. Not locked: the owner
// guards a slot that a worker fills. OpenCV stays out of this header.
#pragma once

#include <memory>

namespace cv
{
class Mat;
}

std::shared_ptr<cv::Mat> WrapMatShared(cv::Mat* heapImage);

class CvMatSlot
{
public:
    CvMatSlot();
    ~CvMatSlot();
    CvMatSlot(const CvMatSlot& other);
    CvMatSlot& operator=(const CvMatSlot& other);

    // A deep copy of the image; the counter advances unless the old and the new image are
    // both empty.
    void SetClone(cv::Mat image);
    void SetCloneShared(const std::shared_ptr<cv::Mat>& image);
    // Shares the other slot's pixels and takes its counter (a pass-through shows no change).
    void Assign(CvMatSlot other);
    // Releases the image; the counter advances when it was not empty.
    void Release();

    cv::Mat& GetImage() { return *m_image; }
    const cv::Mat& GetImage() const { return *m_image; }
    const std::shared_ptr<cv::Mat>& GetImageShared() const { return m_image; }
    int GetChangeCounter() const { return m_counter; }
    bool IsEmpty() const;

private:
    void AdvanceCounter() { m_counter = m_counter + 1 > 255 ? 0 : m_counter + 1; }

    std::shared_ptr<cv::Mat> m_image; // never null
    int m_counter = 0;
};
