// A monitor that also offers the magnitude spectrum of the latest samples it passed on (the
// first channel): what the audio devices' settings draw as a small histogram.
#pragma once

#include "platform_audio/AudioNode.h"

#include <mutex>
#include <vector>

namespace vxaudio
{
class SpectrumMonitorNode : public MonitorNode
{
public:
    // fftSize samples (a power of two, at least 2) are analysed; windowSize of them (at most
    // fftSize) carry the Hann window, the rest are zero padding.
    SpectrumMonitorNode(int windowSize, int fftSize, int channels = 0);
    int FftSize() const { return mFftSize; }
    // fftSize / 2 linear magnitudes, bin 0 first (main thread).
    std::vector<float> MagnitudeSpectrum() const;

protected:
    void Process(Buffer& buffer, const BlockInfo& info) override;

private:
    const int mWindowSize;
    const int mFftSize;
    mutable std::mutex mSamplesMutex;
    std::vector<float> mLatest;  // the last windowSize samples, oldest first
};

// The audio platform's decibel scale of a linear magnitude: 0 below 0.00001, else
// 20 x log10(magnitude) + 100.
float MagnitudeToDecibels(float magnitude);

// A sine tone of a frequency that may change while it plays.
class SineNode : public InputNode
{
public:
    explicit SineNode(float frequency = 440.0f) : InputNode(1), mFrequency(frequency) {}
    void SetFrequency(float hz) { mFrequency.store(hz); }
    float Frequency() const { return mFrequency.load(); }

protected:
    void Process(Buffer& buffer, const BlockInfo& info) override;

private:
    std::atomic<float> mFrequency;
    double mPhase = 0.0;
};
}
