#include "devices/tracking/VReceiverTrackerDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "platform/OutsideJson.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// Leading blanks, a sign and decimal digits, as atol reads them; a number beyond the id range
// is held at its end (a 32-bit long's atol), since its low bits would name another tracker.
int TrackerIdFromText(const std::string& text)
{
    const long long id = std::strtoll(text.c_str(), nullptr, 10);
    return int(std::clamp<long long>(id, INT_MIN, INT_MAX));
}
}  // namespace

VReceiverTrackerDeviceNode::VReceiverTrackerDeviceNode(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VDeviceNode(id, typeId, position), Latency(this, kTrackerLatencyPropertyId, 0, RecordPropertyChange)
{
    AddProperty(&Latency);
}

void VReceiverTrackerDeviceNode::SetLatency(int latency)
{
    Latency.SetSilently(std::clamp(latency, 0, kMaxLatency));
    ForgetLatencyQueue();
}

void VReceiverTrackerDeviceNode::OnPropertyChanged(int propertyId)
{
    VDeviceNode::OnPropertyChanged(propertyId);
    if (propertyId == int(kTrackerLatencyPropertyId)) ForgetLatencyQueue();
}

bool VReceiverTrackerDeviceNode::ReadTrackerPositionByName(const std::string& id, glm::vec3& out)
{
    return ReadTrackerPosition(TrackerIdFromText(id), out);
}

bool VReceiverTrackerDeviceNode::ReadTrackerOrientationByName(const std::string& id, glm::vec3& out)
{
    return ReadTrackerOrientation(TrackerIdFromText(id), out);
}

bool VReceiverTrackerDeviceNode::GetTimecode(TimecodeReading& out)
{
    if (!Running.Value()) return false;
    std::lock_guard<std::mutex> lock(receivedTimecodeMutex);
    if (!hasReceivedTimecode) return false;
    out.hours = receivedTimecode.hours;
    out.minutes = receivedTimecode.minutes;
    out.seconds = receivedTimecode.seconds;
    out.frames = receivedTimecode.frames;
    if (receivedTimecodeHasRate)
    {
        out.rateNumerator = receivedTimecode.rateNumerator;
        out.rateDenominator = receivedTimecode.rateDenominator;
    }
    out.negative = false;
    return true;
}

void VReceiverTrackerDeviceNode::StoreReceivedTimecode(const TimecodeReading& reading, bool withRate)
{
    std::lock_guard<std::mutex> lock(receivedTimecodeMutex);
    receivedTimecode = reading;
    receivedTimecodeHasRate = withRate;
    hasReceivedTimecode = true;
}

void VReceiverTrackerDeviceNode::ForgetReceivedTimecode()
{
    std::lock_guard<std::mutex> lock(receivedTimecodeMutex);
    receivedTimecode = TimecodeReading{};
    hasReceivedTimecode = false;
}

void VReceiverTrackerDeviceNode::StepRunningState()
{
    RunDeviceEnableStep(*this, opened, [this] { return Open(); }, nullptr);
}

bool VReceiverTrackerDeviceNode::BeginOpenHere(std::string& address, bool& result)
{
    result = false;
    if (opened) return false;
    address.clear();
    bool local = true;
    EnabledState = Enable(local, address, 1);
    // A device that moved to another machine (or back here) starts from an empty queue: the
    // Primary would otherwise relay, and the readers here take, the frames its old machine got
    // as current positions for as many frames as the queue held.
    if (EnabledState)
    {
        const std::string where = (local ? "here|" : "there|") + address;
        if (!lastOpenedWhere.empty() && where != lastOpenedWhere) ForgetQueuedFrames();
        lastOpenedWhere = where;
    }
    if (!local)
    {
        opened = EnabledState;
        result = opened;
        return false;
    }
    return EnabledState;
}

void VReceiverTrackerDeviceNode::NoteMissingBroadcasts(ScrollingLog& log, const char* category,
                                                       const std::string& address, const std::string& missing)
{
    if (missing.empty()) return;
    LogAndForward(category, LogLevel_Warning, "Device listens on %s but %s", address.c_str(), missing.c_str());
    log.AppendLine("%s", missing.c_str());
}

uint32_t VReceiverTrackerDeviceNode::FrameNumber()
{
    return static_cast<uint32_t>(ApplicationFrameNumber());
}

std::string VReceiverTrackerDeviceNode::WriteRelayJson(const std::vector<int64_t>& header, const std::vector<double>& data,
                                                       const std::vector<bool>& integral)
{
    std::string text;
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.StartObject();
    w.Key("Header");
    w.StartArray();
    for (int64_t v : header) w.Int64(v);
    w.EndArray();
    w.Key("Data");
    w.StartArray();
    // JSON has no form for a value that is not finite: it travels as 0.
    for (size_t i = 0; i < data.size(); ++i)
    {
        const double v = std::isfinite(data[i]) ? data[i] : 0.0;
        if (i < integral.size() && integral[i])
            w.Int64(int64_t(v));
        else
            w.Double(v);
    }
    w.EndArray();
    w.EndObject();
    return text;
}

bool VReceiverTrackerDeviceNode::ReadRelayJson(const std::string& text, size_t headerCount, size_t dataCount,
                                               std::vector<int64_t>& header, std::vector<double>& data)
{
    rapidjson::Document d;
    if (!vxplatform::ParseOutsideJson(d, text, nullptr) || !d.IsObject()) return false;
    const auto h = d.FindMember("Header");
    const auto v = d.FindMember("Data");
    if (h == d.MemberEnd() || v == d.MemberEnd()) return false;
    if (!h->value.IsArray() || h->value.Size() != headerCount) return false;
    if (!v->value.IsArray() || v->value.Size() != dataCount) return false;
    std::vector<int64_t> readHeader;
    std::vector<double> readData;
    for (const rapidjson::Value& e : h->value.GetArray())
    {
        if (!e.IsInt64()) return false;
        readHeader.push_back(e.GetInt64());
    }
    // Every value is kept as a float: a number no float holds would reach the readers as an
    // infinity, so such a text is refused whole like any other broken one.
    float asFloat = 0.0f;
    for (const rapidjson::Value& e : v->value.GetArray())
    {
        if (!JsonNumberAsFloat(e, asFloat)) return false;
        readData.push_back(e.GetDouble());
    }
    header = std::move(readHeader);
    data = std::move(readData);
    return true;
}

void VReceiverTrackerDeviceNode::DrawLatencyField()
{
    int latency = LatencySteps();
    const int lo = 0, hi = kMaxLatency;
    const bool changed = InputIntStepper("Latency", &latency, &lo, &hi, "%d");
    ApplyIntStepperEdit(Latency, "Latency", changed, std::clamp(latency, lo, hi));
    if (changed) ForgetLatencyQueue();
}

void VReceiverTrackerDeviceNode::DrawStreamSection(const std::string& address)
{
    if (!ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (Running.Value())
    {
        ImGui::LabelText("Address", "%s", address.c_str());
        ImGui::LabelText("Port", "%d", Port.Value());
        DrawLatencyField();
    }
    else
    {
        DrawRunOnSelector(1);
        DrawPortField();
    }
    DrawTransmitOption();
}

void VReceiverTrackerDeviceNode::DrawDataSection(ScrollingLog& log, const std::function<std::string()>& dataText)
{
    if (!ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const std::string text = dataText();
    if (!text.empty() && log.Running)
    {
        log.Clear();
        log.AppendLine("%s", text.c_str());
    }
    log.Draw(true);
}

void VReceiverTrackerDeviceNode::WriteStreamJson(JsonWriter& w, const std::string& address) const
{
    w.StartObject();
    w.Key("Address");
    w.String(address);
    w.Key("Local Port");
    w.Int(Port.Value());
    w.Key("Latency");
    w.Int(LatencySteps());
    w.EndObject();
}

void VReceiverTrackerDeviceNode::ReadStreamJson(const JsonValue& value, std::string& address)
{
    std::string text;
    if (ReadJsonString("Address", value, text)) address = text;
    int number = 0;
    if (ReadJsonInt("Local Port", value, number)) Port.SetSilently(std::clamp(number, 0, 65535));
    if (ReadJsonInt("Latency", value, number)) Latency.SetSilently(std::clamp(number, 0, kMaxLatency));
}

void VReceiverTrackerDeviceNode::DrawPortField()
{
    int port = Port.Value();
    const int lo = 0, hi = 65535;
    const bool changed = InputIntStepper("Port", &port, &lo, &hi, "%d");
    ApplyIntStepperEdit(Port, "Port", changed, port);
}

void VReceiverTrackerDeviceNode::WriteDataTypeFlags(JsonWriter& w, const char* const* names, const std::vector<bool>& on)
{
    w.Key("Data types");
    w.StartArray();
    for (size_t i = 0; i < on.size(); ++i)
    {
        w.StartObject();
        w.Key(names[i]);
        w.Bool(on[i]);
        w.EndObject();
    }
    w.EndArray();
}

void VReceiverTrackerDeviceNode::ReadDataTypeFlags(const JsonValue& value, const char* const* names, size_t count,
                                                   const std::function<void(size_t, bool)>& set)
{
    if (!value.IsObject()) return;
    const auto types = value.FindMember("Data types");
    if (types == value.MemberEnd() || !types->value.IsArray()) return;
    const auto& list = types->value;
    for (rapidjson::SizeType i = 0; i < list.Size() && i < count; ++i)
    {
        if (!list[i].IsObject()) continue;
        const auto member = list[i].FindMember(names[i]);
        if (member != list[i].MemberEnd()) set(i, member->value.IsTrue());
    }
}

void VReceiverTrackerDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(Running.Value(), "Receiving");
}
