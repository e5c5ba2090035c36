// The running program's answers about a show's own content: "Show usage" of an asset held by
// a layer's, a global and a projector's asset variable, the Performance window's project
// counts, and what a new stage object brings into the output maps, all through the bindings
// the real start-up makes.
#include "app/ProjectOpenRun.h"
#include "app/PerformanceWindow.h"
#include "app/Vorexa4App.h"

#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetSelection.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/AssetPins.h"
#include "medianodes/VVideoPlayerNode.h"
#include "catalogue/VLayerWindow.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "e2e/ProjectText.h"
#include "layers/VLayer.h"
#include "panels/StageObjectCreation.h"
#include "stage/SceneRoot.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VFixture.h"
#include "stage/objects/VProjector.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutputController.h"
#include "support/MediaClipKit.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A report as lines "section / group / variable", layer sections first.
std::vector<std::string> UsageLines(const AssetUsageReport& report)
{
    std::vector<std::string> lines;
    for (const auto* sections : {&report.layerSections, &report.globalSections})
        for (const AssetUsageSection& section : *sections)
            for (const AssetUsageGroup& group : section.groups)
                for (const AssetUsageEntry& entry : group.entries)
                    lines.push_back(section.title + " / " + group.title + " / " + entry.variableName);
    return lines;
}

struct InsertedObject
{
    std::string kind;
    bool onStage = false;
    size_t contentSources = 0;  // the output maps' sources that belong to the object
    size_t undoSteps = 0;       // history entries its insertion added
};

struct ShowContentResult
{
    bool ran = false;
    int timelinesCounted = -1, layersCounted = -1;
    std::string clipName, unusedTitle;
    std::vector<std::string> unusedLines;
    std::vector<std::string> usageLines, expectedLines;
    std::vector<InsertedObject> inserted;
    // "Select unused" once the clip is in variables and a second video is on a node's input.
    bool unusedSelectionRan = false;
    bool projectorHoldsTwo = false;
    bool contentAreaHoldsOne = false;
    std::vector<std::string> selectedAsUnused;
};

size_t SourcesOf(const ViewportActor* object)
{
    const VideoOutputController* maps = GetVideoOutputController();
    if (!maps) return 0;
    return static_cast<size_t>(std::count_if(maps->ContentSources.begin(), maps->ContentSources.end(),
                                             [object](const ContentSource* s) { return s && s->Object == object; }));
}

bool OnStage(const ViewportActor* object)
{
    const SceneRoot* root = GetSceneRoot();
    if (!root) return false;
    const auto& actors = root->ActorCollection.items;
    return std::find(actors.begin(), actors.end(), object) != actors.end();
}

class ShowContentProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (result.ran) return;
        TimelineManager* manager = GetTimelineManager();
        auto* clip = dynamic_cast<VAsset*>(FindObjectById(6001));
        UndoController* undo = GetUndoController();
        AssetManager* assets = GetAssetManager();
        VVariableList* globals = GetGlobalVariableList();
        // Once the show is open: its load keeps the history suspended until it has finished.
        if (!manager || manager->AllTimelines().empty() || !clip || !undo || undo->HistorySuspended() || !assets ||
            !globals || globals->GroupList().empty())
            return;
        result.ran = true;

        // The show as it was read: one timeline of two layers.
        const PerformanceWindowInputs counts = PerformanceInputs();
        result.timelinesCounted = counts.timelines;
        result.layersCounted = counts.layers;

        result.clipName = clip->Name.Text();
        assets->FindAssetUsages(clip);
        result.unusedTitle = assets->usageReport.title;
        result.unusedLines = UsageLines(assets->usageReport);

        // The clip dropped on a lane: the new layer holds it in an asset variable. A global
        // asset variable and one of a new projector's own take it too.
        VXTimeline* timeline = manager->AllTimelines().front();
        undo->BeginTransaction("");
        VLayer* layer = timeline->CreateLayerAt(clip, 40.0f, 10.0f, 0);
        VVariableSubList* globalGroup = globals->GroupList().front();
        auto* global = dynamic_cast<VAssetVariable*>(globalGroup->AddAssetVariable(AssetKind_Video));
        if (global) global->SetAsset(clip, true);
        auto* projector = dynamic_cast<VProjector*>(AddNewStageObject(ViewportActorType_Projector, glm::vec3(0.0f, 1.0f, 4.0f)));
        VAssetVariable* own = nullptr;
        if (projector && projector->NodeProgram().variables && !projector->NodeProgram().variables->GroupList().empty())
            own = dynamic_cast<VAssetVariable*>(
                projector->NodeProgram().variables->GroupList().front()->AddAssetVariable(AssetKind_Video));
        if (own) own->SetAsset(clip, true);
        undo->EndTransaction(true);
        if (!layer || !global || !own) return;

        for (VVariableSubList* group : layer->variables ? layer->variables->GroupList() : std::vector<VVariableSubList*>{})
            for (VVariable* v : group->Variables())
                if (auto* held = dynamic_cast<VAssetVariable*>(v); held && held->Asset() == clip)
                    result.expectedLines.push_back(std::string(timeline->Name.Text()) + " / " + layer->Name.Text() +
                                                   " / " + v->Name.Text());
        result.expectedLines.push_back(std::string("Global variables / Global variables / ") + global->Name.Text());
        result.expectedLines.push_back(std::string(projector->Name.Text()) + " / " + projector->Name.Text() + " / " +
                                       own->Name.Text());
        assets->FindAssetUsages(clip);
        result.usageLines = UsageLines(assets->usageReport);

        // A second video picked straight into a new Play video node's asset input, no variable.
        if (auto* other = dynamic_cast<VAsset*>(FindObjectById(6002)))
        {
            undo->BeginTransaction("");
            VLayerNode* player = CreateNodeOfType(kPlayVideoNodeType, layer, glm::vec2(600.0f, 300.0f));
            VAssetInput* pin = nullptr;
            if (player && layer->AddNode(player))
                for (VNodeInput* input : player->inputs)
                    if (!pin) pin = dynamic_cast<VAssetInput*>(input);
            if (pin) pin->Pick(other);
            // A third video held only by a projector's own asset variable, a fourth only by a
            // node input of that projector's node program.
            auto* third = dynamic_cast<VAsset*>(FindObjectById(6003));
            auto* fourth = dynamic_cast<VAsset*>(FindObjectById(6004));
            VAssetVariable* projectorHeld = nullptr;
            if (third && projector->NodeProgram().variables && !projector->NodeProgram().variables->GroupList().empty())
                projectorHeld = dynamic_cast<VAssetVariable*>(
                    projector->NodeProgram().variables->GroupList().front()->AddAssetVariable(AssetKind_Video));
            if (projectorHeld) projectorHeld->SetAsset(third, true);
            VAssetInput* projectorPin = nullptr;
            if (fourth)
                if (VLayerNode* node = CreateNodeOfType(kPlayVideoNodeType, &projector->NodeProgram(), glm::vec2(300.0f, 300.0f));
                    node && projector->NodeProgram().AddNode(node))
                    for (VNodeInput* input : node->inputs)
                        if (!projectorPin) projectorPin = dynamic_cast<VAssetInput*>(input);
            if (projectorPin) projectorPin->Pick(fourth);
            // A fifth only by a node of a content area's own node program (its layout).
            auto* fifth = dynamic_cast<VAsset*>(FindObjectById(6005));
            VAssetInput* areaPin = nullptr;
            VideoOutputController* maps = GetVideoOutputController();
            if (fifth && maps && !maps->ContentSources.empty() && maps->ContentSources.front()->DefaultArea)
            {
                ContentArea* area = maps->ContentSources.front()->DefaultArea;
                area->CreateLayout();
                if (VLayerWindow* layout = area->OwnedNodeWindow())
                    if (VLayerNode* node = CreateNodeOfType(kPlayVideoNodeType, layout, glm::vec2(300.0f, 300.0f));
                        node && layout->AddNode(node))
                        for (VNodeInput* input : node->inputs)
                            if (!areaPin) areaPin = dynamic_cast<VAssetInput*>(input);
            }
            if (areaPin) areaPin->Pick(fifth);
            undo->EndTransaction(true);
            result.projectorHoldsTwo = projectorHeld && projectorPin;
            result.contentAreaHoldsOne = areaPin != nullptr;
            SelectUnusedAssets();
            result.unusedSelectionRan = pin != nullptr;
            for (VAsset* selected : assets->selectedAssets) result.selectedAsUnused.push_back(selected->Name.Text());
            assets->ClearSelection();
        }

        InsertObjects(*undo);
        RequestQuit();
    }

    // New stage objects as the menus make them, each put on the stage by the one insertion.
    void InsertObjects(UndoController& undo)
    {
        auto insert = [&](const char* kind, ViewportActor* object, bool recorded) {
            InsertedObject row{kind};
            const size_t history = undo.History().size();
            if (recorded)
            {
                undo.BeginTransaction("");
                row.onStage = object && AddStageObject(object) && OnStage(object);
                undo.EndTransaction(true);
            }
            else
            {
                ScopedUndoSuppress quiet;
                row.onStage = object && AddStageObject(object) && OnStage(object);
            }
            row.contentSources = SourcesOf(object);
            row.undoSteps = undo.History().size() - history;
            result.inserted.push_back(row);
        };
        // Recording off: nothing recorded, and still on the stage and in the output maps.
        insert("projector, not recorded", MakeNewStageObject(ViewportActorType_Projector, glm::vec3(2.0f, 1.0f, 4.0f)), false);
        insert("3D model", CreateObjectWithNewId<VBatch>(glm::vec3(0.0f, 0.5f, 0.0f), nullptr, -1), true);
        insert("primitive", MakeNewStageObject(ViewportActorType_Primitive, glm::vec3(1.0f, 0.5f, 0.0f)), true);
        insert("fixture", CreateObjectWithNewId<VFixture>(glm::vec3(0.0f, 3.0f, 0.0f)), true);
        // A thrower whose source the output maps hold already keeps that one source.
        ViewportActor* thrower = MakeNewStageObject(ViewportActorType_Thrower, glm::vec3(-2.0f, 1.0f, 4.0f));
        if (VideoOutputController* maps = GetVideoOutputController(); maps && thrower) maps->AddContentSourceFor(thrower);
        insert("thrower with a source", thrower, true);
    }

    ShowContentResult result;
};

const ShowContentResult& ShowContentRun()
{
    static const ShowContentResult result = [] {
        vxtest::ScopedAppFolders folders;
        vxtest::H264ClipOptions options;
        options.frames = 10;
        const fs::path clip = vxtest::MakeH264Clip(folders.Folder().Path(), "Clip", options);
        const fs::path second = vxtest::MakeH264Clip(folders.Folder().Path(), "Other", options);
        const fs::path third = vxtest::MakeH264Clip(folders.Folder().Path(), "Third", options);
        const fs::path fourth = vxtest::MakeH264Clip(folders.Folder().Path(), "Fourth", options);
        const fs::path fifth = vxtest::MakeH264Clip(folders.Folder().Path(), "Fifth", options);
        std::string text = vxtest::TwoLayerCanvasShow(640, 360, vxtest::TickNode(), "", vxtest::TickNode(2, "TickRunOutputBbb", 5023), "");
        const std::string assets = R"("DAssets": [{"VXId": 6001, "VXType": 12, "Type": 2, "Name": "Clip", "Path": ")" + clip.string() +
                                   R"("}, {"VXId": 6002, "VXType": 12, "Type": 2, "Name": "Other", "Path": ")" + second.string() +
                                   R"("}, {"VXId": 6003, "VXType": 12, "Type": 2, "Name": "Third", "Path": ")" + third.string() +
                                   R"("}, {"VXId": 6004, "VXType": 12, "Type": 2, "Name": "Fourth", "Path": ")" + fourth.string() +
                                   R"("}, {"VXId": 6005, "VXType": 12, "Type": 2, "Name": "Fifth", "Path": ")" + fifth.string() +
                                   R"("}],)";
        text.insert(text.find("\"Viewport\""), assets + "\n  ");
        const fs::path project = folders.Folder() / "Usage.vx";
        {
            std::ofstream out(project);
            out << text;
        }
        ShowContentProbe app;
        EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataShowContent_" + std::to_string(getpid()), 400,
                                      {"-project", project.string()}), 0);
        return app.result;
    }();
    return result;
}
}  // namespace

TEST(ShowUsageRun, ShowUsageFindsTheLayerGlobalAndProjectorVariablesThatHoldTheAsset)
{
    const ShowContentResult& r = ShowContentRun();
    ASSERT_TRUE(r.ran);
    // Before any variable holds it: its name and nothing else ("Not in use").
    EXPECT_EQ(r.clipName, "Clip");
    EXPECT_EQ(r.unusedTitle, "Clip");
    EXPECT_TRUE(r.unusedLines.empty()) << testing::PrintToString(r.unusedLines);
    ASSERT_EQ(r.expectedLines.size(), 3u) << testing::PrintToString(r.expectedLines);
    EXPECT_EQ(r.usageLines, r.expectedLines);
}

// "Select unused" leaves an asset that a variable holds and one that a node's input holds, of
// a layer, of a projector's own node program or of a content area's layout.
TEST(ShowUsageRun, SelectUnusedLeavesTheAssetsThatVariablesAndNodeInputsHold)
{
    const ShowContentResult& r = ShowContentRun();
    ASSERT_TRUE(r.ran);
    ASSERT_TRUE(r.unusedSelectionRan);
    ASSERT_TRUE(r.projectorHoldsTwo);
    ASSERT_TRUE(r.contentAreaHoldsOne);
    EXPECT_TRUE(r.selectedAsUnused.empty()) << testing::PrintToString(r.selectedAsUnused);
}

TEST(ShowUsageRun, ThePerformanceWindowCountsTheShowsTimelinesAndLayers)
{
    const ShowContentResult& r = ShowContentRun();
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.timelinesCounted, 1);
    EXPECT_EQ(r.layersCounted, 2);
}

TEST(ShowUsageRun, ANewStageObjectEntersTheOutputMapsOnlyWhenItIsAContentSourceOtherThanAModel)
{
    const ShowContentResult& r = ShowContentRun();
    ASSERT_TRUE(r.ran);
    struct Expected
    {
        const char* kind;
        size_t sources;
        size_t undoSteps;
    };
    const Expected expected[] = {
        {"projector, not recorded", 1, 0}, {"3D model", 0, 1}, {"primitive", 0, 1}, {"fixture", 0, 1},
        {"thrower with a source", 1, 1},
    };
    ASSERT_EQ(r.inserted.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].kind);
        EXPECT_EQ(r.inserted[i].kind, expected[i].kind);
        EXPECT_TRUE(r.inserted[i].onStage);
        EXPECT_EQ(r.inserted[i].contentSources, expected[i].sources);
        EXPECT_EQ(r.inserted[i].undoSteps, expected[i].undoSteps);
    }
}
