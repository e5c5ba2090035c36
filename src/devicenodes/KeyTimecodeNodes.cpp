#include "devicenodes/KeyTimecodeNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/Timecode.h"
#include "devices/VDeviceNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "devicenodes/DeviceIoNode.h"
#include "stage/ViewportActor.h"
#include "timeline/TimecodeSource.h"
#include "ui/KeyboardState.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kKeyLabels[30] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
                                        "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "Up", "Down", "Right", "Left"};

constexpr const char* kPJLinkTexts[14] = {"%1POWR 1\r", "%1POWR 0\r", "%1AVMT 11\r", "%1AVMT 10\r", "%1AVMT 21\r",
                                          "%1AVMT 20\r", "%1AVMT 31\r", "%1AVMT 30\r", "%2SVOL 1\r", "%2SVOL 0\r",
                                          "%2MVOL 1\r", "%2MVOL 0\r", "%2FREZ 1\r", "%2FREZ 0\r"};

double ClockSeconds()
{
    const auto& clock = GetAppHooks().applicationElapsedSeconds;
    return clock ? clock() : 0.0;
}
} // namespace

int32_t KeyDownKeyCode(int32_t position)
{
    const int32_t p = std::clamp(position, 0, 29);
    return p <= 25 ? p + 97 : p + 247;
}

// ---- Key up/down -------------------------------------------------------------------------------

VKeyDownNode::VKeyDownNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kKeyDownNodeType, position)
{
    if (auto* key = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Key")))
    {
        key->labels.SetSilently(std::vector<std::string>(std::begin(kKeyLabels), std::end(kKeyLabels)));
        key->mode.SetSilently(1);
    }
    AddOutput(PinDataType_Lifeline, "Down");
    AddOutput(PinDataType_Lifeline, "Up");
    nodeFlags = NodeFlag_BypassIcon;
}

void VKeyDownNode::Update(VLayerNode* loopSource)
{
    // Typing into a field, or a Control or Shift shortcut, is not a key for the show.
    if (Passthrough.Value() || ImGui::GetCurrentContext() == nullptr || ImGui::IsAnyItemActive() || IsControlDown ||
        IsShiftDown)
        return;
    if (inputs.empty() || outputs.size() < 2) return;
    const int32_t code = KeyDownKeyCode(ReadIntegerInput(inputs[0]));
    if (ImGui::IsKeyPressed(code, true)) outputs[0]->Fire(loopSource);
    if (ImGui::IsKeyReleased(code)) outputs[1]->Fire(loopSource);
}

void VKeyDownNode::ReadData(const JsonValue& value)
{
    int index = 0;
    auto* key = inputs.empty() ? nullptr : dynamic_cast<VIntegerInput*>(inputs[0]);
    if (key && value.IsObject() && ReadJsonInt("Index", value, index)) key->value.SetSilently(index);
}

// ---- Get timecode time -------------------------------------------------------------------------

bool TimecodeInterpolator::Run(int32_t h, int32_t m, int32_t s, int32_t fr, uint32_t num, uint32_t den, double r,
                               double now, double& seconds)
{
    rateNumerator = num;
    rateDenominator = den;
    if (num == 0 || den == 0 || !(r > 0.0)) return false;
    const double received = h * 3600.0 + m * 60.0 + s + fr / (static_cast<double>(num) / den);
    bool rebase = false, newFrame = false;
    if (r != projectRate)
    {
        projectRate = r;
        rebase = true;
    }
    else if (lastFrame != -1)
    {
        if (fr == lastFrame)
            ++runsWithoutNewFrame;
        else
        {
            lastFrame = fr;
            runsWithoutNewFrame = 0;
            newFrame = true;
        }
    }
    else
        rebase = true;
    if (rebase)
    {
        lastFrame = fr;
        baseSeconds = std::round(received * r) / r;  // snapped to project frames
        baseClock = now;
        runsWithoutNewFrame = 0;
    }
    const double t = std::round((now - baseClock + baseSeconds) * r) / r;
    // A received jump of more than two received frames: the next run rebases onto it.
    if (newFrame && std::fabs(received - t) > 2.0 * den / num) lastFrame = -1;
    seconds = t;
    return runsWithoutNewFrame < 12;
}

VGetTimecodeNode::VGetTimecodeNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kGetTimecodeNodeType, position)
{
    AddInput(PinDataType_Device, "Device");
    AddInput(PinDataType_Boolean, "Interpolate");
    AddOutput(PinDataType_Timecode, "Timecode");
    nodeFlags = NodeFlag_BypassIcon;
}

void VGetTimecodeNode::Update(VLayerNode*)
{
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VXTimeCodeOutput*>(outputs[0]);
    if (Passthrough.Value() || !device || !out) return;
    TimecodeReading r;
    if (!device->GetTimecode(r)) return;
    const auto* interpolate = inputs.size() > 1 ? dynamic_cast<const VBooleanInput*>(inputs[1]) : nullptr;
    if (!interpolate || !interpolate->GetValue())
        out->value = timecodeHMSF{r.hours, r.minutes, r.seconds, r.frames};
    else
    {
        const double rate = GetProjectTimecodeRate();
        double t = 0.0;
        if (interpolator.Run(r.hours, r.minutes, r.seconds, r.frames, static_cast<uint32_t>(std::max(0, r.rateNumerator)),
                             static_cast<uint32_t>(std::max(0, r.rateDenominator)), rate, ClockSeconds(), t))
        {
            // A project rate below half a frame a second still splits into whole frames.
            const int64_t f = std::max<int64_t>(1, std::llround(rate));
            const int64_t n = std::llround(std::fabs(t) * static_cast<double>(f));
            out->value.hours = static_cast<int32_t>(n / (f * 3600));
            out->value.minutes = static_cast<int32_t>((n % (f * 3600)) / (f * 60));
            out->value.seconds = static_cast<int32_t>((n % (f * 60)) / f);
            out->value.frames = static_cast<int32_t>(n % f);
        }
    }
    out->negative = r.negative;
}

void VGetTimecodeNode::ReadData(const JsonValue& value)
{
    auto* interpolate = inputs.size() > 1 ? dynamic_cast<VBooleanInput*>(inputs[1]) : nullptr;
    if (interpolate && value.IsObject() && value.HasMember("Inter")) interpolate->value.SetSilently(value["Inter"].IsTrue());
}

// ---- Send PJLink command -----------------------------------------------------------------------

PJLinkNodeLinks& GetPJLinkNodeLinks()
{
    static PJLinkNodeLinks links;
    return links;
}

const char* PJLinkCommandText(int32_t command) { return command >= 0 && command < 14 ? kPJLinkTexts[command] : nullptr; }

VXSendPJLinkCommandNode::VXSendPJLinkCommandNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSendPJLinkCommandNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    if (auto* projector = dynamic_cast<VFullElementInput*>(AddInput(PinDataType_ViewportObject, "Projector")))
        projector->acceptedTypes = {kStageTypeThrower, kStageTypeProjector};
    if (auto* command = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Command")))
    {
        command->labels.SetSilently(PJLinkCommandLabelList());
        command->mode.SetSilently(1);
        command->widgetWidth = 150.0f;
    }
    nodeFlags = NodeFlag_BypassIcon;
    SetStatusBits(NodeStatus_IncompatibleObject);  // no projector yet
}

void VXSendPJLinkCommandNode::RefreshStatus()
{
    SetOnlyStatus(*this, 0);
    ViewportActor* projector = inputs.empty() ? nullptr : InputActor(inputs[0]);
    if (!projector) return;
    const auto& typeOf = GetStagePinLinks().actorType;
    const int32_t type = typeOf ? typeOf(projector) : -1;
    if (type == kStageTypeProjector)
    {
        const auto& hasTwin = GetPJLinkNodeLinks().hasTwin;
        VXObject* object = dynamic_cast<VXObject*>(projector);
        if (!(hasTwin && object && hasTwin(object->VXId()))) SetStatusBits(NodeStatus_MissingPjlinkTwin);
    }
    else
        SetStatusBits(NodeStatus_IncompatibleObject);
}

void VXSendPJLinkCommandNode::Update(VLayerNode*)
{
    if (statusBits != 0 || Passthrough.Value() || inputs.size() < 2) return;
    ViewportActor* projector = InputActor(inputs[0]);
    if (!projector) return;
    const int32_t command = ReadIntegerInput(inputs[1]);
    if (!PJLinkCommandText(command))
    {
        ::LogMessage("PJLink", LogLevel_Error, "Invalid command");
        SetStatusBits(NodeStatus_InvalidInputOutput);
        return;
    }
    VXObject* object = dynamic_cast<VXObject*>(projector);
    const PJLinkNodeLinks& links = GetPJLinkNodeLinks();
    if (!object || !links.hasTwin || !links.hasTwin(object->VXId()) || !links.sendCommand)
    {
        SetStatusBits(NodeStatus_IncompatibleObject);
        return;
    }
    links.sendCommand(object->VXId(), command);
    SetOnlyStatus(*this, 0);
}

VLayerNode* MakeKeyDownNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VKeyDownNode>(requestedId, position);
}
VLayerNode* MakeGetTimecodeNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetTimecodeNode>(requestedId, position);
}
VLayerNode* MakeSendPJLinkCommandNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXSendPJLinkCommandNode>(requestedId, position);
}
