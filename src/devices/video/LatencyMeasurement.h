// The latency tool: switches a video screen of the stage from black to white through its
// content override and counts the frames until a capture device that films the screen sees
// the chosen pixel brighten. One process-wide record; its step runs every frame whether or
// not its "XR" window is open, and named results are kept in the project under "XR". Main
// thread only.
#pragma once

#include "core/util/NodeTexture.h"
#include "core/util/ObjectHousekeeping.h"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter;
class VDeviceNode;
class VVideoScreen;

inline constexpr int32_t kLatencyReceiverDeviceType = 10022;
inline constexpr int32_t kOverrideModeBlack = 1;
inline constexpr int32_t kOverrideModeWhite = 2;
// The saved mode of a screen that has no content override.
inline constexpr int32_t kNoOverrideMode = 13;
// Frames skipped after "Measure" before the first sample, so the screen is black on camera.
inline constexpr int32_t kLatencyWarmUpFrames = 60;

struct SavedLatency
{
    std::string name;
    int32_t latency = 0;
};

class LatencyMeasurement
{
public:
    enum State : int32_t
    {
        State_Idle = 0,
        State_WaitingForFirstSample = 1,
        State_Measuring = 2,
    };

    void Update();
    // "Measure": the screen goes black (unless it is already) and the first sample is taken
    // after the warm-up.
    void StartMeasuring();
    // Ends a measurement before the brighter pixel was seen: the frames counted so far are no
    // result.
    void Cancel();
    // The pickers' choices. A measurement runs on the screen and the receiver it started
    // with: another choice ends it.
    void ChooseScreen(VVideoScreen* chosen);
    void ChooseReceiver(VDeviceNode* chosen);
    void OnObjectRemoved(const RemovalPayload& payload);
    void Reset();
    void WriteJson(JsonWriter& writer) const;
    void ReadJson(const rapidjson::Value& value);
    // Sets the pick from a click at (x, y) on an image of imageWidth x imageHeight showing the
    // frame; the pick stays inside the frame.
    void PickAt(int x, int y, int imageWidth, int imageHeight);
    bool CanMeasure() const { return frame && receiver && screen; }

    int32_t state = State_Idle;
    std::string newName;
    VDeviceNode* receiver = nullptr;
    VVideoScreen* screen = nullptr;
    NodeTextureRef frame;
    std::vector<uint8_t> pixels;  // RGB, rows bottom-up
    int32_t height = 0;
    int32_t width = 0;
    int32_t byteCount = 0;
    bool warmUpActive = false;
    int32_t warmUpCount = 0;
    int32_t pickX = -1;
    int32_t pickY = -1;  // from the top; -1: the frame's centre
    int32_t threshold = 50;
    int32_t difference = 0;
    int32_t baseline = 0;
    int32_t current = 0;
    float pixelColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t intensity = 0;
    int32_t savedMode = 0;
    std::vector<SavedLatency> saved;
    int32_t selectedSaved = -1;
    int32_t latency = -1;

private:
    void SetScreenMode(int32_t mode);
};

LatencyMeasurement& GetLatencyMeasurement();
// The body of the "XR" window.
void DrawLatencyMeasurementWindow();
