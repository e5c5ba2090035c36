// Layer nodes at the edge of the device family: Key up/down turns a key of the keyboard into
// two events, Get timecode time reads the timecode a device receives (optionally smoothed into
// a clock running at the project rate between received frames), and Send PJLink command sends
// a PJLink command to the projector twinned with a stage projector.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kKeyDownNodeType = 49;
inline constexpr int32_t kGetTimecodeNodeType = 104;
inline constexpr int32_t kSendPJLinkCommandNodeType = 187;

// The key code of Key up/down's list position: 0..25 the letters a..z (97..122), 26..29 Up,
// Down, Right, Left (273..276); positions outside 0..29 are clamped.
int32_t KeyDownKeyCode(int32_t position);

class VKeyDownNode : public VLayerNode
{
public:
    VKeyDownNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    // Older projects: "Index" into Key.
    void ReadData(const JsonValue& value) override;
};

// Smooths a received timecode into times at the project rate between received frames.
class TimecodeInterpolator
{
public:
    // clockSeconds: the application clock now. False (invalid) while there is no rate or after
    // twelve runs without a new received frame; else the time in seconds.
    bool Run(int32_t h, int32_t m, int32_t s, int32_t fr, uint32_t num, uint32_t den, double projectRate,
             double clockSeconds, double& seconds);

    uint32_t rateNumerator = 0, rateDenominator = 0;
    int32_t lastFrame = -1;
    double baseSeconds = 0.0;
    double projectRate = 0.0;
    double baseClock = 0.0;
    int32_t runsWithoutNewFrame = 0;
};

class VGetTimecodeNode : public VLayerNode
{
public:
    VGetTimecodeNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    // Older projects: "Inter" into Interpolate.
    void ReadData(const JsonValue& value) override;

    TimecodeInterpolator interpolator;
};

// What Send PJLink command reaches of the PJLink controller, bound by it; unbound, no
// projector has a twin.
struct PJLinkNodeLinks
{
    // The PJLink projector entry twinned with the stage projector of this object id exists.
    std::function<bool(uint32_t projectorId)> hasTwin;
    // Clears the entry's last answer, opens a connection to it and queues the command (0..13).
    std::function<void(uint32_t projectorId, int32_t command)> sendCommand;
};
PJLinkNodeLinks& GetPJLinkNodeLinks();

// The labels of the fourteen commands that change a projector ("PowerOn" ... "FreezeOff").
std::vector<std::string> PJLinkCommandLabelList();
// The PJLink text of a command position (0..13); null outside the table.
const char* PJLinkCommandText(int32_t command);

class VXSendPJLinkCommandNode : public VLayerNode
{
public:
    VXSendPJLinkCommandNode(uint32_t id, const glm::vec2& position);
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
};

VLayerNode* MakeKeyDownNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetTimecodeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSendPJLinkCommandNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
