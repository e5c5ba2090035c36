// The bindings in the running program: a project's "OSC" section is read at its load stage,
// the dispatch runs in the update (a datagram that reaches a real OSC receiver of the scene root
// sets the master fade, through the OSC link the devices' registration binds), and the windows
// "OSC in", "Control by OSC" and "MIDI in" are drawn with their bodies once shown.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/bindings/OSCController.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OscDeviceTestKit.h"
#include "devices/network/OscMessage.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "support/TestFolders.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int kWindows[] = {27, 36, 37};

class BindingsProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        OSCController* osc = GetOSCController();
        if (!osc) return;
        if (updates == 150)
        {
            controlRead = osc->ControlEnable.current;
            masterAddress = osc->MasterBindings.empty() ? "" : osc->MasterBindings[0]->Address.current;
            // A receiver made as the Devices window makes one, on a port of 127.0.0.1 the
            // system picks, asked to run; the device frames open it.
            receiver = dynamic_cast<OSCReceiverDeviceNode*>(CreateDeviceNodeOfType(DeviceType_OscReceiver, glm::vec2(0.0f)));
            if (!receiver) return;
            receiver->Port.SetSilently(0);
            sourceSelected = devtest::SelectLocalhostSource(*receiver);
            receiver->Running.SetSilently(true);
            GetSceneRoot()->DeviceNodeCollection.Items().push_back(receiver);
        }
        if (receiver && deliveredAt == 0 && updates > 150)
        {
            // Once open, "/fade" is sent as a datagram of 127.0.0.1; the frame the receiver
            // delivers with it has been through the dispatch of this same update.
            if (!sent && receiver->IsOpen() && receiver->BoundPort() != 0)
            {
                peer = std::make_unique<osctest::UdpPeer>();
                peer->SendTo(receiver->BoundPort(), osctest::Message("/fade", {osctest::F(0.4f)}));
                sent = true;
            }
            const std::vector<OscMessage> delivered = receiver->DeliveredFrame();
            if (sent && delivered.size() == 1 && delivered[0].address == "/fade")
            {
                deliveredAt = updates;
                if (VideoOutputController* outputs = GetVideoOutputController()) opacity = outputs->MasterOpacity.current;
                auto& devices = GetSceneRoot()->DeviceNodeCollection.Items();
                for (VDeviceNode* d : devices) RemoveObject(d);
                devices.clear();
                receiver = nullptr;
            }
        }
        // One window at a time, shown on one frame and looked at two frames later.
        const int step = updates - 162;
        if (step < 0 || step / 3 >= static_cast<int>(std::size(kWindows))) return;
        const int index = kWindows[step / 3];
        WindowRegistryEntry* entry = RegistryEntry(index);
        if (!entry || !entry->window) return;
        if (step % 3 == 0) shown[index] = ShowToolWindow(index);
        if (step % 3 == 2)
            if (ImGuiContext* context = ImGui::GetCurrentContext())
                for (ImGuiWindow* window : context->Windows)
                    if (std::string(window->Name).rfind(entry->title, 0) == 0)
                        contentHeight[index] = std::max(contentHeight[index], window->ContentSize.y);
    }
    int updates = 0;
    OSCReceiverDeviceNode* receiver = nullptr;
    std::unique_ptr<osctest::UdpPeer> peer;
    bool sourceSelected = false;
    bool sent = false;
    int deliveredAt = 0;
    bool controlRead = false;
    std::string masterAddress;
    float opacity = -1.0f;
    bool shown[64] = {};
    float contentHeight[64] = {};
};
} // namespace

TEST(BindingsProgram, TheOscSectionIsReadTheDispatchRunsAndTheWindowsAreDrawn)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Osc.vx";
    std::ofstream(project) << R"({"Version": "4.5.2-0-g0000000", "OSC": {"Table": [], "Control.Enable": true,
        "Control.Master": [{"VXId": 1000000004, "VXType": 10, "Address.root": "/fade", "Label": "Master fade"},
                           {"VXId": 1000000005, "VXType": 10, "Address.root": "/volume", "Label": "Master volume"}]},
        "MIDIIn": {"Table": []}})";
    BindingsProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "VXRunShDataBindings_" + std::to_string(getpid()),
                                  180, {"-project", project.string()}), 0);
    EXPECT_TRUE(app.controlRead) << vxtest::ReadLogFilesBelow(folders.Folder() / "");
    EXPECT_EQ(app.masterAddress, "/fade");
    EXPECT_TRUE(app.sourceSelected);
    EXPECT_TRUE(app.sent) << "the receiver never opened";
    EXPECT_NE(app.deliveredAt, 0) << "the receiver never delivered the datagram sent to it";
    EXPECT_NEAR(app.opacity, 0.4f, 1e-6f);
    for (int index : kWindows)
    {
        EXPECT_TRUE(app.shown[index]) << index;
        EXPECT_GT(app.contentHeight[index], 20.0f) << index;
    }
}
