#include "devices/tracking/VReceiverTrackerDeviceNode.h"

#include "core/util/AppHooks.h"
#include "core/util/JsonWriter.h"
#include "platform/OutsideJson.h"
#include "ui/NumericFields.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>

bool VReceiverTrackerDeviceNode::GetTrackerPositionByName(const std::string& id, glm::vec3& out)
{
    return GetTrackerPosition(int(std::atol(id.c_str())), out);
}

bool VReceiverTrackerDeviceNode::GetTrackerOrientationByName(const std::string& id, glm::vec3& out)
{
    return GetTrackerOrientation(int(std::atol(id.c_str())), out);
}

void VReceiverTrackerDeviceNode::StepRunningState()
{
    RunDeviceEnableStep(*this, opened, [this] { return Open(); }, nullptr);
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
    for (const rapidjson::Value& e : v->value.GetArray())
    {
        if (!e.IsNumber()) return false;
        readData.push_back(e.GetDouble());
    }
    header = std::move(readHeader);
    data = std::move(readData);
    return true;
}

void VReceiverTrackerDeviceNode::DrawStreamSection(const std::string& address, const std::function<void(int)>& onLatency)
{
    if (!ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (Running.Value())
    {
        ImGui::LabelText("Address", "%s", address.c_str());
        ImGui::LabelText("Port", "%d", Port.Value());
        int latency = Latency;
        const int lo = 0, hi = kMaxLatency;
        if (InputIntStepper("Latency", &latency, &lo, &hi, "%d") && onLatency) onLatency(latency);
    }
    else
    {
        DrawRunOnSelector(1);
        int port = Port.Value();
        const int lo = 0, hi = 65535;
        if (InputIntStepper("Port", &port, &lo, &hi, "%d"))
        {
            Port.Store(port);
            Port.InvokeCallback(true);
            Port.NotifySecond();
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) Port.Commit(0);
    }
    DrawTransmitOption();
}
