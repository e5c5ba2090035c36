// A depth camera's newest frame as the people tracker takes it: the camera's thread publishes
// each frame under the lock, a reader takes a shared reference to it with its counter. The
// feed is shared, so a reader that holds it outlives a camera removed meanwhile.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <mutex>

class VortrackDepthFeed
{
public:
    // The frame becomes the newest; the counter grows by one.
    void Publish(cv::Mat frame)
    {
        auto shared = std::make_shared<const cv::Mat>(std::move(frame));
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = std::move(shared);
        ++counter_;
    }
    // The frame becomes the newest under the camera's own counter.
    void Publish(cv::Mat frame, int32_t counter)
    {
        auto shared = std::make_shared<const cv::Mat>(std::move(frame));
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = std::move(shared);
        counter_ = counter;
    }
    // False while nothing was published.
    bool Take(std::shared_ptr<const cv::Mat>& frame, int32_t& counter) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!frame_) return false;
        frame = frame_;
        counter = counter_;
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const cv::Mat> frame_;
    int32_t counter_ = 0;
};
