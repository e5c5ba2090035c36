#include "devices/VDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "devices/DeviceTypes.h"
#include "stage/SceneRoot.h"

#include <chrono>
#include <cstdio>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t kOneSecondNs = 1'000'000'000;

// Devices of the type already in the scene root's device collection.
int CountDevicesOfType(int32_t typeId)
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return 0;
    int count = 0;
    for (VDeviceNode* device : root->DeviceNodeCollection.Items())
        if (device && device->DeviceType() == typeId) ++count;
    return count;
}
} // namespace

VDeviceNode::VDeviceNode(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VNode(id, VXType_Device, typeId, position),
      VDragDropItem(kDeviceDragKind),
      WorkOn(this, kDeviceWorkOnPropertyId, RecordPropertyChange),
      Running(this, kDeviceRunningPropertyId, false, RecordPropertyChange),
      LogMessages(this, kDeviceLogMessagesPropertyId, true, RecordPropertyChange),
      Port(this, kDevicePortPropertyId, 0, RecordPropertyChange),
      ForwardData(this, kDeviceForwardDataPropertyId, false, RecordPropertyChange),
      DMXIndex(this, kDeviceDmxIndexPropertyId, -1, RecordPropertyChange),
      LastRunningChange(SteadyNanoseconds() - 60 * kOneSecondNs)
{
    AddProperty(&WorkOn);
    AddProperty(&Running);
    AddProperty(&LogMessages);
    AddProperty(&Port);
    AddProperty(&ForwardData);
    AddProperty(&DMXIndex);
    char name[96];
    std::snprintf(name, sizeof name, "%s %d", DeviceDisplayName(typeId).c_str(), CountDevicesOfType(typeId));
    Name.SetSilently(name);
}

VDeviceNode::~VDeviceNode() = default;

const char* VDeviceNode::GetName() { return Name.Value().c_str(); }

std::string VDeviceNode::GetTypeName() { return Name.Value(); }

int32_t VDeviceNode::GetDisplayType()
{
    const DeviceTypeInfo* info = FindDeviceTypeInfo(DeviceType());
    return info ? info->palette : 32;
}

void VDeviceNode::WriteJson(JsonWriter& writer)
{
    WriteJsonBase(writer);
    writer.Key("IsSender");
    writer.Bool(IsSender);
    writer.Key("Thumbnail");
    writer.Bool(Thumbnail);
    writer.Key("Running");
    writer.Bool(Running.Value());
    writer.Key("LogMessages");
    writer.Bool(LogMessages.Value());
    writer.Key("WorkOn");
    writer.StartArray();
    for (const std::string& key : WorkOn.Items()) writer.String(key);
    writer.EndArray();
    writer.Key("ForwardData");
    writer.Bool(ForwardData.Value());
    writer.Key("DMXIndex");
    writer.Int(DMXIndex.Value());
    writer.Key("Data");
    WriteDeviceJson(writer);
}

void VDeviceNode::ReadJson(const JsonValue& value)
{
    ReadJsonBase(value);
    ReadJsonBool("IsSender", value, IsSender);
    ReadJsonBool("Thumbnail", value, Thumbnail);
    bool flag = false;
    if (ReadJsonBool("Running", value, flag)) Running.SetSilently(flag);
    if (ReadJsonBool("LogMessages", value, flag)) LogMessages.SetSilently(flag);
    auto work = value.IsObject() ? value.FindMember("WorkOn") : value.MemberEnd();
    if (value.IsObject() && work != value.MemberEnd() && work->value.IsArray())
        for (const JsonValue& key : work->value.GetArray())
            if (key.IsString() && !IsSelected(key.GetString())) WorkOn.AppendSilently(key.GetString());
    auto forward = value.IsObject() ? value.FindMember("ForwardData") : value.MemberEnd();
    if (value.IsObject() && forward != value.MemberEnd())
    {
        ForwardData.Store(forward->value.IsTrue());
        ForwardData.Commit();
    }
    int index = 0;
    if (ReadJsonInt("DMXIndex", value, index))
    {
        DMXIndex.Store(index);
        DMXIndex.Commit();
    }
    const JsonValue* data = nullptr;
    if (FindJsonContainerMember("Data", value, data)) ReadDeviceJson(*data);
}

bool VDeviceNode::SetRunning(bool value)
{
    if (value == EnabledState.load()) return true;
    const int64_t now = SteadyNanoseconds();
    if (now - LastRunningChange < kOneSecondNs) return false;
    Running.Set(value);
    RefreshStatus();
    LastRunningChange = now;
    return Running.Value();
}

bool VDeviceNode::Enable(bool& isLocal, std::string& sourceName, int family)
{
    (void)family;
    isLocal = true;
    sourceName.clear();
    nodeFlags &= ~DeviceFlag_RunsElsewhere;
    return true;
}

void VDeviceNode::DrawProperties()
{
    if (ImGui::CollapsingHeader("Properties", ImGuiTreeNodeFlags_DefaultOpen))
    {
        char name[96];
        std::snprintf(name, sizeof name, "%s", Name.Value().c_str());
        if (ImGui::InputText("Name", name, sizeof name) || ImGui::IsItemDeactivatedAfterEdit())
        {
            Name.Store(name);
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                Name.Commit();
                OnPropertyChanged(71);
            }
        }
    }
    DrawSettings();
}

void VDeviceNode::DrawNodeBox(ImDrawList* drawList) { (void)drawList; }

bool VDeviceNode::DrawRunOnSelector(int family)
{
    (void)family;
    return false;
}

void VDeviceNode::DrawTransmitOption()
{
    if ((nodeFlags & DeviceFlag_CanTransmit) == 0) return;
    bool on = ForwardData.Value();
    if (ImGui::Checkbox("Transmit to others", &on)) ForwardData.Set(on);
}

bool ReadJsonTypeMember(const JsonValue& value, int32_t& out)
{
    int type = 0;
    if (!ReadJsonInt("Type", value, type)) return false;
    out = type;
    return true;
}

std::string PeerAddressText(const std::string& address, int port)
{
    char text[128];
    if (address.empty())
        std::snprintf(text, sizeof text, "IP: Void, Port: 0");
    else
        std::snprintf(text, sizeof text, "IP: %s, Port: %d", address.c_str(), port);
    return text;
}
