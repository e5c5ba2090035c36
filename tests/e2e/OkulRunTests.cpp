// Headless runs of the built program whose layer fires a "Run Okul calibration" node every
// frame. On a stage without a streaming Okul camera the calibration is refused with the
// controller's own line, nothing starts and the program ends normally. On the Virtual-mode
// stage, as the Primary of a cluster, the calibration runs until another machine of the cluster
// deletes its camera or its projector: the run stops before the object goes, applies nothing and
// says why.
#include "e2e/OkulVirtualStage.h"
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TwoMachineNetwork.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Value;
using vxtest::Wire;

// objects: stage objects written into the viewport section before the show's own; settings:
// the project's calibration settings; regenerate: the node generates the cameras' points.
std::string RunOkulProject(const std::string& objects = "", const std::string& settings = "", bool regenerate = false)
{
    const std::string inputs = Pin(2, "OkulRunClearAaaa", 3, "Clear export directory", false, Value("true")) + "," +
                               Pin(2, "OkulRunRegenAaaa", 3, "Regenerate virtual points", false,
                                   Value(regenerate ? "true" : "false")) + "," +
                               Pin(2, "OkulRunSpacingAa", 2, "Spacing [px]", false, Value("96")) + "," +
                               Pin(2, "OkulRunCompZeroA", 16, "Component 0", false) + "," +
                               Pin(2, "OkulRunCompOneAa", 16, "Component 1", false);
    const std::string run = Node(2, 180, "Run Okul calibration", 400.0f, vxtest::LifePins(2, "OkulRu"), inputs,
                                 Pin(2, "OkulRunDoneAaaaa", 9, "Completed", true));
    const std::string nodes = vxtest::TickNode() + "," + run;
    const std::string wires = Wire(10, "TickRunOutputAaa", "OkulRuInLifeAaaa");
    std::string show = vxtest::CanvasOnOutputShow(64, 36, nodes, wires);
    // The project's calibration settings, as an earlier save wrote them.
    const std::string section = !settings.empty() ? settings :
        R"("Okul": {"Virtual": false,"ViewType": 0,"SelectionType": 0,"HelperShow": true,"HelperLabels": false,)"
        R"("IncludeOkulPts": true,"Spacing": 64,"ProjectorLoop": 2,"CameraLoop": 1,"Kernel": 14,"Iterations": 30,)"
        R"("Epsilon": 0.0001,"Range": [20.0, 150.0],"Advanced": false,"Thr.White": 128,"Thr.Black": 196,)"
        R"("Thr.Auto": true,"Delta.Fix": true,"Delta": 10,"Expert": false,"Zoom.0": 2.0,"Zoom.1": 2.0,)"
        R"("Pan.0": [-128.0, -64.0],"Pan.1": [-128.0, -64.0]})";
    const size_t open = show.find('{');
    show.insert(open + 1, section + ",");
    const std::string list = R"("Objects": [)";
    if (!objects.empty()) show.insert(show.find(list) + list.size(), objects + ",\n    ");
    return show;
}
}  // namespace

TEST(OkulRun, RunOkulCalibrationWithoutAStreamingCameraIsRefusedWithItsLine)
{
    // A camera that takes part but has no device, and a projector that takes part.
    const std::string camera = R"({"VXId": 8001, "VXType": 0, "Type": 14, "Name": "Okul 0", "Pos": [0, 1.5, 4],)"
                               R"( "Data": {"Okul": true, "Resolution": [640, 360]}})";
    const std::string projector = R"({"VXId": 8101, "VXType": 0, "Type": 4, "Name": "Front", "Pos": [0, 2, 5],)"
                                  R"( "Data": {"Okul": true}})";
    struct Case
    {
        const char* what;
        std::string objects;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no camera", "", {"Error while calibrating: No active Okul camera component detected."}},
        {"a camera without a device", camera + ",\n    " + projector,
         {"\"Okul 0\" not streaming and no offline data.", "Error while calibrating: Nothing to calibrate."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::ProgramRun run;
        const fs::path project = run.Folder().Path() / "Okul";
        fs::create_directories(project);
        vxtest::WriteFile(project / "Okul.vx", RunOkulProject(c.objects));
        ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", (project / "Okul.vx").string()}, 180s))
            << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
        ASSERT_NE(log.find("Loading project file"), std::string::npos) << log;
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find("Calibration worker"), std::string::npos) << "nothing started\n" << log;
    }
}

namespace
{
// The other machine of the cluster, a Secondary on 127.0.0.2 at the ports the show stores for it.
constexpr const char* kEditorAddress = "127.0.0.2";
constexpr int kEditorDataPort = 47302, kEditorSyncPort = 47312;

// The show as the Primary saved it while its cluster ran: the Virtual-mode stage, calibration
// settings whose projector and camera each let 30 further frames pass after new content before
// they report ready (a slow rig: the capture lasts well beyond the other machine's edit), and
// the two machines' entries with the Secondary's link up.
std::string ClusterCalibrationProject()
{
    const std::string host = vxtest::JsonStringText(vxtest::TwoMachineComputerName());
    const std::string settings =
        R"("Okul": {"Virtual": false,"ViewType": 1,"SelectionType": 0,"HelperShow": false,"HelperLabels": false,)"
        R"("IncludeOkulPts": false,"Spacing": 96,"ProjectorLoop": 30,"CameraLoop": 30,"Kernel": 14,"Iterations": 30,)"
        R"("Epsilon": 0.0001,"Range": [20.0, 150.0],"Advanced": false,"Thr.White": 128,"Thr.Black": 196,)"
        R"("Thr.Auto": true,"Delta.Fix": true,"Delta": 10,"Expert": false,"Zoom.0": 2.0,"Zoom.1": 2.0,)"
        R"("Pan.0": [-128.0, -64.0],"Pan.1": [-128.0, -64.0]},
  "Vornet": {"Enabled": true},
  "Devices": {"Nodes": [], "VornetNodes": [
    {"VXType": 11, "Type": 10021, "Name": "Machine 127.0.0.1", "MachineName": ")" + host +
        R"(", "GroupName": "Group1", "DataAddr": "127.0.0.1", "SyncAddr": "127.0.0.1", "NodeRole": 0,)"
        R"( "PortData": -1, "PortSync": -1, "AutoFailover": false, "FailoverCandidates": [], "Connected": {"Data": false}},
    {"VXType": 11, "Type": 10021, "Name": "Machine 127.0.0.2", "MachineName": ")" + host + R"(", "GroupName": ")" + host +
        R"(", "DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "NodeRole": 1, "PortData": )" +
        std::to_string(kEditorDataPort) + R"(, "PortSync": )" + std::to_string(kEditorSyncPort) +
        R"(, "AutoFailover": false, "FailoverCandidates": [], "Connected": {"Data": true}}]})";
    return RunOkulProject(vxtest::okulvirtual::StageObjects(), settings, true);
}

// A project opens with Virtual mode off; what the other machine sends when its operator ticks
// "Virtual" in its Okul 1.0 window: the record of the setting's change, replayed forward ("R").
std::string VirtualTickedRecord()
{
    return R"(Update|R|12|{"UndoRedo": [{"Stage": 0, "Event": 6, "ObjectId": 20000000, "PropId": 94,)"
           R"( "Data": {"Prev": false, "Current": true}}]}|)";
}

// What the other machine sends when its operator deletes one of the four stage objects: its
// undo record, replayed forward. The record holds the stage list without the object, then the
// object's removal with its last state.
std::string DeletedRecord(unsigned id)
{
    using namespace vxtest::okulvirtual;
    const std::string objects = StageObjects();
    const size_t from = objects.find("{\"VXId\": " + std::to_string(id) + ",");
    const size_t to = objects.find(",\n      {\"VXId\": ", from);
    const std::string entry = objects.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::string after;
    size_t index = 0;
    const unsigned ids[] = {kWallId, kFloorId, kProjectorId, kCameraId};
    for (size_t k = 0; k < 4; ++k)
    {
        if (ids[k] == id)
        {
            index = k;
            continue;
        }
        after += (after.empty() ? "" : ", ") + std::to_string(ids[k]);
    }
    const std::string record =
        R"({"UndoRedo": [{"Stage": 0, "Event": 6, "ObjectId": 20000000, "PropId": 1, "Data": {"IsChange": true, "After": [)" +
        after + R"(], "Changes": [{"Kind": 1, "Item": )" + std::to_string(id) + R"(, "Index": )" + std::to_string(index) +
        R"(}]}}, {"Stage": 8, "Event": 8, "Data": )" + entry + "}]}";
    return "Update|R|12|" + record + "|";
}

// The show opens on the Primary, the other machine's operator ticks "Virtual", the node's run
// starts and, once the capture has logged `when`, the operator deletes the object (id, name) the
// run uses.
void DeleteDuringAClusterRun(unsigned id, const std::string& name, const std::string& when)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::ProgramRun run;
    const fs::path show = run.Folder().Path() / "Okul";
    const fs::path editor = run.Folder().Path() / "editor";
    fs::create_directories(show);
    fs::create_directories(editor);
    vxtest::WriteFile(show / "Okul.vx", ClusterCalibrationProject());
    vxtest::WriteFile(editor / "virtual.txt", VirtualTickedRecord());
    vxtest::WriteFile(editor / "delete.txt", DeletedRecord(id));
    const std::vector<std::string> wrapper = vxtest::OwnMulticastNetworkWithStandIn(
        {std::string(VX_TEST_DATA_DIR) + "/cluster/editing_machine.py",
         std::string(kEditorAddress) + " " + std::to_string(kEditorDataPort) + " " + std::to_string(kEditorSyncPort) +
             " 300 \"$d/go-virtual\" \"$d/virtual.txt\" \"$d/go-delete\" \"$d/delete.txt\"",
         "editor"},
        editor);
    ASSERT_TRUE(run.StartWrapped(wrapper, {"-headless", "-frames", "1000000", "-nic", "127.0.0.1", "-project",
                                           (show / "Okul.vx").string()}));
    const auto logs = [&] {
        return vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") + vxtest::ProgramRun::AllLogsIn(show / "Logs");
    };
    const auto everything = [&] {
        return logs() + "\n---- the other machine:\n" + vxtest::ReadFile(editor / "editor.out") +
               vxtest::ReadFile(editor / "editor.err");
    };
    // The show is open and the Primary has connected to the other machine, whose operator then
    // ticks "Virtual": the node's run starts, and its working folders are made.
    const std::string opened = "\"Pattern show\" set to \"Play\"";
    for (int k = 0; k < 2400 && run.Running() &&
                    !(logs().find(opened) != std::string::npos &&
                      vxtest::ReadFile(editor / "editor.out").find("linked") != std::string::npos);
         ++k)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(logs().find(opened), std::string::npos) << everything();
    ASSERT_NE(vxtest::ReadFile(editor / "editor.out").find("linked"), std::string::npos) << everything();
    vxtest::WriteFile(editor / "go-virtual", "");
    const fs::path images = run.DataDir() / "okul" / "Stage1_CameraImages";
    for (int k = 0; k < 1200 && run.Running() && !fs::is_directory(images); ++k) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(run.Running()) << everything();
    ASSERT_TRUE(fs::is_directory(images)) << "the run never started\n" << everything();
    for (int k = 0; k < 1200 && run.Running() && logs().find(when) == std::string::npos; ++k)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(logs().find(when), std::string::npos) << everything();

    // The other machine's operator deletes the object.
    vxtest::WriteFile(editor / "go-delete", "");
    const std::string stopped = "Run stopped: \"" + name + "\" was removed.";
    const std::string removed = "\"" + name + "\" removed";
    // The capture thread has ended once the next frame reports its result.
    const std::string grabbed = "Images grabbed.", failed = "Failed to grab images.";
    const auto ended = [&](const std::string& text) {
        const size_t from = text.find(stopped);
        return from != std::string::npos &&
               (text.find(failed, from) != std::string::npos || text.find(grabbed, from) != std::string::npos);
    };
    for (int k = 0; k < 1200 && run.Running() && !ended(logs()); ++k) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(run.Running()) << "the program ended when " << name << " went\n" << everything();
    std::string log = logs();
    ASSERT_NE(log.find(stopped), std::string::npos) << everything();
    // The run was stopped while it captured, before the object left the stage: its capture
    // thread reports the failure and never a completed capture.
    EXPECT_NE(log.find(failed, log.find(stopped)), std::string::npos) << everything();
    EXPECT_EQ(log.find(grabbed), std::string::npos) << everything();
    EXPECT_EQ(log.find("Capturing images completed."), std::string::npos) << everything();
    ASSERT_NE(log.find(removed), std::string::npos) << everything();
    EXPECT_LT(log.find(stopped), log.find(removed)) << everything();
    // The run ended there: its worker reports the stop once, nothing was solved or written.
    const std::string aborted = "Error while calibrating: Calibration aborted by user.";
    for (int k = 0; k < 600 && run.Running() && logs().find(aborted) == std::string::npos; ++k)
        std::this_thread::sleep_for(50ms);
    log = logs();
    EXPECT_NE(log.find(aborted), std::string::npos) << everything();
    EXPECT_EQ(log.find("Calibration finished."), std::string::npos) << everything();
    EXPECT_EQ(log.find("OkulVirtual calibration results exported to"), std::string::npos) << everything();
    EXPECT_FALSE(fs::exists(run.DataDir() / "okul" / "okulVirtual_results.json"));

    // The program goes on and closes in its own order when told to.
    ASSERT_TRUE(run.Running()) << everything();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(120s)) << everything();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err() << everything();
}
}  // namespace

// The deletion lands while the capture checks its group or while the projector shows the
// patterns; either way the run stops there.
const char* const kCaptureMoments[] = {"Grabbing images for:", "Rendering graycodes."};

TEST(OkulRun, ACameraDeletedByAnotherMachineDuringAVirtualRunStopsItAndNothingIsApplied)
{
    for (const char* when : kCaptureMoments)
    {
        SCOPED_TRACE(when);
        DeleteDuringAClusterRun(vxtest::okulvirtual::kCameraId, "Okul 0", when);
    }
}

TEST(OkulRun, AProjectorDeletedByAnotherMachineDuringAVirtualRunStopsItAndNothingIsApplied)
{
    for (const char* when : kCaptureMoments)
    {
        SCOPED_TRACE(when);
        DeleteDuringAClusterRun(vxtest::okulvirtual::kProjectorId, "Projector", when);
    }
}
