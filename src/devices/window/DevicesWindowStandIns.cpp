// Stand-ins the Devices window uses while the parts that own them are not in the program yet;
// each one steps aside by itself once its owner is registered:
// - the project's "Devices" section ({"Nodes": [...], "Comments": [...]}), written and read
//   here only while no other registration declared the section (the device controller's);
// - a device for the OSC receiver's type id while no OSC receiver maker is registered, so that
//   the window's add-node menu can make the device it offers first. It has no socket: it only
//   carries the base's properties and an empty "Data".
#include "devices/window/DevicesWindowStandIns.h"

#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "graph/wires/VComment.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr const char* kDevicesSection = "Devices";

class StandInOscReceiverNode final : public VDeviceNode
{
public:
    StandInOscReceiverNode(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_OscReceiver, position)
    {
        IsSender = false;
    }
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue& value) override { (void)value; }
};

void WriteSection(JsonWriter& w, bool option)
{
    (void)option;
    w.StartObject();
    w.Key("Nodes");
    w.StartArray();
    for (VDeviceNode* device : DevicesOfScene())
    {
        if (!device) continue;
        w.StartObject();
        WriteObjectIdentity(*device, w);
        device->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
    w.Key("Comments");
    w.StartArray();
    if (VDevicesWindow* window = GetDevicesWindow())
        for (VComment* comment : window->Comments())
        {
            w.StartObject();
            WriteObjectIdentity(*comment, w);
            comment->WriteJson(w);
            w.EndObject();
        }
    w.EndArray();
    w.EndObject();
}

void ReadSection(const JsonValue& section)
{
    VDevicesWindow* window = GetDevicesWindow();
    if (!window || !section.IsObject()) return;
    if (auto nodes = section.FindMember("Nodes"); nodes != section.MemberEnd() && nodes->value.IsArray())
        for (const JsonValue& element : nodes->value.GetArray())
            if (VDeviceNode* device = window->CreateDeviceFromJson(element)) window->AddDevice(device);
    if (auto comments = section.FindMember("Comments"); comments != section.MemberEnd() && comments->value.IsArray())
        for (const JsonValue& element : comments->value.GetArray())
            if (VComment* comment = window->CreateCommentFromJson(element)) window->AddCommentObject(comment);
}
}  // namespace

void RegisterDevicesWindowStandIns(Registrar& r)
{
    const auto& sections = r.Sections();
    const bool declared = std::any_of(sections.begin(), sections.end(),
                                      [](const Registrar::SectionEntry& e) { return e.key == kDevicesSection; });
    if (!declared) r.Section(kDevicesSection, ReadSection, WriteSection);
}

void RegisterStandInDeviceMakers()
{
    if (!FindDeviceMaker(DeviceType_OscReceiver))
        RegisterDeviceMaker(DeviceType_OscReceiver, &MakeDevice<StandInOscReceiverNode>);
}
