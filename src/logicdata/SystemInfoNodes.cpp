#include "logicdata/SystemInfoNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "logic/LogicNodeSupport.h"
#include "logicdata/LogicAppLinks.h"
#include "platform_app/Clock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

namespace
{
// The local calendar time of the wall clock, and its millisecond part.
bool LocalNow(std::tm& local, int& milliseconds)
{
    const int64_t nowMs = vxapp::GetWallClock().NowUnixMilliseconds();
    int64_t seconds = nowMs / 1000;
    int64_t ms = nowMs % 1000;
    if (ms < 0)
    {
        ms += 1000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    milliseconds = static_cast<int>(ms);
    return localtime_r(&t, &local) != nullptr;
}

// A float rounded to the nearest int; out-of-range values saturate and NaN gives 0.
int32_t RoundSaturated(float value)
{
    if (!(value == value)) return 0;
    const double r = std::round(static_cast<double>(value));
    return static_cast<int32_t>(std::clamp(r, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}
} // namespace

// ---- Get launch argument ------------------------------------------------------------------

VGetLaunchParameterNode::VGetLaunchParameterNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetLaunchArgumentNodeType, position)
{
    AddInput(PinDataType_String, "Key");
    AddOutput(PinDataType_String, "Value");
}

void VGetLaunchParameterNode::Update(VLayerNode*)
{
    auto* key = inputs.empty() ? nullptr : dynamic_cast<VStringInput*>(inputs[0]);
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VStringOutput*>(outputs[0]);
    if (!key || !out) return;
    const std::string k = key->GetValue();
    if (k == lastKey) return;
    lastKey = k;
    std::string value;
    bool found = false;
    const LogicAppLinks& links = GetLogicAppLinks();
    if (links.launchArguments)
    {
        for (const auto& [argument, argumentValue] : links.launchArguments())
        {
            if (argument != k) continue;
            value = argumentValue;
            found = true;
            break;
        }
    }
    // Said once per key change: a show started without its argument shows why "Value" is empty.
    if (!found && !k.empty()) LogMessage("Get launch argument: no launch argument \"%s\"", k.c_str());
    out->SetValue(value);
}

// ---- Get performance ----------------------------------------------------------------------

VGetPerformanceNode::VGetPerformanceNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetPerformanceNodeType, position)
{
    AddOutput(PinDataType_Integer, "FPS");
    AddOutput(PinDataType_Float, "delta");
}

void VGetPerformanceNode::Update(VLayerNode*)
{
    const LogicAppLinks& links = GetLogicAppLinks();
    const LogicPerformanceFigures figures = links.performance ? links.performance() : LogicPerformanceFigures{};
    if (outputs.size() < 2) return;
    WriteIntegerOutput(outputs[0], RoundSaturated(figures.framesPerSecond));
    if (auto* delta = dynamic_cast<VXFloatOutput*>(outputs[1])) delta->value = figures.frameMs;
}

// ---- Get system time ----------------------------------------------------------------------

VGetSystemTimeNode::VGetSystemTimeNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetSystemTimeNodeType, position)
{
    AddOutput(PinDataType_Timecode, "Time");
}

void VGetSystemTimeNode::Update(VLayerNode*)
{
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VXTimeCodeOutput*>(outputs[0]);
    std::tm local{};
    int ms = 0;
    if (!out || !LocalNow(local, ms)) return;
    const float fps = PinTimecodeRate();
    out->value.hours = local.tm_hour;
    out->value.minutes = local.tm_min;
    out->value.seconds = local.tm_sec;
    out->value.frames = fps > 0.0f ? static_cast<int32_t>(fps * static_cast<float>(ms) / 1000.0f) : 0;
    out->negative = false;
}

// ---- Get System Date ----------------------------------------------------------------------

VGetSystemDateNode::VGetSystemDateNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetSystemDateNodeType, position)
{
    AddOutput(PinDataType_Integer, "Year");
    AddOutput(PinDataType_Integer, "Month");
    AddOutput(PinDataType_Integer, "Day");
    AddOutput(PinDataType_Integer, "Day of week");
}

void VGetSystemDateNode::Update(VLayerNode*)
{
    std::tm local{};
    int ms = 0;
    if (outputs.size() < 4 || !LocalNow(local, ms)) return;
    WriteIntegerOutput(outputs[0], local.tm_year + 1900);
    WriteIntegerOutput(outputs[1], local.tm_mon + 1);
    WriteIntegerOutput(outputs[2], local.tm_mday);
    WriteIntegerOutput(outputs[3], local.tm_wday);
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakeGetLaunchParameterNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetLaunchParameterNode>(requestedId, position);
}
VLayerNode* MakeGetPerformanceNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetPerformanceNode>(requestedId, position);
}
VLayerNode* MakeGetSystemTimeNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetSystemTimeNode>(requestedId, position);
}
VLayerNode* MakeGetSystemDateNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VGetSystemDateNode>(requestedId, position);
}
