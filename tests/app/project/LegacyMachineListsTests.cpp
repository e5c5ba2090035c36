// Older projects named the machines of run-on lists by their machine names. The real program,
// run headless, opens such a project: at the end of the load the layers' and the devices' lists
// name those machines by data address, as the current lists do; a layer drops a name no
// machine of the project has.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"

#include "devices/DeviceSourceList.h"
#include "devices/VDeviceNode.h"
#include "layers/VLayer.h"
#include "stage/SceneRoot.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace
{
std::string Layer(int id, const char* name, int lane, const std::string& workOn)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 29, "Name": ")" + name +
           R"(", "Timeline": 5020, "Pos": [0.0, )" + std::to_string(lane) + R"(.0], "Size": 50.0, "AutoWorkMode": 1, "WorkOn": )" +
           workOn + "}";
}

// A peer "studio" at 10.0.0.2 among the project's machines; the lists name it and this computer
// by machine name, as older files did.
std::string LegacyShow(const std::string& here)
{
    return R"({
  "Version": "4.0.0-dev",
  "Devices": {"Nodes": [
      {"VXId": 9101, "VXType": 3, "Type": 10011, "Name": "Desk out", "Pos": [48.0, 96.0], "Running": false,
       "WorkOn": ["studio", "gone"], "Data": {}}],
    "VornetNodes": [{"DataAddr": "10.0.0.2", "SyncAddr": "10.0.0.2", "Name": "Studio", "MachineName": "studio",
                     "NodeRole": 1}]},
  "Groups": [
   {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Main", "Duration": 600.0, "AutoDuration": false,
     "Lanes": [{"VXId": 5031, "VXType": 16, "Name": "Track 1"}, {"VXId": 5032, "VXType": 16, "Name": "Track 2"},
               {"VXId": 5033, "VXType": 16, "Name": "Track 3"}],
     "Layers": [)" +
           Layer(5022, "By name", 0, R"(["studio", "10.0.0.2", "gone"])") + ",\n" +
           Layer(5023, "Here", 1, "[\"" + here + "\"]") + ",\n" + Layer(5024, "Current", 2, R"(["10.0.0.2"])") +
           R"(]}]}],
  "Focused": 5020
})";
}

// Once the open is over, every layer's and device's list is recorded and the run ends.
class LegacyListsApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (recorded || !vxtest::ProjectOpenEnded(loading)) return;
        if (TimelineManager* manager = GetTimelineManager())
            for (VXTimeline* timeline : manager->AllTimelines())
                for (VLayer* layer : timeline->Layers.Items()) lists[layer->Name.Text()] = layer->WorkOn.Items();
        if (SceneRoot* root = GetSceneRoot())
            for (VDeviceNode* device : root->DeviceNodeCollection.Items()) lists[device->NameText()] = device->WorkOn.items;
        recorded = true;
        quit();
    }

    std::map<std::string, std::vector<std::string>> lists;
    bool recorded = false;

private:
    bool loading = false;
};
}  // namespace

TEST(LegacyMachineLists, AnOlderProjectsMachineNamesBecomeDataAddressesAtTheEndOfTheLoad)
{
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "show" / "Show.vx";
    fs::create_directories(file.parent_path());
    const std::string here = GetComputerNameText();
    ASSERT_FALSE(here.empty());
    std::ofstream(file) << LegacyShow(here);

    LegacyListsApp app;
    ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", file, "VXRunShDataLegacyLists"), 0);
    ASSERT_TRUE(app.recorded) << "the project never finished opening";

    using List = std::vector<std::string>;
    // The name gives way to the address the list already holds; a name no machine has goes.
    EXPECT_EQ(app.lists["By name"], (List{"10.0.0.2"}));
    EXPECT_EQ(app.lists["Here"], (List{"127.0.0.1"})) << "this computer by its name";
    EXPECT_EQ(app.lists["Current"], (List{"10.0.0.2"}));
    ASSERT_EQ(app.lists.count("Desk out"), 1u) << "the device was not read";
    // A device keeps what it cannot place: the source of an absent machine is not lost.
    EXPECT_EQ(app.lists["Desk out"], (List{"10.0.0.2", "gone"}));
}
