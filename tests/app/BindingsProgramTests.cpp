// The bindings in the running program: a project's "OSC" section is read at its load stage,
// the dispatch runs in the update (a message held by an OSC receiver of the scene root sets the
// master fade), and the windows "OSC in", "Control by OSC" and "MIDI in" are drawn with their
// bodies once shown.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/bindings/BindingDeviceLinks.h"
#include "devices/bindings/OSCController.h"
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
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int kWindows[] = {27, 36, 37};

class HeldOscReceiver : public VDeviceNode
{
public:
    HeldOscReceiver(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_OscReceiver, position) {}
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
};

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
            auto* receiver = CreateObject<HeldOscReceiver>(AllocateObjectId(nullptr), glm::vec2(0.0f));
            receiver->Running.SetSilently(true);
            GetSceneRoot()->DeviceNodeCollection.Items().push_back(receiver);
            GetBindingDeviceLinks().findOscMessage = [](VDeviceNode&, const std::string& address, OscMessage& out) {
                if (address != "/fade") return false;
                out.address = address;
                OscArgument a;
                a.type = 'f';
                a.number = 0.4;
                out.arguments = {a};
                return true;
            };
        }
        if (updates == 160)
        {
            if (VideoOutputController* outputs = GetVideoOutputController()) opacity = outputs->MasterOpacity.current;
            GetBindingDeviceLinks() = BindingDeviceLinks{};
            auto& devices = GetSceneRoot()->DeviceNodeCollection.Items();
            for (VDeviceNode* d : devices) RemoveObject(d);
            devices.clear();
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
    EXPECT_NEAR(app.opacity, 0.4f, 1e-6f);
    for (int index : kWindows)
    {
        EXPECT_TRUE(app.shown[index]) << index;
        EXPECT_GT(app.contentHeight[index], 20.0f) << index;
    }
}
