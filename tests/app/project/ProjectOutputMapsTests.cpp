// The output map inside the real application, run headless: a project's "Video.Output" section
// is read in its load stage and written back with identical bytes after a second load, and the
// content source that a new stage object brings along, with an area of it placed on an output,
// is undone and redone with the map restored.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/ProjectPath.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/ObjectsWindow.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/VThrower.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A canvas and a thrower offer content; the thrower's source is in "Inputs" with one cut area;
// the output shows the canvas's whole area and the thrower's area, and so does a screen, whose
// area of the thrower's source is read with the stage, before the source's "Inputs" are.
const char* kProject = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Pattern", "Override": 3,
     "Data": {"Res": [320, 180], "VXId": 7101, "Hash": "PatternCanvasAbc", "Blocks": []}},
    {"VXId": 7005, "VXType": 0, "Type": 3, "Name": "Thrower", "Pos": [0, 2, 4]},
    {"VXId": 7006, "VXType": 0, "Type": 1, "Name": "Screen", "Data": {"Hash": "ScreenTargetAbcd", "Blocks": [
      {"VXId": 7601, "VXType": 20, "UlDock": [4, 6], "Resolution": [300, 200], "Rot": 0, "FlipH": false,
       "FlipV": false, "UseLayout": false, "OwnerTag": "ScreenTargetAbcd", "Input.VXId": 7502},
      {"VXId": 7602, "VXType": 20, "UlDock": [0, 0], "Resolution": [1, 1], "Rot": 0, "FlipH": false,
       "FlipV": false, "UseLayout": false, "OwnerTag": "ScreenTargetAbcd", "Input.VXId": 7101}]}}]},
  "Video.Output": {
    "Master.Opacity": 0.5, "Master.Volume": 0.25, "LatencyOnPrimary": 2, "Dist": true,
    "Inputs": [{"Object": 7005, "VXId": 7501, "Hash": "ThrowerSourceAbc", "Blocks": [
      {"VXId": 7502, "VXType": 20, "UlDock": [10, 20], "Resolution": [300, 200], "Rot": 0, "FlipH": false,
       "FlipV": false, "UseLayout": false, "OwnerTag": "ThrowerSourceAbc"}]}],
    "Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Main", "Bound": false, "Mapped": true, "HostAddr": "127.0.0.1", "Color": [0.5, 0.25, 1.0],
       "PosSize": [0, 0, 640, 360], "Blocks.Root": 7211, "Hash": "MainOutputAbcdef", "Blocks": [
        {"VXId": 7221, "VXType": 20, "UlDock": [200, 20], "Resolution": [180, 320], "Rot": 90, "FlipH": false,
         "FlipV": false, "UseLayout": false, "OwnerTag": "MainOutputAbcdef", "Input.VXId": 7101},
        {"VXId": 7222, "VXType": 20, "UlDock": [0, 0], "Resolution": [300, 200], "Rot": 0, "FlipH": true,
         "FlipV": false, "UseLayout": false, "OwnerTag": "MainOutputAbcdef", "Input.VXId": 7502}]}],
    "Padding": 20, "Zoom": [1.5, 3], "Pan.Content": [4, 5], "Pan.Output": [-6, 7],
    "Labels": false, "Indicator": true}
})";

// No output map at all: a screen shows the whole of a canvas that the stage lists after it, so
// the screen's area waits for the canvas while the stage is read.
const char* kProjectWithoutOutputMap = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7006, "VXType": 0, "Type": 1, "Name": "Screen", "Data": {"Hash": "ScreenTargetAbcd", "Blocks": [
      {"VXId": 7602, "VXType": 20, "UlDock": [0, 0], "Resolution": [320, 180], "Rot": 0, "FlipH": false,
       "FlipV": false, "UseLayout": false, "OwnerTag": "ScreenTargetAbcd", "Input.VXId": 7101}]}},
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Pattern",
     "Data": {"Res": [320, 180], "VXId": 7101, "Hash": "PatternCanvasAbc", "Blocks": []}}]}
})";

// An output map whose padding no settings field gives: a negative gap would lay a row's boxes
// over each other and over the row's header.
const char* kProjectWithoutPadding = R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": []},
  "Video.Output": {"Padding": -40}
})";

std::string SectionOf(const std::string& project)
{
    rapidjson::Document d;
    d.Parse(project.c_str());
    if (!d.IsObject() || !d.HasMember("Video.Output")) return {};
    std::string text;
    JsonWriter w(text);
    WriteJsonValue(w, d["Video.Output"]);
    return text;
}

// Loads the first project, writes it, loads what it wrote, writes again; then adds a thrower
// with an area on the output and undoes and redoes both edits.
class OutputMapsApp : public Vorexa4App
{
public:
    fs::path first, second, withoutMap, withoutPadding;
    int32_t paddingRead = 0;
    std::string firstSection, secondSection, beforeEdits, afterEdits, afterUndo, afterRedo;
    size_t sourcesBefore = 0, sourcesAfterUndo = 0, sourcesAfterRedo = 0;
    size_t blocksAfterUndo = 0, blocksAfterRedo = 0;
    size_t sourcesAfterDelete = 0, blocksAfterDelete = 0, blocksAfterDeleteUndo = 0;
    std::string afterDeleteUndo;
    // The screen's areas after each load, and after the thrower and the screen were deleted
    // together and brought back by one undo: the input area each shows, in order.
    std::vector<uint32_t> screenInputs[3];
    // The screen's areas after the load of the project without an output map.
    std::vector<uint32_t> screenInputsWithoutMap;
    bool done = false;

    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        VideoOutputController* maps = GetVideoOutputController();
        if (done) quit();
        if (!pm || !maps || pm->IsLoading() || pm->finalizeAfterLoad || pm->busyCount > 0 || pm->busyMessageFading || done)
            return;
        // Each step waits for its project to be loaded.
        if (CurrentProjectPath() != (mStep == 0 ? first : mStep == 1 ? withoutMap : mStep == 2 ? second : withoutPadding))
            return;
        if (++mIdleFrames < 3) return;
        mIdleFrames = 0;
        if (mStep == 0 || mStep == 2)
            if (auto* screen = dynamic_cast<ViewportActor*>(FindObjectById(7006)); screen && screen->ContentSources)
                for (OutputContentArea* area : screen->ContentSources->Blocks)
                    screenInputs[mStep / 2].push_back(area->InputArea ? area->InputArea->VXId() : 0u);
        switch (mStep++)
        {
        case 0:
        {
            const std::string text = pm->BuildProjectText(false);
            firstSection = SectionOf(text);
            std::ofstream(second, std::ios::binary) << text;
            pm->RequestOpenProjectFile(withoutMap);
            break;
        }
        case 1:
            if (auto* screen = dynamic_cast<ViewportActor*>(FindObjectById(7006)); screen && screen->ContentSources)
                for (OutputContentArea* area : screen->ContentSources->Blocks)
                    screenInputsWithoutMap.push_back(area->InputArea ? area->InputArea->VXId() : 0u);
            pm->RequestOpenProjectFile(second);
            break;
        case 2:
        {
            secondSection = SectionOf(pm->BuildProjectText(false));
            beforeEdits = secondSection;
            sourcesBefore = maps->ContentSources.size();
            UndoController* undo = GetUndoController();
            undo->BeginTransaction("");
            auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(1.0f, 2.0f, 3.0f));
            AddStageObject(thrower);
            undo->EndTransaction(true);
            VideoOutput* output = maps->Outputs.at(0);
            undo->BeginTransaction("");
            if (thrower->SourceEntry)
                output->AddArea(output->CreateOutputArea(thrower->SourceEntry->DefaultArea, {0.5f, 0.5f}, true));
            undo->EndTransaction(true);
            afterEdits = SectionOf(pm->BuildProjectText(false));
            undo->Undo();
            undo->Undo();
            sourcesAfterUndo = maps->ContentSources.size();
            blocksAfterUndo = output->Blocks.size();
            afterUndo = SectionOf(pm->BuildProjectText(false));
            undo->Redo();
            undo->Redo();
            sourcesAfterRedo = maps->ContentSources.size();
            blocksAfterRedo = output->Blocks.size();
            afterRedo = SectionOf(pm->BuildProjectText(false));
            // The project's thrower deleted as the Objects window deletes it takes its source and
            // the output's area of it along; one undo brings the whole map back.
            if (auto* stored = dynamic_cast<ViewportActor*>(FindObjectById(7005)))
            {
                ObjectsWindow& objects = GetObjectsWindow();
                objects.ClearSelection();
                objects.SelectActor(stored, false, false);
                DeleteSelectionAsUndoStep();
                sourcesAfterDelete = maps->ContentSources.size();
                blocksAfterDelete = output->Blocks.size();
                undo->Undo();
                blocksAfterDeleteUndo = output->Blocks.size();
                afterDeleteUndo = SectionOf(pm->BuildProjectText(false));
                objects.ClearSelection();
                for (uint32_t id : {7006u, 7005u})
                    if (auto* actor = dynamic_cast<ViewportActor*>(FindObjectById(id))) objects.SelectActor(actor, false, false);
                DeleteSelectionAsUndoStep();
                undo->Undo();
                if (auto* screen = dynamic_cast<ViewportActor*>(FindObjectById(7006)); screen && screen->ContentSources)
                    for (OutputContentArea* area : screen->ContentSources->Blocks)
                        screenInputs[2].push_back(area->InputArea ? area->InputArea->VXId() : 0u);
            }
            pm->RequestOpenProjectFile(withoutPadding);
            break;
        }
        case 3:
            paddingRead = maps->Padding;
            done = true;
            break;
        default: break;
        }
    }

private:
    int mStep = 0;
    int mIdleFrames = 0;
};
}  // namespace

TEST(ProjectOutputMaps, TheSectionRoundTripsAndContentSourceEditsAreUndoneAndRedone)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    const fs::path first = folders.Folder() / "maps" / "Maps.vx";
    fs::create_directories(first.parent_path());
    std::ofstream(first, std::ios::binary) << kProject;

    OutputMapsApp app;
    app.first = first;
    app.second = folders.Folder() / "maps" / "Again.vx";
    app.withoutMap = folders.Folder() / "maps" / "NoOutputMap.vx";
    std::ofstream(app.withoutMap, std::ios::binary) << kProjectWithoutOutputMap;
    app.withoutPadding = folders.Folder() / "maps" / "NoPadding.vx";
    std::ofstream(app.withoutPadding, std::ios::binary) << kProjectWithoutPadding;
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("OutputMapsTest"), 900,
                                  {"-project", first.string()}), 0);
    ASSERT_TRUE(app.done) << "the edits never ran";

    ASSERT_FALSE(app.firstSection.empty());
    EXPECT_EQ(app.secondSection, app.firstSection);
    rapidjson::Document d;
    d.Parse(app.firstSection.c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(d["Master.Opacity"].GetDouble(), 0.5);
    EXPECT_EQ(d["LatencyOnPrimary"].GetInt(), 2);
    EXPECT_TRUE(d["Dist"].GetBool());
    ASSERT_EQ(d["Inputs"].Size(), 1u);
    EXPECT_STREQ(d["Inputs"][0]["Hash"].GetString(), "ThrowerSourceAbc");
    ASSERT_EQ(d["Outputs"].Size(), 1u);
    EXPECT_EQ(d["Outputs"][0]["Blocks"].Size(), 2u);
    EXPECT_EQ(d["Zoom"][1].GetDouble(), 3.0);
    EXPECT_FALSE(d["Labels"].GetBool());
    EXPECT_EQ(d["Padding"].GetInt(), 20);
    // A stored negative padding is held to the settings field's least.
    EXPECT_EQ(app.paddingRead, 8);

    // The screen keeps its area of the thrower's source beside the canvas's, in their order, on
    // the first load and on the load of what the program wrote.
    // So it does after an undo that brings back the screen and the thrower with its source.
    for (const std::vector<uint32_t>& inputs : app.screenInputs) EXPECT_EQ(inputs, (std::vector<uint32_t>{7502, 7101}));
    // A project without an output map still gives the screen its area of the canvas read after it.
    EXPECT_EQ(app.screenInputsWithoutMap, (std::vector<uint32_t>{7101}));

    EXPECT_NE(app.afterEdits, app.beforeEdits);
    EXPECT_EQ(app.sourcesAfterUndo, app.sourcesBefore);
    EXPECT_EQ(app.blocksAfterUndo, 2u);
    EXPECT_EQ(app.afterUndo, app.beforeEdits);
    EXPECT_EQ(app.sourcesAfterRedo, app.sourcesBefore + 1);
    EXPECT_EQ(app.blocksAfterRedo, 3u);
    EXPECT_EQ(app.afterRedo, app.afterEdits);

    EXPECT_EQ(app.sourcesAfterDelete, app.sourcesAfterRedo - 1);
    EXPECT_EQ(app.blocksAfterDelete, 2u);  // the canvas's area and the new thrower's stay
    EXPECT_EQ(app.blocksAfterDeleteUndo, 3u);
    // The entry comes back as it was stored, ids, hash and cut area included, and the output's
    // area of it links to that area again.
    rapidjson::Document back;
    back.Parse(app.afterDeleteUndo.c_str());
    ASSERT_TRUE(back.IsObject()) << app.afterDeleteUndo;
    const rapidjson::Value* restored = nullptr;
    for (const rapidjson::Value& entry : back["Inputs"].GetArray())
        if (entry["Object"].GetUint() == 7005) restored = &entry;
    ASSERT_NE(restored, nullptr) << app.afterDeleteUndo;
    EXPECT_EQ((*restored)["VXId"].GetUint(), 7501u);
    EXPECT_STREQ((*restored)["Hash"].GetString(), "ThrowerSourceAbc");
    ASSERT_EQ((*restored)["Blocks"].Size(), 1u);
    EXPECT_EQ((*restored)["Blocks"][0]["VXId"].GetUint(), 7502u);
    bool shown = false;
    for (const rapidjson::Value& block : back["Outputs"][0]["Blocks"].GetArray())
        shown = shown || (block["VXId"].GetUint() == 7222 && block["Input.VXId"].GetUint() == 7502);
    EXPECT_TRUE(shown) << app.afterDeleteUndo;
}
