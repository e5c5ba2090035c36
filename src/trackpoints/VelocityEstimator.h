// Velocity of a tracked point smoothed over its last few position updates: each sample is the
// displacement since the previous position over the time between them, and the estimate is
// their weighted average with linear weights, the newest sample weighing most. The floor
// estimator works on the floor plane (x, z) for the people tracker; the 3-D one belongs to
// each tracker-follow point. Times are signed 64-bit nanoseconds of the steady clock, handed in
// by the owner, so the owner's clock (or a test's) decides what "now" is.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <deque>

template <class Vec>
class WeightedVelocityWindow
{
public:
    // Starts at the owner's position and time of creation: the first sample then measures a
    // real movement instead of the distance from the origin.
    WeightedVelocityWindow(int window, const Vec& position, int64_t time)
        : window_(window < 1 ? 1 : window), lastTime_(time), last_(position)
    {
    }

    // The sample since the last position; false when none could be measured (the time did
    // not move on), in which case only the position and the time are taken.
    // A position that is no number (a receiver's NaN or infinity) is passed over whole, so the
    // next reading measures from the last good one; a speed no float holds gives no sample.
    bool Measure(const Vec& position, int64_t time, Vec& sample)
    {
        if (!AllFinite(position)) return false;
        const int64_t elapsed = time - lastTime_;
        const Vec previous = last_;
        lastTime_ = time;
        last_ = position;
        if (elapsed <= 0) return false;
        const float dt = float(double(elapsed) * 1e-9);
        sample = (position - previous) / dt;
        return AllFinite(sample);
    }

    void Push(const Vec& sample)
    {
        if (int(samples_.size()) >= window_) samples_.pop_back();
        samples_.push_front(sample);
        Recompute();
    }

    // Removes every sample and frees their storage; the last position, time and average stay.
    void Clear() { std::deque<Vec>().swap(samples_); }
    void ZeroAverage() { average_ = Vec(0.0f); }

    // Drops the oldest samples down to the new window. The average is then that of the samples
    // kept: left over the dropped ones, it would be read (to match, interpolate and predict) at
    // their speed until the next position comes, a still person sped up by moves it no longer
    // holds. A window that drops nothing leaves the average as it is, also an emptied
    // history's.
    void SetWindow(int window)
    {
        window_ = window < 1 ? 1 : window;
        if (int(samples_.size()) <= window_) return;
        while (int(samples_.size()) > window_) samples_.pop_back();
        Recompute();
    }

    // The average scaled by n / window while fewer than window samples are held.
    Vec Damped() const
    {
        const int n = int(samples_.size());
        return n < window_ ? average_ * (float(n) / float(window_)) : average_;
    }

    const Vec& Average() const { return average_; }
    const Vec& LastPosition() const { return last_; }
    int64_t LastTime() const { return lastTime_; }
    int Window() const { return window_; }
    std::size_t SampleCount() const { return samples_.size(); }
    const std::deque<Vec>& Samples() const { return samples_; }  // newest first

private:
    static bool AllFinite(const Vec& v)
    {
        for (int i = 0; i < Vec::length(); ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    }

    void Recompute()
    {
        const float n = float(samples_.size());
        const float total = n * (n + 1.0f) * 0.5f;
        average_ = Vec(0.0f);
        float weight = n;
        for (const Vec& s : samples_)
        {
            average_ += s * (weight / total);
            weight -= 1.0f;
        }
    }

    int window_;
    int64_t lastTime_;
    Vec last_;
    Vec average_{0.0f};
    std::deque<Vec> samples_;
};

// On the floor plane: x and z of a position; zero-speed samples are kept, so standing still
// brings the average towards 0 over the window.
class FloorVelocityEstimator
{
public:
    FloorVelocityEstimator(int window, float x, float z, int64_t time) : w_(window, glm::vec2(x, z), time) {}

    void AddSample(float x, float z, int64_t time)
    {
        glm::vec2 s;
        if (w_.Measure(glm::vec2(x, z), time, s)) w_.Push(s);
    }
    void SetWindow(int window) { w_.SetWindow(window); }
    glm::vec2 Average() const { return w_.Average(); }  // (vx, vz)
    glm::vec2 DampedVelocity() const { return w_.Damped(); }
    int Window() const { return w_.Window(); }
    std::size_t SampleCount() const { return w_.SampleCount(); }
    int64_t LastTime() const { return w_.LastTime(); }

private:
    WeightedVelocityWindow<glm::vec2> w_;
};

// In three dimensions; a sample slower than 1 mm/s means the point stands still: the history
// is emptied and the average set to 0, and the next movement starts a new history.
class VelocityEstimator
{
public:
    static constexpr float kStillSpeed = 0.001f;

    VelocityEstimator(int window, const glm::vec3& position, int64_t time) : w_(window, position, time) {}

    void AddSample(const glm::vec3& position, int64_t time);
    void SetWindow(int window) { w_.SetWindow(window); }
    void Clear() { w_.Clear(); }
    glm::vec3 Average() const { return w_.Average(); }
    glm::vec3 DampedVelocity() const { return w_.Damped(); }
    int Window() const { return w_.Window(); }
    std::size_t SampleCount() const { return w_.SampleCount(); }
    int64_t LastTime() const { return w_.LastTime(); }
    glm::vec3 LastPosition() const { return w_.LastPosition(); }

private:
    WeightedVelocityWindow<glm::vec3> w_;
};
