#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "graph/GraphLinks.h"
#include "graph/pins/TimecodePins.h"
#include "platform/OutsideJson.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <initializer_list>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kAltLatencyId = 220;
constexpr int kAltEstimatePosId = 221;
constexpr int kAltAvgIntervalId = 222;
constexpr int kAltDeltaTimeId = 223;
constexpr int kAltEnvCodeLinkId = 224;

bool HasAltError(uint32_t status) { return (status & kAntilatencyErrorMask) != 0; }

std::string AltText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string AltText(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

float FiniteOrOne(float v) { return std::isfinite(v) ? v : 1.0f; }
}  // namespace

AntilatencyReceiverDeviceNode::AntilatencyReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VReceiverTrackerDeviceNode(id, DeviceType_AntilatencyReceiver, position),
      FrameLatency(this, kAltLatencyId, 0, [this](VXCallbackPropertyBase& p, void* c, int f) {
          RecordPropertyChange(p, c, f);
          OnPropertyChanged(kAltLatencyId);
      }),
      EstimatePos(this, kAltEstimatePosId, false, [this](VXCallbackPropertyBase& p, void* c, int f) {
          RecordPropertyChange(p, c, f);
          OnPropertyChanged(kAltEstimatePosId);
      }),
      AvgInterval(
          this, kAltAvgIntervalId, 0.0f,
          [this](VXCallbackPropertyBase& p, void* c, int f) {
              RecordPropertyChange(p, c, f);
              OnPropertyChanged(kAltAvgIntervalId);
          },
          QueueLiveEditCallback),
      DeltaTime(
          this, kAltDeltaTimeId, 0.01f,
          [this](VXCallbackPropertyBase& p, void* c, int f) {
              RecordPropertyChange(p, c, f);
              OnPropertyChanged(kAltDeltaTimeId);
          },
          QueueLiveEditCallback),
      EnvCodeLink(this, kAltEnvCodeLinkId, "", RecordPropertyChange),
      client(std::make_unique<AntilatencyClient>())
{
    // In the node's property list, so that undo, redo and a peer's live edit find them by id.
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &FrameLatency, &EstimatePos, &AvgInterval, &DeltaTime, &EnvCodeLink})
        AddProperty(p);
    EnvCodeLink.SetText(kDefaultEnvironmentLink);
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
}

AntilatencyReceiverDeviceNode::~AntilatencyReceiverDeviceNode()
{
    if (dataLog.Running) dataLog.Clear();
    Close();
    client.reset();
}

void AntilatencyReceiverDeviceNode::PushToClient(int propertyId)
{
    switch (propertyId)
    {
    case kAltLatencyId: client->SetLatency(FrameLatency.Value()); break;
    case kAltEstimatePosId: client->extrapolate = EstimatePos.Value(); break;
    case kAltAvgIntervalId: client->averagingInterval = AvgInterval.Value() * 0.001f; break;
    case kAltDeltaTimeId: client->lookAheadTime = DeltaTime.Value() * 0.001f; break;
    default: break;
    }
}

void AntilatencyReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    if (client) PushToClient(propertyId);
}

void AntilatencyReceiverDeviceNode::HandleCommand(std::string command)
{
    if (command == "ParseEnvironment") parseRequest = true;
}

void AntilatencyReceiverDeviceNode::AppendStatus(uint32_t status)
{
    const char* text = AntilatencyStatusText(status);
    if (*text) dataLog.AppendLine("%s", text);
    if (HasAltError(status) && *text) lastErrorText.assign(text, std::strlen(text) - 1);  // without its line end
}

bool AntilatencyReceiverDeviceNode::ApplyEnvironment(bool parse)
{
    markersText.clear();
    const std::string link = EnvCodeLink.Text();
    if (link.empty())
    {
        const uint32_t status = ReadDefaultEnvironment(EnvCode);
        AppendStatus(status);
        if (!HasAltError(status)) EnvName = "Default";
    }
    else if (parse)
        ParseEnvironmentLink(link, EnvCode, EnvName);
    const uint32_t b = client->SetEnvironment(EnvCode);
    AppendStatus(b);
    int i = 0;
    for (const glm::vec3& m : client->Markers())
        markersText += AltText("Marker %d (x,y,z): %.2f, %.2f, %.2f\n", i++, m.x, m.y, m.z);
    return !HasAltError(b);
}

void AntilatencyReceiverDeviceNode::RefreshStatus()
{
    // The SDK reports its failures by raising; whatever it raised closes the device here
    // instead of reaching the frame loop.
    try
    {
        if (parseRequest)
        {
            parseRequest = false;
            ApplyEnvironment(true);
        }
        // Closing by the user empties a running log before "Stopping." is written.
        if (!EnabledState && opened && dataLog.Running) dataLog.Clear();
        RunDeviceEnableStep(*this, opened, [this] { return Open(); }, [this] { Step(); });
    }
    catch (const std::exception& e)
    {
        FailOnSdkError(e.what());
    }
}

void AntilatencyReceiverDeviceNode::FailOnSdkError(const char* what)
{
    dataLog.AppendLine("Antilatency SDK error: %s\n", what);
    LogAndForward("Antilatency", LogLevel_Error, "\"%s\": Antilatency SDK error: %s; the device closes", NameText().c_str(),
                  what);
    if (opened) Close();
    EnabledState = false;
    Running.Set(false);
}

void AntilatencyReceiverDeviceNode::Step()
{
    // A device that runs on another machine needs no environment here: it only takes what that
    // machine relays, and closing it would open it again at the next step.
    if (!RunsElsewhere() && !client->HasEnvironment())
    {
        dataLog.AppendLine("Environment is not set.\n");
        Disable();
        return;
    }
    // The network a run here left behind is this machine's own: polled while the device runs
    // elsewhere, each step would put an empty frame of its own after the relayed one, and the
    // trackers would read nothing.
    if (!RunsElsewhere() && client->HasNetwork())
    {
        const uint32_t status = client->Update();
        if (status != 0) AppendStatus(status);
    }
}

bool AntilatencyReceiverDeviceNode::Open()
{
    bool local = false;
    const bool ok = EnableForOpen(local, address, 0);  // no source to choose
    if (!ok) return false;
    if (!local)
    {
        opened = true;
        return true;
    }
    dataLog.AppendLine("Initializing.\n");
    lastErrorText.clear();
    if (client->HasEnvironment() || ApplyEnvironment(false))
    {
        const uint32_t status = client->Initialize();
        AppendStatus(status);
        if (!HasAltError(status))
        {
            dataLog.AppendLine("Initialization completed.\n");
            dataLog.AppendLine("Start listening on device network.\n");
            opened = true;
            return true;
        }
    }
    dataLog.AppendLine("Error initializing.\n");
    if (lastErrorText.empty())
        LogAndForward("Antilatency", LogLevel_Error, "Failed to initialise device");
    else
        LogAndForward("Antilatency", LogLevel_Error, "Failed to initialise device: %s", lastErrorText.c_str());
    opened = false;
    return false;
}

void AntilatencyReceiverDeviceNode::Close()
{
    // The client stays open: its network, tasks and frames are kept for the next open.
    EnabledState = false;
    opened = false;
    NoteDeviceDisabled(*this);
    dataLog.AppendLine("Stopping.\n");
}

void AntilatencyReceiverDeviceNode::Disable() { Close(); }

void AntilatencyReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Running elsewhere, the client holds what an earlier run here left or what was relayed to
    // it: nothing to hand on.
    if (!opened || RunsElsewhere() || !RelayActive || client->Nodes().empty() || client->Oldest().records.empty())
        return;
    RelayData(WriteRelayJson(client->Oldest()));  // DDD to the other machines
}

std::string AntilatencyReceiverDeviceNode::WriteRelayJson(const AntilatencyFrame& frame)
{
    std::string text;
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.StartObject();
    // The names of the relayed records, so that every row keeps its own name on the peers
    // even when some nodes had no task in that step.
    w.Key("Header");
    w.StartArray();
    for (const AntilatencyTrackerRecord& r : frame.records) w.String(r.name);
    w.EndArray();
    w.Key("Time");
    w.Uint64(frame.time);
    w.Key("Data");
    w.StartArray();
    for (const AntilatencyTrackerRecord& r : frame.records)
    {
        w.StartArray();
        for (float v : r.Values()) w.Float(std::isfinite(v) ? v : 0.0f);
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();
    return text;
}

bool AntilatencyReceiverDeviceNode::ParseRelayJson(const std::string& text, std::vector<std::string>& names,
                                                   AntilatencyFrame& frame)
{
    rapidjson::Document d;
    if (!vxplatform::ParseOutsideJson(d, text, nullptr) || !d.IsObject()) return false;
    names.clear();
    frame = AntilatencyFrame();
    const auto header = d.FindMember("Header");
    if (header != d.MemberEnd() && header->value.IsArray())
        for (const rapidjson::Value& n : header->value.GetArray())
            names.push_back(n.IsString() ? std::string(n.GetString(), n.GetStringLength()) : std::string());
    const auto time = d.FindMember("Time");
    if (time != d.MemberEnd() && time->value.IsNumber())
    {
        const double t = time->value.IsUint64() ? double(time->value.GetUint64()) : time->value.GetDouble();
        frame.time = time->value.IsUint64() ? time->value.GetUint64()
                     : (std::isfinite(t) && t > 0.0 && t < 1.8e19) ? uint64_t(t)
                                                                   : 0;
    }
    const auto data = d.FindMember("Data");
    if (data != d.MemberEnd() && data->value.IsArray())
    {
        const auto& rows = data->value;
        for (rapidjson::SizeType i = 0; i < rows.Size() && i < names.size(); ++i)
        {
            AntilatencyTrackerRecord r;
            r.name = names[i];
            float values[AntilatencyTrackerRecord::kValueCount];
            std::size_t count = 0;
            if (rows[i].IsArray())
                for (const rapidjson::Value& v : rows[i].GetArray())
                {
                    if (count == AntilatencyTrackerRecord::kValueCount) break;
                    values[count] = 0.0f;
                    // A number no float holds would reach the stage as an infinity: the text
                    // is refused.
                    if (v.IsNumber() && !JsonNumberAsFloat(v, values[count])) return false;
                    ++count;
                }
            r.SetValues(values, count);
            frame.records.push_back(std::move(r));
        }
    }
    return true;
}

bool AntilatencyReceiverDeviceNode::HandleMessage(const std::string& text)
{
    // Taking it would drop the client's own nodes and their tracking tasks: a machine that runs
    // the device keeps its own trackers.
    if (opened && !RunsElsewhere()) return false;
    std::vector<std::string> names;
    AntilatencyFrame frame;
    if (!ParseRelayJson(text, names, frame)) return false;
    client->TakeRelayed(names, std::move(frame), FrameLatency.Value());
    return true;
}

const AntilatencyTrackerRecord* AntilatencyReceiverDeviceNode::FindRecord(const std::string& name) const
{
    for (const AntilatencyTrackerRecord& r : client->Oldest().records)
        if (r.name == name) return &r;
    return nullptr;
}

bool AntilatencyReceiverDeviceNode::ReadTrackerPositionByName(const std::string& name, glm::vec3& out)
{
    const AntilatencyTrackerRecord* r = FindRecord(name);
    if (!r) return false;
    out = r->position;
    return true;
}

bool AntilatencyReceiverDeviceNode::ReadTrackerOrientationByName(const std::string& name, glm::vec3& out)
{
    const AntilatencyTrackerRecord* r = FindRecord(name);
    if (!r) return false;
    out = r->euler;
    return true;
}

bool AntilatencyReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    return ReadTrackerPositionByName(std::to_string(id), out);
}

bool AntilatencyReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    return ReadTrackerOrientationByName(std::to_string(id), out);
}

std::string AntilatencyReceiverDeviceNode::TimeText(uint64_t frameTime, bool asTimecode, float fpsValue)
{
    const float seconds = float(frameTime / 1000000ull) * 0.001f;
    if (!asTimecode) return AltText("%.3f", seconds);
    const int64_t fps = std::max<int64_t>(1, std::llround(fpsValue));
    const int64_t total = std::llround(double(fps) * std::fabs(double(seconds)));
    return AltText("%02d:%02d:%02d:%02d", int(total / (fps * 3600)), int(total % (fps * 3600) / (fps * 60)),
                 int(total % (fps * 60) / fps), int(total % fps));
}

std::string AntilatencyReceiverDeviceNode::DataText() const
{
    const AntilatencyFrame& f = client->Oldest();
    std::string text;
    const std::string time = TimeText(f.time, gTimecodePinsUseHmsf, PinTimecodeRate());
    int index = 0;
    for (const AntilatencyTrackerRecord& r : f.records)
    {
        const auto v = r.Values();
        text += AltText("\tTag index: %d\n\tTag name: %s\n\tTimestamp: %s\n\t\tPosition (x,y,z): %.2f, %.2f, %.2f\n"
                      "\t\tOrientation (x,y,z,w): %.2f, %.2f, %.2f, %.2f\n\t\tOrientation (x,y,z): %.2f, %.2f, %.2f\n"
                      "\t\tVelocity (x,y,z): %.2f, %.2f, %.2f\n\t\tAngular velocity (x,y,z): %.2f, %.2f, %.2f\n",
                      index++, r.name.c_str(), time.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                      v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
    }
    return text;
}

void AntilatencyReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
            ImGui::LabelText("Address", "%s", address.c_str());
        else
            DrawRunOnSelector(0);
        DrawTransmitOption();
        int latency = FrameLatency.Value();
        const int lo = 0, hi = kMaxLatency;
        const bool changed = InputIntStepper("Latency", &latency, &lo, &hi, "%d");
        ApplyIntStepperEdit(FrameLatency, "Latency", changed, latency, PropFlag_Edit);
        if (changed) OnPropertyChanged(kAltLatencyId);
    }
    if (ImGui::CollapsingHeader("Device settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::InputText("Environment link", EnvCodeLink.Buffer(), 511);
        if (ImGui::IsItemDeactivatedAfterEdit()) EnvCodeLink.Commit();
        if (ImGui::Button("Parse", ImVec2(-1.0f, 0.0f)))
        {
            SendObjectEvent(VXId(), -1, "ParseEnvironment");
            parseRequest = true;
        }
        DelayedTooltipLines("Parse", {"Parse environment code and reinitialize Antilatency stream."}, false,
                            ImGui::GetColorU32(ImGuiCol_Text));
        bool estimate = EstimatePos.Value();
        if (ImGui::Checkbox("Enable estimate position", &estimate)) EstimatePos.Set(estimate);
        VXProperty<float>& field = EstimatePos.Value() ? DeltaTime : AvgInterval;
        const char* label = EstimatePos.Value() ? "Delta time [ms]" : "Average sample interval [ms]";
        float value = field.Value();
        const float fLo = 0.0f, fHi = 10000.0f;
        if (DragScalarClamped(label, ImGuiDataType_Float, &value, 1.0f, &fLo, &fHi, "%.3f"))
        {
            field.Store(value);
            field.InvokeCallback(true);
            field.NotifySecond();
        }
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            if (field.Value() < 0.0f) field.Store(0.0f);
            field.Commit();
            OnPropertyChanged(int(field.PropertyId));
        }
    }
    if (ImGui::CollapsingHeader("Environment", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::Text("Environment name: %s", EnvName.c_str());
        ImGui::Text("Number of markers: %d", int(client->Markers().size()));
        ImGui::Text("Number of tags: %d", int(client->Nodes().size()));
    }
    if (ImGui::CollapsingHeader("Markers"))
        ImGui::TextUnformatted(markersText.empty() ? "No markers" : markersText.c_str());
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::TextUnformatted("Filter");
        if (!client->Oldest().records.empty() && opened && dataLog.Running)
        {
            dataLog.Clear();
            dataLog.AppendLine("%s", DataText().c_str());
        }
        dataLog.Draw(true);
    }
}

void AntilatencyReceiverDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(Running.Value(), "Receiving");
}

void AntilatencyReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Latency");
    w.Int(FrameLatency.Value());
    w.Key("EnvCodeLink");
    w.String(EnvCodeLink.Text());
    w.Key("EnvCode");
    w.String(EnvCode);
    w.Key("EnvName");
    w.String(EnvName);
    w.Key("EstimatePos");
    w.Bool(EstimatePos.Value());
    w.Key("AvgInterval");
    w.Float(FiniteOrOne(AvgInterval.Value()));
    w.Key("DeltaTime");
    w.Float(FiniteOrOne(DeltaTime.Value()));
    w.Key("Address");
    w.String(address);
    w.EndObject();
}

void AntilatencyReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    int latency = 0;
    if (ReadJsonInt("Latency", value, latency)) FrameLatency.SetSilently(std::clamp(latency, 0, kMaxLatency));
    if (value.IsObject())
    {
        const auto estimate = value.FindMember("EstimatePos");
        if (estimate != value.MemberEnd()) EstimatePos.SetSilently(estimate->value.IsTrue());
    }
    // A number no float holds keeps the field's value: as an infinite look-ahead it would put
    // every tracker at rest nowhere (0 times infinity).
    float number = 0.0f;
    if (ReadJsonFloat("AvgInterval", value, number)) AvgInterval.SetSilently(number);
    if (ReadJsonFloat("DeltaTime", value, number)) DeltaTime.SetSilently(number);
    std::string text;
    if (ReadJsonString("EnvCodeLink", value, text)) EnvCodeLink.SetText(text);
    if (ReadJsonString("EnvCode", value, text)) EnvCode = text;
    if (ReadJsonString("EnvName", value, text)) EnvName = text;
    try
    {
        ApplyEnvironment(false);
    }
    catch (const std::exception& e)
    {
        FailOnSdkError(e.what());
    }
    for (int id : {kAltLatencyId, kAltEstimatePosId, kAltAvgIntervalId, kAltDeltaTimeId}) PushToClient(id);
    if (ReadJsonString("Address", value, text)) address = text;
}
