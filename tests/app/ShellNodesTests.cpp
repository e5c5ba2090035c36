// The node-program nodes that reach the application shell, run inside the real program on a
// loaded show: "Get launch argument" reads the real command line, "Save project file" writes
// through the real project manager (at most once a second, never to a path without ".vx"),
// "Open project file" refuses missing files and folders with a clear status or log line and
// opens a saved copy on the project manager's next frame.
#include "app/ProjectOpenRun.h"
#include "app/PerformanceMonitor.h"
#include "app/Vorexa4App.h"

#include "app/project/ProjectManager.h"
#include "core/object/UndoController.h"
#include "core/util/SteadyClock.h"
#include "e2e/ProjectText.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/wires/VConnection.h"
#include "core/object/MasterObjectList.h"
#include "logic/LogicNodeSupport.h"
#include "logic/EventNodes.h"
#include "logicdata/ConsoleLogNodes.h"
#include "logicdata/ProjectFileNodes.h"
#include "logicdata/SystemInfoNodes.h"
#include "platform/OutsideJson.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <rapidjson/document.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
struct ShellNodesResult
{
    bool ran = false;
    std::string venue, venueWithoutDash, missingKey, keptAfterChange;
    int32_t fps = 0;
    float frameMs = -1.0f;
    bool copySaved = false;
    bool secondSaveWithinASecond = true;
    bool secondSaveAfterASecond = false;
    uint32_t upperCaseStatus = 0;
    bool upperCaseSaved = true;
    std::string notesAfterSave;
    bool openedNotes = true;
    uint32_t missingOpenStatus = 99;
    uint32_t folderOpenStatus = 0;
    fs::path pathAfterSaves;
    bool openRequested = false;
    bool copyOpened = false;
};

class ShellNodesProbe : public Vorexa4App
{
public:
    ~ShellNodesProbe() override { SetLogicClock(nullptr); }

    void update() override
    {
        Vorexa4App::update();
        if (result.ran)
        {
            if (result.openRequested && ProjectManager::CurrentPath() == copy) result.copyOpened = true;
            return;
        }
        VLayer* layer = nullptr;
        if (TimelineManager* manager = GetTimelineManager())
            for (VXTimeline* timeline : manager->AllTimelines())
                for (VLayer* l : timeline->Layers.Items())
                    if (l && std::string(l->Name.Text()) == "Pattern layer") layer = l;
        UndoController* undo = GetUndoController();
        ProjectManager* pm = GetProjectManager();
        if (!layer || !undo || !pm || pm->IsLoading()) return;
        // The frame that loaded the project stays in the monitor's average for a while; on a slow
        // machine it alone rounds the rate to 0. The probe waits for a measured rate, for at most
        // the first hundred of the run's frames.
        const PerformanceMonitor* monitor = Performance();
        if (monitor && monitor->GetSeries(PerformanceMonitor::Series_FrameRate).WindowAverage() < 0.5f &&
            getFrameNumber() < 100)
            return;
        result.ran = true;
        SetLogicClock(&clock);
        auto make = [&](int32_t type) {
            VLayerNode* node = CreateNodeOfType(type, layer, glm::vec2(0.0f));
            if (node) layer->AddNode(node);
            return node;
        };
        auto setText = [](VLayerNode* node, const std::string& text) {
            static_cast<VStringInput*>(node->inputs.at(0))->value.SetSilently(text);
        };
        auto run = [](VLayerNode* node) {
            node->ranThisFrame = false;
            node->Execute(nullptr);
        };
        auto text = [](VLayerNode* node) { return static_cast<VStringOutput*>(node->outputs.at(0))->value; };

        VLayerNode* argument = make(kGetLaunchArgumentNodeType);
        VLayerNode* save = make(kSaveProjectNodeType);
        VLayerNode* saveUpper = make(kSaveProjectNodeType);
        VLayerNode* openMissing = make(kOpenProjectNodeType);
        VLayerNode* openFolder = make(kOpenProjectNodeType);
        VLayerNode* openCopy = make(kOpenProjectNodeType);
        if (!argument || !save || !saveUpper || !openMissing || !openFolder || !openCopy) return;

        setText(argument, "-venue");
        run(argument);
        result.venue = text(argument);
        setText(argument, "venue");
        run(argument);
        result.venueWithoutDash = text(argument);
        setText(argument, "-nothing");
        run(argument);
        result.missingKey = text(argument);

        if (VLayerNode* performance = make(kGetPerformanceNodeType))
        {
            run(performance);
            result.fps = static_cast<VIntegerOutput*>(performance->outputs.at(0))->value;
            result.frameMs = static_cast<VXFloatOutput*>(performance->outputs.at(1))->value;
        }

        // Every node waits its first second after being made.
        clock.Advance(1100ms);
        setText(save, copy.string());
        setText(saveUpper, (folder / "Upper.VX").string());
        setText(openMissing, (folder / "Missing.vx").string());
        setText(openFolder, folder.string());
        for (VLayerNode* node : {save, saveUpper, openMissing, openFolder}) node->RefreshStatus();
        run(save);
        result.copySaved = fs::exists(copy);
        setText(save, second.string());
        clock.Advance(400ms);
        run(save);
        result.secondSaveWithinASecond = fs::exists(second);
        clock.Advance(700ms);
        run(save);
        result.secondSaveAfterASecond = fs::exists(second);

        result.upperCaseStatus = saveUpper->statusBits;
        run(saveUpper);
        result.upperCaseSaved = fs::exists(folder / "Upper.VX");
        result.missingOpenStatus = openMissing->statusBits;
        run(openMissing);
        result.folderOpenStatus = openFolder->statusBits;
        run(openFolder);
        result.pathAfterSaves = ProjectManager::CurrentPath();

        // A path that changes after the status was last looked at (a wired path computed in
        // the same frame, or one edited within the status second) is checked as it is used:
        // no project is written over a file that is not one, nor read from it.
        {
            const fs::path notes = folder / "Notes.txt";
            std::ofstream(notes) << "keep me";
            VLayerNode* saveLate = make(kSaveProjectNodeType);
            VLayerNode* openLate = make(kOpenProjectNodeType);
            clock.Advance(1100ms);
            setText(saveLate, (folder / "Late.vx").string());
            setText(openLate, copy.string());
            saveLate->RefreshStatus();
            openLate->RefreshStatus();
            clock.Advance(1100ms);
            setText(saveLate, notes.string());
            setText(openLate, notes.string());
            run(saveLate);
            run(openLate);
            std::ifstream in(notes);
            result.notesAfterSave.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            result.openedNotes = pm->pendingOpenPath == notes;
        }

        setText(openCopy, copy.string());
        openCopy->RefreshStatus();
        run(openCopy);
        result.openRequested = openCopy->statusBits == 0;
    }

    SteppedClock clock;
    fs::path folder, copy, second;
    ShellNodesResult result;
};
} // namespace

TEST(ShellNodes, LaunchArgumentsProjectSavesAndOpensGoThroughTheRealShell)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Show.vx";
    {
        std::ofstream out(project);
        out << vxtest::CanvasOnOutputShow(64, 36, vxtest::TickNode(), "");
    }
    ShellNodesResult result;
    std::string logText;
    {
        ShellNodesProbe app;
        app.folder = folders.Folder().Path();
        app.copy = app.folder / "Copy.vx";
        app.second = app.folder / "Second.vx";
        EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataShellNodesTest_" + std::to_string(getpid()), 150,
                                      {"-project", project.string(), "-venue", "HallA"}), 0);
        result = app.result;
    }
    logText += vxtest::ReadLogFilesBelow(folders.Folder().Path());

    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.venue, "HallA");
    EXPECT_EQ(result.venueWithoutDash, "");
    EXPECT_EQ(result.missingKey, "");
    // The performance monitor has measured the run's frames by then.
    EXPECT_GT(result.fps, 0);
    EXPECT_GT(result.frameMs, 0.0f);

    EXPECT_TRUE(result.copySaved);
    EXPECT_FALSE(result.secondSaveWithinASecond);
    EXPECT_TRUE(result.secondSaveAfterASecond);
    // A copy is no save of the open project: its path stays.
    EXPECT_EQ(result.pathAfterSaves, project);
    // The extension test is case-sensitive.
    EXPECT_EQ(result.upperCaseStatus, NodeStatus_IncompatibleDataType);
    EXPECT_FALSE(result.upperCaseSaved);
    EXPECT_TRUE(result.notesAfterSave == "keep me") << "Notes.txt now holds: " << result.notesAfterSave.substr(0, 40);
    EXPECT_FALSE(result.openedNotes);
    EXPECT_EQ(result.missingOpenStatus, 0u);
    EXPECT_EQ(result.folderOpenStatus, NodeStatus_IncompatibleDataType);
    EXPECT_NE(logText.find("Get launch argument: no launch argument \"-nothing\""), std::string::npos) << logText;
    EXPECT_NE(logText.find("Open project file: no such file"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Open project file: not a project file"), std::string::npos);
    EXPECT_NE(logText.find("Save project file: the path does not end in .vx"), std::string::npos);

    // The saved copy is a project file that holds the nodes that saved it.
    std::ifstream in(folders.Folder().Path() / "Copy.vx");
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    ASSERT_TRUE(vxplatform::ParseOutsideJson(document, saved));
    EXPECT_NE(saved.find("\"Pattern layer\""), std::string::npos);
    EXPECT_NE(saved.find("\"Type\": 159"), std::string::npos);

    EXPECT_TRUE(result.openRequested);
    EXPECT_TRUE(result.copyOpened);
}

namespace
{
// Once the show is open, its layer gets an On shutdown node wired to a Write to log node, and
// the program is asked to quit as the quit question's Yes asks it.
class ShutdownNodeProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (asked) return;
        VLayer* layer = nullptr;
        if (TimelineManager* manager = GetTimelineManager())
            for (VXTimeline* timeline : manager->AllTimelines())
                for (VLayer* l : timeline->Layers.Items())
                    if (l && std::string(l->Name.Text()) == "Pattern layer") layer = l;
        ProjectManager* pm = GetProjectManager();
        if (!layer || !pm || pm->IsLoading() || pm->finalizeAfterLoad) return;
        VLayerNode* shutdown = CreateNodeOfType(kOnShutdownNodeType, layer, glm::vec2(0.0f));
        VLayerNode* log = CreateNodeOfType(kWriteToLogNodeType, layer, glm::vec2(0.0f, 200.0f));
        if (!shutdown || !log) return;
        layer->AddNode(shutdown);
        layer->AddNode(log);
        const size_t text = log->FindInput("Text");
        if (text >= log->inputs.size() || !log->InLife || shutdown->outputs.empty()) return;
        static_cast<VStringInput*>(log->inputs[text])->SetValue("The show is closing");
        layer->AddConnection(CreateObjectWithNewId<VConnection>(shutdown->outputs[0], log->InLife));
        pm->RequestExit();
        asked = true;
    }
    bool asked = false;
    int updates = 0;
};
} // namespace

TEST(ShellNodes, OnShutdownRunsItsLifelineOnceWhenTheProgramQuits)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Show.vx";
    {
        std::ofstream out(project);
        out << vxtest::CanvasOnOutputShow(64, 36, vxtest::TickNode(), "");
    }
    bool asked = false;
    int updates = 0;
    {
        ShutdownNodeProbe app;
        EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataShutdownNodeTest_" + std::to_string(getpid()), 300,
                                      {"-project", project.string()}), 0);
        asked = app.asked;
        updates = app.updates;
        EXPECT_TRUE(app.IsShutDown());
    }
    ASSERT_TRUE(asked);
    EXPECT_LT(updates, 300);  // the quit ended the run, not the frame limit
    const std::string logText = vxtest::ReadLogFilesBelow(folders.Folder().Path());
    const size_t first = logText.find("The show is closing");
    ASSERT_NE(first, std::string::npos) << logText;
    EXPECT_EQ(logText.find("The show is closing", first + 1), std::string::npos);
}
