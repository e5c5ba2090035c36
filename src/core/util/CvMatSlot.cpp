#include "core/util/CvMatSlot.h"

#include <opencv2/core.hpp>

std::shared_ptr<cv::Mat> WrapMatShared(cv::Mat* heapImage)
{
    return std::shared_ptr<cv::Mat>(heapImage);
}

CvMatSlot::CvMatSlot() : m_image(std::make_shared<cv::Mat>()) {}

CvMatSlot::~CvMatSlot() = default;

// A copied slot has its own image header over the same pixels, as Assign gives.
CvMatSlot::CvMatSlot(const CvMatSlot& other) : m_image(std::make_shared<cv::Mat>(*other.m_image)), m_counter(other.m_counter) {}

CvMatSlot& CvMatSlot::operator=(const CvMatSlot& other)
{
    if (this != &other)
    {
        *m_image = *other.m_image;
        m_counter = other.m_counter;
    }
    return *this;
}

bool CvMatSlot::IsEmpty() const
{
    return m_image->empty();
}

void CvMatSlot::SetClone(cv::Mat image)
{
    const bool changed = !m_image->empty() || !image.empty();
    *m_image = image.clone();
    if (changed)
        AdvanceCounter();
}

void CvMatSlot::SetCloneShared(const std::shared_ptr<cv::Mat>& image)
{
    SetClone(image ? *image : cv::Mat());
}

void CvMatSlot::Assign(CvMatSlot other)
{
    *m_image = *other.m_image;
    m_counter = other.m_counter;
}

void CvMatSlot::Release()
{
    if (m_image->empty())
        return;
    m_image->release();
    AdvanceCounter();
}
