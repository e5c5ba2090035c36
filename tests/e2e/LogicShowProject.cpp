#include "e2e/LogicShowProject.h"

#include "support/TestFolders.h"

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace vxtest
{
namespace
{
// Zoom level 15: 60 seconds across 1024 pixels; time 0 sits 20 pixels into the lanes; the layer
// starts at 4 seconds on the second lane.
std::string ShowText(const std::string& nodes, const std::string& wires)
{
    return R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Logic layer", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [)" +
           nodes + R"(], "Connections": [)" + wires + R"(]}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";
}
}  // namespace

fs::path WriteLogicShowProject(const fs::path& folder, bool /*forDesktop*/)
{
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    WriteFile(project, ShowText("", ""));
    return project;
}
}  // namespace vxtest
