/*
 * Keeps a sliding window of the first channel's latest samples, computes its spectrum when asked,
 * and generates a sine tone. Process feeds mLatest on the pulling thread and MagnitudeSpectrum
 * reads it from another, with mSamplesMutex between them.
 */
#include "platform_audio/SpectrumMonitorNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vxaudio
{
// The clamp uses the fftSize parameter because mFftSize is initialised after mWindowSize. A window
// of 100 with an fftSize of 64 becomes 64, so the windowed samples always fit the transform.
SpectrumMonitorNode::SpectrumMonitorNode(int windowSize, int fftSize, int channels)
    : MonitorNode(channels), mWindowSize(std::clamp(windowSize, 1, std::max(2, fftSize))), mFftSize(std::max(2, fftSize)),
      mLatest(static_cast<std::size_t>(mWindowSize), 0.0f)
{
}

void SpectrumMonitorNode::Process(Buffer& buffer, const BlockInfo& info)
{
    MonitorNode::Process(buffer, info);
    const float* first = buffer.Channel(0);
    if (!first) return;
    std::lock_guard<std::mutex> lock(mSamplesMutex);
    const std::size_t n = mLatest.size();
    const std::size_t frames = buffer.Frames();
    if (frames >= n)
        std::copy(first + (frames - n), first + frames, mLatest.begin());
    else
    {
        // Shifts out the oldest samples: a window a b c d and a block e f become c d e f.
        std::move(mLatest.begin() + static_cast<std::ptrdiff_t>(frames), mLatest.end(), mLatest.begin());
        std::copy(first, first + frames, mLatest.end() - static_cast<std::ptrdiff_t>(frames));
    }
}

std::vector<float> SpectrumMonitorNode::MagnitudeSpectrum() const
{
    std::vector<float> samples(static_cast<std::size_t>(mFftSize), 0.0f);
    {
        std::lock_guard<std::mutex> lock(mSamplesMutex);
        const std::size_t n = mLatest.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            // Five samples get the weights 0, 0.5, 1, 0.5, 0; a single sample would divide by
            // zero, so it keeps weight 1.
            const double w = n > 1 ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1)) : 1.0;
            samples[i] = static_cast<float>(mLatest[i] * w);
        }
    }
    // A plain transform: the sizes drawn here are a few dozen points.
    const std::size_t bins = static_cast<std::size_t>(mFftSize / 2);
    // The transform works on the local copy with the lock released, so it does not hold up
    // Process.
    std::vector<float> magnitudes(bins, 0.0f);
    for (std::size_t k = 0; k < bins; ++k)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            const double a = -2.0 * std::numbers::pi * static_cast<double>(k * i) / static_cast<double>(mFftSize);
            re += samples[i] * std::cos(a);
            im += samples[i] * std::sin(a);
        }
        magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im) * 2.0 / static_cast<double>(mFftSize));
    }
    return magnitudes;
}

float MagnitudeToDecibels(float magnitude)
{
    // The negated test also sends NaN to 0. A magnitude of 0.1 gives 80, and 1.0 gives 100.
    if (!(magnitude >= 0.00001f)) return 0.0f;
    return 20.0f * std::log10(magnitude) + 100.0f;
}

void SineNode::Process(Buffer& buffer, const BlockInfo& info)
{
    const double step = 2.0 * std::numbers::pi * static_cast<double>(mFrequency.load()) / std::max(1, info.sampleRate);
    float* out = buffer.Channel(0);
    if (!out) return;
    for (std::size_t i = 0; i < buffer.Frames(); ++i)
    {
        // mPhase carries over between blocks, so the wave continues without a jump even when the
        // frequency changes.
        out[i] = static_cast<float>(std::sin(mPhase));
        mPhase += step;
        if (mPhase > 2.0 * std::numbers::pi) mPhase -= 2.0 * std::numbers::pi;
    }
}
}
