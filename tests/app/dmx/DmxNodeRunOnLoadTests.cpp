// A cluster show's DMX output nodes keep their "Run on" through a save and an open: the real
// program, run headless, opens a show whose machines include a peer at 10.0.0.2, and each
// node's list names the machines it named when it was saved (a scan's node the Primary, a
// hand-picked node the peer), while an address no machine of the show has is dropped.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"

#include "dmx/DmxController.h"
#include "dmx/DmxNodeWrapper.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace
{
std::string Node(int id, const char* name, const char* ip, const std::string& workOn)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 9, "WorkOn": )" + workOn +
           R"(, "Protocol": 0, "Name": ")" + name + R"(", "Ip": ")" + ip + R"(", "PortUniverses": [1], "Enabled": true})";
}

std::string ClusterShow()
{
    return R"({
  "Version": "4.0.0-dev",
  "Devices": {"Nodes": [],
    "VornetNodes": [{"DataAddr": "10.0.0.2", "SyncAddr": "10.0.0.2", "Name": "Studio", "MachineName": "studio",
                     "NodeRole": 1}]},
  "DMX": {"Out": {"SendDMX": false, "Nodes": [)" +
           Node(7101, "Truss", "10.0.9.20", R"(["127.0.0.1"])") + ",\n" +
           Node(7102, "Wall", "10.0.9.21", R"(["10.0.0.2", "10.0.0.99"])") + ",\n" +
           Node(7103, "Floor", "10.0.9.22", "[]") + R"(]}}
})";
}

// Once the open is over, every output node's list is recorded and the run ends.
class RunOnApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (recorded || !vxtest::ProjectOpenEnded(loading)) return;
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController())
            for (vxdmx::DmxNodeWrapper* node : dmx->Nodes())
                if (node) lists[node->Record().name] = node->Record().workOn;
        recorded = true;
        quit();
    }

    std::map<std::string, std::vector<std::string>> lists;
    bool recorded = false;

private:
    bool loading = false;
};
}  // namespace

TEST(DmxNodeRunOnLoad, AClusterShowsNodesKeepTheirRunOnThroughAnOpen)
{
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "show" / "Show.vx";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << ClusterShow();

    RunOnApp app;
    ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", file, "VXRunShDataDmxRunOn"), 0);
    ASSERT_TRUE(app.recorded) << "the project never finished opening";
    using List = std::vector<std::string>;
    ASSERT_EQ(app.lists.size(), 3u);
    EXPECT_EQ(app.lists["Truss"], (List{"127.0.0.1"})) << "this machine";
    EXPECT_EQ(app.lists["Wall"], (List{"10.0.0.2"})) << "the peer kept, an address of no machine dropped";
    EXPECT_EQ(app.lists["Floor"], List{});
}
