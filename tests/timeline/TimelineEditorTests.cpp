// The "TIMELINE EDITOR" window in real Dear ImGui frames with synthetic mouse and keyboard input,
// over a real timeline manager, timelines, layers and the undo history.
#include "assets/AssetFactory.h"
#include "assets/AssetKinds.h"
#include "assets/AssetsRegistration.h"
#include "assets/VAsset.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/DragDropState.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "core/util/NodeTexture.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "core/wiring/Registrar.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/LayerConnections.h"
#include "variables/V1Curve.h"
#include "variables/VFloatVariable.h"
#include "variables/VVectorVariables.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "graph/pins/StageReferencePins.h"
#include "logic/SessionEventNodes.h"
#include "logic/VReferenceNode.h"
#include "stage/SceneRoot.h"
#include "stage/StagePinBindings.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportActor.h"
#include "support/MediaClipKit.h"
#include "core/util/Preferences.h"
#include "support/TestFolders.h"
#include "timeline/TimelineAdding.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/LayerTemplateFiles.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/ManagerTestKit.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineListEditing.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineProjectFile.h"
#include "timeline/WheelTurnsKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"
#include "ui/VWindowBase.h"
#include "ui/ToolWindowsPass.h"
#include "ui/TooltipText.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
constexpr int kKeyDelete = 127;
constexpr int kKeyK = 'k';

class TimelineEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        context = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        ImGui::GetIO().KeyMap[ImGuiKey_Delete] = kKeyDelete;
        BuildWindowRegistry();
        SetTooltipClock([this] { return now; });
        SetProjectTimecodeRate(25.0f);
        GetTimelineEditorPreferences() = TimelineEditorPreferences{};
        ClearDragPayload();
        tleditor::State() = tleditor::EditorState{};
        registrar = managertest::RunTimelineRegistrations();
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
        // The window bodies reach the registry as the start-up hands them over.
        for (const Registrar::WindowEntry& entry : registrar->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
        group = manager->MakeGroup("Group");
        timeline = group->CreateTimeline("");
        group->Timelines.PushBack(timeline);
        manager->Groups.PushBack(group);
        manager->FocusTimeline(timeline);
        manager->CurvesExpand = false;
        // 30 seconds across 1024 pixels.
        timeline->View->zoom = 16.0f;
        timeline->View->pan.x = -150.0f;
        undo.ClearHistory();
    }
    void TearDown() override
    {
        for (int i = 0; i < kWindowCount; ++i) SetRegistryWindowDrawer(i, nullptr);
        // A node window drawn by a test was the current window; it goes with its layer.
        CurrentWindow = nullptr;
        registrar.reset();
        ReleaseAllObjects();
        if (assetsRegistered) UnregisterAssetClasses();
        FreeNodeCatalogue();
        SetTooltipClock(nullptr);
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
        ClearDragPayload();
        EditorDragTracker() = DragTracker{};
    }

    // The layers' video lengths read from the table; -1 for a layer it does not hold.
    static void VideoLengthsFrom(std::map<VLayer*, double>& videos)
    {
        GetTimelineEditorHooks().videoLengthOf = [&videos](VLayer& l) {
            auto it = videos.find(&l);
            return it == videos.end() ? -1.0 : it->second;
        };
    }
    VLayer* AddLayer(float start, float duration, int lane)
    {
        VLayer* layer = timeline->CreateLayerAt(nullptr, start, duration, lane);
        timeline->ClearSelection();
        return layer;
    }

    // One frame of the editor filling the window at the top-left corner.
    void Frame()
    {
        ImGui::NewFrame();
        if (stealActive) ImGui::ClearActiveID();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, height));
        ImGui::Begin("TIMELINE EDITOR", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings);
        DrawTimelineEditor();
        ImGui::End();
        // Another tool window beside the editor, where the operator may work meanwhile.
        if (otherWindow)
        {
            ImGui::SetNextWindowPos(ImVec2(width + 20.0f, 100.0f));
            ImGui::SetNextWindowSize(ImVec2(250.0f, 300.0f));
            ImGui::Begin("OTHER WINDOW", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
            ImGui::TextUnformatted("Elsewhere");
            ImGui::End();
        }
        ImGui::Render();
        now += 16000000;
    }
    void Mouse(ImVec2 p, bool down, int button = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        io.MouseDown[button] = down;
    }
    // A drag that starts outside the editor (in the assets or the Objects window), carries the
    // item over the lanes and lets go at `at`.
    void DropFromOutside(VDragDropItem* item, int32_t sourceWindow, ImVec2 at)
    {
        Mouse(ImVec2(1700, 900), false);
        Frame();
        Mouse(ImVec2(1700, 900), true);
        Frame();
        SetDragPayload(item, sourceWindow);
        Mouse(ImVec2((1700 + at.x) / 2, (900 + at.y) / 2), true);
        Frame();
        Mouse(at, true);
        Frame();
        Mouse(at, false);
        Frame();
    }
    void Click(ImVec2 p, int button = 0)
    {
        Mouse(p, false, button);
        Frame();
        Mouse(p, true, button);
        Frame();
        Mouse(p, false, button);
        Frame();
    }
    void DoubleClick(ImVec2 p)
    {
        Mouse(p, false);
        Frame();
        Mouse(p, true);
        Frame();
        Mouse(p, false);
        Frame();
        Mouse(p, true);
        Frame();
        Mouse(p, false);
        Frame();
    }
    // The layer under the time selectAt of lane 0 selected, then its right or left edge dragged
    // with Shift held from the time grab to the time to, inside the handle, which is 2E wide at
    // the edge.
    void ShiftDragEdge(double selectAt, bool rightEdge, double grab, double to)
    {
        Click(ImVec2(X(selectAt), LaneMiddle(0)));
        const float E = GetTimelineEditorLayout().E;
        const float offset = rightEdge ? -E : E;
        ImGui::GetIO().KeyShift = true;
        Drag(ImVec2(X(grab) + offset, LaneMiddle(0)), ImVec2(X(to) + offset, LaneMiddle(0)));
        ImGui::GetIO().KeyShift = false;
    }
    void Drag(ImVec2 from, ImVec2 to, int steps = 8)
    {
        Mouse(from, false);
        Frame();
        Mouse(from, true);
        Frame();
        for (int i = 1; i <= steps; ++i)
        {
            const float k = float(i) / float(steps);
            Mouse(ImVec2(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k), true);
            Frame();
        }
        Mouse(to, false);
        Frame();
        Frame();
    }
    void HoldKey(int key, bool down)
    {
        ImGui::GetIO().KeysDown[key] = down;
    }
    void PressKey(int key)
    {
        HoldKey(key, true);
        Frame();
        HoldKey(key, false);
        Frame();
    }

    float Pps()
    {
        TimelineZoomStep step;
        return manager->GetZoomStep(step);
    }
    float X(double t)
    {
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        return l.lanesOrigin.x - timeline->View->pan.x + static_cast<float>(t) * Pps();
    }
    float LaneTop(int lane)
    {
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        return l.lanesOrigin.y + l.L + static_cast<float>(lane) * l.B;
    }
    float LaneMiddle(int lane) { return LaneTop(lane) + GetTimelineEditorLayout().B * 0.5f; }

    // Lane and start of the layer named so in the timeline part of the saved project.
    std::pair<int, float> SavedLaneAndStart(const std::string& name)
    {
        std::string text;
        {
            JsonWriter w(text);
            w.StartObject();
            w.Key("TimelineBase");
            WriteTimelineEditorState(w);
            w.EndObject();
        }
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        if (doc.HasParseError()) return {-1, -1.0f};
        for (const auto& l : doc["Groups"][0]["Timelines"][0]["Layers"].GetArray())
            if (name == l["Name"].GetString()) return {static_cast<int>(l["Pos"][1].GetFloat()), l["Pos"][0].GetFloat()};
        return {-1, -1.0f};
    }

    // The one open popup was begun in this frame (its opener and its drawer agree on its id).
    static bool PopupShown()
    {
        const ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.Size == 1 && g.OpenPopupStack[0].Window && g.OpenPopupStack[0].Window->Active;
    }
    // Hovers the rows of the open menu until the entry of that label is under the pointer.
    bool FindMenuEntry(const char* label, ImVec2& at)
    {
        ImGuiWindow* menu = GImGui->OpenPopupStack.Size > 0 ? GImGui->OpenPopupStack[0].Window : nullptr;
        if (!menu) return false;
        const ImGuiID id = menu->GetID(label);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 3.0f)
        {
            at = ImVec2(menu->Pos.x + 24.0f, y);
            Mouse(at, false);
            Frame();
            if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return true;
        }
        return false;
    }
    // Hovers the rows of the popup at that depth until the item of that label is under the
    // pointer.
    bool FindIn(int depth, const char* label, ImVec2& at)
    {
        if (GImGui->OpenPopupStack.Size <= depth) return false;
        ImGuiWindow* popup = GImGui->OpenPopupStack[depth].Window;
        return popup && FindIdIn(depth, popup->GetID(label), at);
    }
    // The same for the row of a name drawn under its index (ui/Buttons.h NameMenuItem).
    bool FindNameIn(int depth, int index, ImVec2& at)
    {
        if (GImGui->OpenPopupStack.Size <= depth) return false;
        ImGuiWindow* popup = GImGui->OpenPopupStack[depth].Window;
        return popup && FindIdIn(depth, NameRowId(popup, index), at);
    }
    bool FindIdIn(int depth, ImGuiID id, ImVec2& at)
    {
        ImGuiWindow* popup = GImGui->OpenPopupStack[depth].Window;
        for (float y = popup->Pos.y + 2.0f; y < popup->Pos.y + popup->Size.y; y += 3.0f)
            for (float x = popup->Pos.x + 12.0f; x < popup->Pos.x + popup->Size.x; x += 40.0f)
            {
                at = ImVec2(x, y);
                Mouse(at, false);
                Frame();
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return true;
            }
        return false;
    }
    void CloseMenus()
    {
        PressKey(UiKey_Escape);
        Frame();
    }

    // Some vertex of the frame's draw lists lies within half a pixel of the point.
    static bool DrawnAt(ImVec2 p, float tolerance = 0.5f)
    {
        const ImDrawData* data = ImGui::GetDrawData();
        if (!data) return false;
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (std::fabs(v.pos.x - p.x) <= tolerance && std::fabs(v.pos.y - p.y) <= tolerance) return true;
        return false;
    }

    UndoController undo;
    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
    TimelineManager* manager = nullptr;
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
    int64_t now = 0;
    float width = 1600.0f;
    float height = 800.0f;
    bool assetsRegistered = false;
    bool stealActive = false;
    bool otherWindow = false;
};

TEST_F(TimelineEditorTest, OpensFromItsWindowMenuRowAndDrawsTheFocusedTimeline)
{
    EXPECT_TRUE(HasRegistryWindowDrawer(Window_TimelineEditor));
    WindowRegistryEntry* entry = RegistryEntry(Window_TimelineEditor);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->displayName, "Timeline editor");
    // What the Window menu's row does.
    entry->window->open = true;
    for (int i = 0; i < 2; ++i)
    {
        ImGui::NewFrame();
        DrawToolWindows();
        ImGui::Render();
    }
    EXPECT_TRUE(GetTimelineEditorLayout().lanesDrawn);
    EXPECT_NE(ImGui::FindWindowByName("TIMELINE EDITOR"), nullptr);
}

TEST_F(TimelineEditorTest, DrawsLanesLayersMarkersSectionsAndTheTimeBar)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 1);
    VMarker* marker = timeline->AddMarkerAt(5.0);
    ASSERT_NE(marker, nullptr);
    Frame();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    ASSERT_TRUE(l.lanesDrawn);
    // Three default lanes, one row each.
    EXPECT_EQ(tleditor::State().rows.size(), 3u);
    // The layer's rectangle on its lane, from its start to its end.
    EXPECT_TRUE(DrawnAt(ImVec2(X(layer->Start()), LaneTop(1))));
    EXPECT_TRUE(DrawnAt(ImVec2(X(layer->Start() + layer->Duration()), LaneTop(1) + l.B)));
    // The marker's line starts below the duration strip.
    EXPECT_TRUE(DrawnAt(ImVec2(X(5.0), l.lanesOrigin.y + l.L), 1.5f));
    // The default section's band runs from its start across every lane.
    VXSection* section = timeline->Sections.Items().front();
    EXPECT_TRUE(DrawnAt(ImVec2(X(section->Start()), LaneTop(0))));
    // The time bar lies below the lanes, with the controls bar below it.
    EXPECT_GT(l.timeAreaOrigin.y, l.lanesOrigin.y + 3.0f * l.B);
    EXPECT_GT(l.controlsOrigin.y, l.timeAreaOrigin.y);
    EXPECT_EQ(l.controlColumns, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Hovering the layer body marks it for drawing.
    Mouse(ImVec2(X(6.0), LaneMiddle(1)), false);
    Frame();
    Frame();
    EXPECT_TRUE(tleditor::MarksOf(layer).bodyHovered);
}

// The editor docked under TIMELINES in the Mapping workspace on a 1366 x 768 screen is about
// 230 px high. With the curve editor open the lanes still show their time strip and two lanes
// (the curve editor gives up what they need), and a click on the second lane selects its layer.
TEST_F(TimelineEditorTest, AShortWindowWithTheCurveEditorOpenKeepsTwoLanesInView)
{
    AddLayer(0.0f, 4.0f, 0);
    VLayer* second = AddLayer(2.0f, 6.0f, 1);
    manager->CurvesExpand = true;
    height = 230.0f;
    Frame();
    Frame();
    ImGuiWindow* lanes = nullptr;
    ImGuiWindow* curves = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
    {
        if (!w->Active) continue;
        // A child window is named by its parents' path; its own name comes last.
        const std::string name = w->Name;
        const std::string own = name.substr(name.rfind('/') + 1);
        if (own.rfind("TimelineScrollableArea", 0) == 0) lanes = w;
        if (own.rfind("TimelineCurveEditor", 0) == 0) curves = w;
    }
    ASSERT_NE(lanes, nullptr);
    ASSERT_NE(curves, nullptr) << "the curve editor is not shown";
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    EXPECT_GE(lanes->Size.y, l.L + 2.0f * l.B) << "the lanes area is " << lanes->Size.y << " px high";
    EXPECT_GE(curves->Size.y, l.B) << "the curve editor keeps a row";
    Click(ImVec2(X(5.0), LaneMiddle(1)));
    EXPECT_TRUE(second->selected);
}

TEST_F(TimelineEditorTest, ClickSelectsALayerAndARubberBandSelectsWhatItSpans)
{
    VLayer* a = AddLayer(2.0f, 6.0f, 0);
    VLayer* b = AddLayer(4.0f, 6.0f, 2);
    Frame();
    Click(ImVec2(X(5.0), LaneMiddle(0)));
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    // A click on empty space clears the selection.
    Click(ImVec2(X(20.0), LaneMiddle(1)));
    EXPECT_FALSE(a->selected);
    // A band from empty space over both layers selects both.
    Drag(ImVec2(X(1.0), LaneTop(0) + 2.0f), ImVec2(X(11.0), LaneMiddle(2)));
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(b->selected);
    // A band of a few pixels selects nothing.
    Click(ImVec2(X(20.0), LaneMiddle(1)));
    Drag(ImVec2(X(1.0), LaneTop(0) + 2.0f), ImVec2(X(1.0) + 6.0f, LaneTop(0) + 8.0f));
    EXPECT_FALSE(a->selected);
}

// A rubber band that runs on past the lanes (into the empty space under the last one, or up
// into the ruler) spans every lane from where it began to that edge, as it shows.
TEST_F(TimelineEditorTest, ARubberBandPastTheLastOrFirstLaneSpansTheLanesUpToThatEdge)
{
    while (timeline->Lanes.Size() < 3) timeline->AddLane();
    VLayer* top = AddLayer(2.0f, 6.0f, 0);
    VLayer* bottom = AddLayer(2.0f, 6.0f, 2);
    ASSERT_TRUE(top && bottom);
    Frame();
    const float below = LaneTop(3) + 3.0f * GetTimelineEditorLayout().B;
    ASSERT_LT(below, height - 40.0f);
    const float ruler = LaneTop(0) - GetTimelineEditorLayout().L * 0.5f;
    struct Case
    {
        const char* what;
        float toY;
        bool topSelected, bottomSelected;
    } cases[] = {
        {"down past the last lane", below, false, true},
        {"up into the ruler", ruler, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(ImVec2(X(20.0), LaneMiddle(1)));
        Drag(ImVec2(X(1.0), LaneMiddle(1)), ImVec2(X(11.0), c.toY));
        EXPECT_EQ(top->selected, c.topSelected);
        EXPECT_EQ(bottom->selected, c.bottomSelected);
    }
}

TEST_F(TimelineEditorTest, AnEdgeDraggedToFourTenthsOfASecondLeavesOneSecondInOneUndoStep)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 1);
    Frame();
    Click(ImVec2(X(6.0), LaneMiddle(1)));
    ASSERT_TRUE(layer->selected);
    const size_t before = undo.History().size();
    const float E = GetTimelineEditorLayout().E;
    Drag(ImVec2(X(12.0) - E, LaneMiddle(1)), ImVec2(X(2.4), LaneMiddle(1)));
    EXPECT_FLOAT_EQ(layer->Duration(), 1.0f);
    EXPECT_FLOAT_EQ(layer->Start(), 2.0f);
    EXPECT_EQ(undo.History().size(), before + 1);
    EXPECT_EQ(undo.History().back().label, "Confirming layers and section positions");
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(layer->Duration(), 10.0f);

    // The left edge keeps the end where it is.
    Frame();
    Drag(ImVec2(X(2.0) + E, LaneMiddle(1)), ImVec2(X(11.8), LaneMiddle(1)));
    EXPECT_FLOAT_EQ(layer->Start() + layer->Duration(), 12.0f);
    EXPECT_FLOAT_EQ(layer->Duration(), 1.0f);
}

// A layer too narrow on screen for its body (under 4E + 1 pixels) keeps its edge handles: a
// press at its start takes the left edge, which moves the start and keeps the end, where a body
// would carry the whole layer.
TEST_F(TimelineEditorTest, ALayerTooNarrowForItsBodyIsResizedByItsEdges)
{
    timeline->View->zoom = 0.0f;
    timeline->View->pan = glm::vec2(0.0f);
    Frame();
    const float E = GetTimelineEditorLayout().E;
    const double pps = Pps();
    ASSERT_GT(pps, 0.0);
    // Three edge units wide: both handles fit, the body does not.
    const float duration = static_cast<float>(3.0 * E / pps);
    ASSERT_GE(duration, 1.0f) << "the widest zoom level is too close for a narrow layer";
    const float start = static_cast<float>(40.0 * E / pps);
    VLayer* layer = AddLayer(start, duration, 1);
    Frame();
    const ImVec2 leftEdge(X(start) + 0.5f * E, LaneMiddle(1));
    Click(leftEdge);
    ASSERT_TRUE(layer->selected);
    Frame();
    Drag(leftEdge, ImVec2(X(start) - 10.0f * E, LaneMiddle(1)));
    EXPECT_NEAR(layer->Start() + layer->Duration(), start + duration, 0.5 / pps) << "the end stays";
    EXPECT_LT(layer->Start(), start - 5.0f * E / pps) << "the start moved with the left edge";
}

// Ctrl+X 0.4 s into a layer leaves it whole (no half may be shorter than a second); 1.4 s in it
// cuts, and a drag of another layer onto another lane leaves both halves as the cut made them,
// side by side.
TEST_F(TimelineEditorTest, TheEndOfADragOfAnotherLayerLeavesTheHalvesOfASplitAsCut)
{
    VLayer* clip = AddLayer(2.0f, 6.0f, 0);
    VLayer* other = AddLayer(12.0f, 4.0f, 1);
    Frame();
    Click(ImVec2(X(5.0), LaneMiddle(0)));
    ASSERT_TRUE(clip->selected);
    auto cutAt = [&](float t) {
        timeline->JumpTo(t);
        ImGui::GetIO().KeyCtrl = true;
        PressKey('x');
        ImGui::GetIO().KeyCtrl = false;
    };
    cutAt(2.4f);
    ASSERT_EQ(timeline->Layers.Size(), 2u) << "a 0.4 s half";
    cutAt(3.4f);
    ASSERT_EQ(timeline->Layers.Size(), 3u);
    Drag(ImVec2(X(14.0), LaneMiddle(1)), ImVec2(X(14.0), LaneMiddle(2)));
    ASSERT_EQ(other->Lane(), 2);
    EXPECT_FLOAT_EQ(clip->Start(), 2.0f);
    EXPECT_NEAR(clip->Duration(), 1.4f, 1e-4f);
    VLayer* right = nullptr;
    for (VLayer* l : timeline->Layers.Items())
        if (l != clip && l != other) right = l;
    ASSERT_NE(right, nullptr);
    EXPECT_NEAR(right->Start(), 3.4f, 1e-4f);
    EXPECT_NEAR(right->Duration(), 4.6f, 1e-4f);
    EXPECT_EQ(right->Lane(), 0);
}

TEST_F(TimelineEditorTest, ADoubleClickOnALayerOpensItsNodeWindowAndProperties)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 0);
    WindowRegistryEntry* properties = RegistryEntry(21);
    ASSERT_NE(properties, nullptr);
    properties->window->open = false;
    Frame();
    DoubleClick(ImVec2(X(6.0), LaneMiddle(0)));
    const VLayerWindow& window = *layer;
    EXPECT_TRUE(window.open);
    EXPECT_TRUE(properties->window->open);
    // The main window draws the open node windows of the focused timeline's layers.
    ImGui::NewFrame();
    DrawFocusedTimelineLayerWindows();
    ImGui::Render();
    VLayerWindow& drawn = *layer;
    EXPECT_NE(ImGui::FindWindowByName(drawn.GetTitle().c_str()), nullptr);
}

// The node window a double-click brings forward takes the active item before the release.
TEST_F(TimelineEditorTest, ALayerWhosePressIsTakenByAnotherWindowIsNoLongerDragged)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 0);
    Frame();
    Mouse(ImVec2(X(6.0), LaneMiddle(0)), true);
    Frame();
    ASSERT_TRUE(layer->dragging);
    stealActive = true;
    Frame();
    stealActive = false;
    Frame();
    EXPECT_FALSE(layer->dragging);
    EXPECT_FALSE(tleditor::MarksOf(layer).bodyActive);
    Mouse(ImVec2(X(6.0), LaneMiddle(0)), false);
    Frame();
    EXPECT_FALSE(layer->dragging);
}

// An element held by a handle while the view moves on without it (the view following a
// playing timeline, a middle-button pan) is let go when the button is released out of view:
// the drag ends and its move is one undo step, as a release in view makes it.
TEST_F(TimelineEditorTest, AnElementLetGoWhileOutOfViewEndsItsDragInOneUndoStep)
{
    enum Handle { LayerBody, LayerRightEdge, MarkerLabel, MarkerLine, SectionBody };
    struct Case
    {
        const char* what;
        Handle handle;
    } cases[] = {
        {"layer body", LayerBody},
        {"layer right edge", LayerRightEdge},
        {"marker label", MarkerLabel},
        {"marker line", MarkerLine},
        {"section body", SectionBody},
    };
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(0.0f, 2.0f, 0.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        timeline->View->pan.x = -150.0f;
        VLayer* layer = AddLayer(2.0f, 6.0f, 0);
        VMarker* marker = timeline->AddMarkerAt(5.0);
        VXSection* section = timeline->CreateSectionAt(10.0f);
        section->Position.SetSilently(glm::vec3(10.0f, 4.0f, 0.0f));
        timeline->Sections.PushBack(section);
        timeline->SortSections();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float labelY = l.lanesOrigin.y + l.L * 0.5f;
        const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
        const ImVec2 from = c.handle == LayerBody        ? ImVec2(X(4.0), LaneMiddle(0))
                            : c.handle == LayerRightEdge ? ImVec2(X(8.0 - 0.02), LaneMiddle(0))
                            : c.handle == MarkerLabel    ? ImVec2(X(5.0) + 6.0f, labelY)
                            : c.handle == MarkerLine     ? ImVec2(X(5.0), LaneMiddle(1))
                                                         : ImVec2(X(12.0), stripY);
        const size_t before = undo.History().size();
        Mouse(from, false);
        Frame();
        Mouse(from, true);
        Frame();
        for (int i = 1; i <= 4; ++i)
        {
            Mouse(ImVec2(from.x + 12.0f * float(i), from.y), true);
            Frame();
        }
        const bool isLayer = c.handle == LayerBody || c.handle == LayerRightEdge;
        if (isLayer) ASSERT_TRUE(c.handle == LayerRightEdge ? layer->resizing : layer->dragging);
        else if (c.handle == SectionBody) ASSERT_GT(section->Start(), 10.5f);
        else ASSERT_GT(marker->Time(), 5.5f);
        // The view moves on by 60 seconds while the button is held still.
        timeline->View->pan.x += 60.0f * Pps();
        Frame();
        Frame();
        Mouse(ImVec2(from.x + 48.0f, from.y), false);
        Frame();
        Frame();
        EXPECT_FALSE(layer->dragging);
        EXPECT_FALSE(layer->resizing);
        EXPECT_FALSE(tleditor::MarksOf(marker).bodyActive);
        EXPECT_FALSE(tleditor::MarksOf(marker).leftActive);
        EXPECT_FALSE(tleditor::MarksOf(section).bodyActive);
        EXPECT_EQ(undo.History().size(), before + 1);
        timeline->View->pan.x = -150.0f;
        timeline->RemoveLayer(layer);
        timeline->ClearSelection();
        timeline->RemoveMarker(marker);
        timeline->RemoveSection(section);
        Frame();
    }
}

TEST_F(TimelineEditorTest, ADoubleClickOnAnEmptyLaneMakesABlankLayerInOneStep)
{
    Frame();
    DoubleClick(ImVec2(X(20.0), LaneMiddle(2)));
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    VLayer* layer = timeline->Layers.Items().front();
    EXPECT_EQ(layer->Lane(), 2);
    EXPECT_NEAR(layer->Start(), 20.0f, 0.05f);
    EXPECT_FLOAT_EQ(layer->Duration(), 30.0f);
    EXPECT_TRUE(layer->selected);
    EXPECT_EQ(undo.History().back().label, "Creating blank layer");
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Layers.Size(), 0u);
}

TEST_F(TimelineEditorTest, LaneHeaderButtonsLockAndAddLanes)
{
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    // The third button of a row is the lock; Shift+click locks every other lane.
    TimelineLane* lane1 = timeline->Lanes.Items()[1];
    const ImVec2 lock(l.headerOrigin.x + 3.5f * l.B, l.headerOrigin.y + 1.5f * l.B);
    Click(lock);
    EXPECT_TRUE(lane1->Locked.Value());
    Click(lock);
    EXPECT_FALSE(lane1->Locked.Value());
    ImGui::GetIO().KeyShift = true;
    Click(lock);
    ImGui::GetIO().KeyShift = false;
    EXPECT_FALSE(lane1->Locked.Value());
    EXPECT_TRUE(timeline->Lanes.Items()[0]->Locked.Value());
    EXPECT_TRUE(timeline->Lanes.Items()[2]->Locked.Value());
    ASSERT_TRUE(undo.Undo());
    EXPECT_FALSE(timeline->Lanes.Items()[0]->Locked.Value());
    EXPECT_FALSE(timeline->Lanes.Items()[2]->Locked.Value());
}

// "Add" under the lane rows appends a lane in one undo step named for what it does.
TEST_F(TimelineEditorTest, TheAddButtonUnderTheLaneRowsAppendsALaneInOneUndoStep)
{
    Frame();
    ImGuiWindow* area = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (!area && std::strstr(w->Name, "TimelineLaneInputArea")) area = w;
    ASSERT_NE(area, nullptr);
    const ImVec2 add(area->DC.CursorStartPos.x + 8.0f, area->DC.CursorStartPos.y + 8.0f);
    const size_t lanes = timeline->Lanes.Size();
    Click(add);
    EXPECT_EQ(timeline->Lanes.Size(), lanes + 1);
    ASSERT_FALSE(undo.History().empty());
    EXPECT_EQ(undo.History().back().label, "Creating timeline track");
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Lanes.Size(), lanes);
}

// A clip dragged from the assets onto an empty spot of a lane.
TEST_F(TimelineEditorTest, AClipDroppedOnALaneGivesALayerOfItsLength)
{
    vxtest::TempFolder folder;
    vxtest::H264ClipOptions options;
    options.fps = 25;
    options.frames = 80;  // 3.2 s
    const std::filesystem::path path = vxtest::MakeH264Clip(folder.Path(), "drop", options);
    RegisterAssetClasses();
    AssetManager assets;
    SetAssetManager(&assets);
    // What the shell binds: the kind and the length of a dragged asset.
    GetTimelineAddingHooks().assetKindOf = [](VDragDropItem* item) {
        auto* asset = dynamic_cast<VAsset*>(item);
        return asset ? asset->GetType() : -1;
    };
    GetTimelineAddingHooks().assetLengthOf = [](VDragDropItem* item) {
        auto* asset = dynamic_cast<VAsset*>(item);
        return asset ? static_cast<double>(asset->GetDuration()) : -1.0;
    };
    VAsset* clip = CreateAssetForFile(path);
    ASSERT_NE(clip, nullptr);
    clip->Load(3);
    for (int i = 0; i < 3000 && (clip->state == AssetState_Loading || clip->state == AssetState_PresenceChecking); ++i)
    {
        clip->PollLoad();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(clip->state, AssetState_Loaded);
    Frame();
    const size_t before = undo.History().size();
    // The drag starts outside the editor, in the assets.
    Mouse(ImVec2(1700, 900), false);
    Frame();
    Mouse(ImVec2(1700, 900), true);
    Frame();
    SetDragPayload(clip, 23);
    for (float k : {0.25f, 0.5f, 1.0f})
    {
        Mouse(ImVec2(1700 + (X(6.0) - 1700) * k, 900 + (LaneMiddle(1) - 900) * k), true);
        Frame();
    }
    Mouse(ImVec2(X(6.0), LaneMiddle(1)), false);
    Frame();
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    VLayer* layer = timeline->Layers.Items().front();
    EXPECT_FLOAT_EQ(layer->Duration(), 3.2f);
    EXPECT_EQ(layer->Lane(), 1);
    EXPECT_NEAR(layer->Start(), 6.0f, 0.05f);
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_EQ(undo.History().size(), before + 1);
    EXPECT_EQ(undo.History().back().label, "Creating layer with reference");
    GetTimelineAddingHooks().assetKindOf = nullptr;
    GetTimelineAddingHooks().assetLengthOf = nullptr;
    assetsRegistered = true;
    SetAssetManager(nullptr);
}

TEST_F(TimelineEditorTest, ALayerDraggedOntoAnotherLaneMovesThereInOneStep)
{
    VLayer* layer = AddLayer(2.0f, 6.0f, 0);
    Frame();
    Drag(ImVec2(X(5.0), LaneMiddle(0)), ImVec2(X(9.0), LaneMiddle(2)));
    EXPECT_EQ(layer->Lane(), 2);
    EXPECT_NEAR(layer->Start(), 6.0f, 0.05f);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(layer->Lane(), 0);
    EXPECT_FLOAT_EQ(layer->Start(), 2.0f);
}

TEST_F(TimelineEditorTest, ALayerDraggedOntoAnotherLayersLaneSwapsTheirLanes)
{
    VLayer* a = AddLayer(2.0f, 6.0f, 0);
    VLayer* b = AddLayer(2.0f, 6.0f, 1);
    a->Name.SetText("A");
    b->Name.SetText("B");
    Frame();
    const size_t before = undo.History().size();
    Drag(ImVec2(X(5.0), LaneMiddle(0)), ImVec2(X(5.0), LaneMiddle(1)));
    EXPECT_EQ(SavedLaneAndStart("A"), (std::pair<int, float>{1, 2.0f}));
    EXPECT_EQ(SavedLaneAndStart("B"), (std::pair<int, float>{0, 2.0f}));
    EXPECT_EQ(undo.History().size(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(SavedLaneAndStart("A"), (std::pair<int, float>{0, 2.0f}));
    EXPECT_EQ(SavedLaneAndStart("B"), (std::pair<int, float>{1, 2.0f}));
}

TEST_F(TimelineEditorTest, ShiftDraggingAnEdgeResizesTheTouchingNeighbourAlong)
{
    VLayer* a = AddLayer(2.0f, 6.0f, 0);
    VLayer* b = AddLayer(8.0f, 6.0f, 0);
    VLayer* c = AddLayer(20.0f, 4.0f, 0);
    c->Position.SetSilently(glm::vec3(14.0f + 1.0f / 25.0f, 0.0f, 0.0f));
    Frame();
    ShiftDragEdge(5.0, true, 8.0, 10.0);
    EXPECT_NEAR(a->Duration(), 8.0f, 0.05f);
    EXPECT_NEAR(b->Start(), 10.0f, 0.05f);
    EXPECT_NEAR(b->Start() + b->Duration(), 14.0f, 0.05f);
    // A frame's gap: the next one stays where it is.
    EXPECT_FLOAT_EQ(c->Start(), 14.0f + 1.0f / 25.0f);
}

// A locked neighbour is not resized along by a Shift+drag of the edge it touches: the dragged
// layer alone changes, by either edge.
TEST_F(TimelineEditorTest, ShiftDraggingAnEdgeLeavesALockedNeighbourAsItIs)
{
    struct Case
    {
        bool rightEdge;
        float grab, to;
        float draggedStart, draggedEnd;
    } cases[] = {
        {false, 8.0f, 10.0f, 10.0f, 14.0f}, // the right layer's start, away from the locked left one
        {true, 8.0f, 6.0f, 2.0f, 6.0f},     // the left layer's end, away from the locked right one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rightEdge ? "right edge" : "left edge");
        VLayer* a = AddLayer(2.0f, 6.0f, 0);
        VLayer* b = AddLayer(8.0f, 6.0f, 0);
        VLayer* dragged = c.rightEdge ? a : b;
        VLayer* locked = c.rightEdge ? b : a;
        locked->Locked.SetSilently(true);
        Frame();
        ShiftDragEdge(c.rightEdge ? 5.0 : 11.0, c.rightEdge, c.grab, c.to);
        EXPECT_NEAR(dragged->Start(), c.draggedStart, 0.05f);
        EXPECT_NEAR(dragged->Start() + dragged->Duration(), c.draggedEnd, 0.05f);
        EXPECT_FLOAT_EQ(locked->Start(), c.rightEdge ? 8.0f : 2.0f);
        EXPECT_FLOAT_EQ(locked->Duration(), 6.0f);
        timeline->RemoveLayer(a);
        timeline->RemoveLayer(b);
        Frame();
    }
}

// A Shift+drag of an edge past the touching neighbour's far end stops where the neighbour keeps
// one second: the neighbour keeps its far end, and the two layers still touch without overlap.
TEST_F(TimelineEditorTest, ShiftDraggingAnEdgePastTheNeighbourLeavesItOneSecondAndItsFarEnd)
{
    struct Case
    {
        bool rightEdge;
        float grab, to;
        float draggedStart, draggedEnd;
        float neighbourStart, neighbourEnd;
    } cases[] = {
        {true, 8.0f, 20.0f, 2.0f, 13.0f, 13.0f, 14.0f}, // a's end pushed past b's end at 14
        {false, 8.0f, 0.7f, 3.0f, 14.0f, 2.0f, 3.0f},   // b's start pulled past a's start at 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rightEdge ? "right edge" : "left edge");
        VLayer* a = AddLayer(2.0f, 6.0f, 0);
        VLayer* b = AddLayer(8.0f, 6.0f, 0);
        VLayer* dragged = c.rightEdge ? a : b;
        VLayer* neighbour = c.rightEdge ? b : a;
        Frame();
        ShiftDragEdge(c.rightEdge ? 5.0 : 11.0, c.rightEdge, c.grab, c.to);
        EXPECT_NEAR(dragged->Start(), c.draggedStart, 0.05f);
        EXPECT_NEAR(dragged->Start() + dragged->Duration(), c.draggedEnd, 0.05f);
        EXPECT_NEAR(neighbour->Start(), c.neighbourStart, 0.05f);
        EXPECT_NEAR(neighbour->Start() + neighbour->Duration(), c.neighbourEnd, 0.05f);
        EXPECT_EQ(a->Lane(), 0);
        EXPECT_EQ(b->Lane(), 0);
        timeline->RemoveLayer(a);
        timeline->RemoveLayer(b);
        Frame();
    }
}

TEST_F(TimelineEditorTest, DeleteKeysRemoveTheSelectionAndShiftClosesTheGap)
{
    VLayer* a = AddLayer(2.0f, 4.0f, 0);
    VLayer* b = AddLayer(6.0f, 4.0f, 0);
    VLayer* c = AddLayer(10.0f, 4.0f, 1);
    b->Name.SetText("B");
    c->Name.SetText("C");
    Frame();
    // Shift+Delete: the lane's later layers close the gap; the other lane keeps its place.
    Click(ImVec2(X(3.0), LaneMiddle(0)));
    ASSERT_TRUE(a->selected);
    const size_t before = undo.History().size();
    ImGui::GetIO().KeyShift = true;
    PressKey(kKeyDelete);
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(timeline->Layers.Size(), 2u);
    EXPECT_EQ(SavedLaneAndStart("B"), (std::pair<int, float>{0, 2.0f}));
    EXPECT_EQ(SavedLaneAndStart("C"), (std::pair<int, float>{1, 10.0f}));
    EXPECT_EQ(undo.History().size(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Layers.Size(), 3u);
    EXPECT_EQ(SavedLaneAndStart("B"), (std::pair<int, float>{0, 6.0f}));
    // Plain Delete removes what is selected and nothing moves.
    Frame();
    Click(ImVec2(X(11.0), LaneMiddle(1)));
    PressKey(kKeyDelete);
    EXPECT_EQ(timeline->Layers.Size(), 2u);
    EXPECT_EQ(SavedLaneAndStart("B"), (std::pair<int, float>{0, 6.0f}));
}

// Closing the gap never moves what is locked: a locked section or marker, or a layer on a locked
// lane, after the gap refuses Shift+Delete and Shift+Ctrl+Delete whole, as a locked layer does;
// nothing is deleted and nothing moves.
TEST_F(TimelineEditorTest, DeleteAndShiftMovesNoLockedSectionMarkerOrLayerOfALockedLane)
{
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(0.0f, 2.0f, 0.0f));
    VXSection* gapSection = timeline->CreateSectionAt(3.0f);
    gapSection->Position.SetSilently(glm::vec3(3.0f, 4.0f, 0.0f));
    timeline->Sections.PushBack(gapSection);
    VXSection* later = timeline->CreateSectionAt(12.0f);
    later->Position.SetSilently(glm::vec3(12.0f, 4.0f, 0.0f));
    timeline->Sections.PushBack(later);
    timeline->SortSections();
    VLayer* a = AddLayer(2.0f, 4.0f, 0);
    VLayer* onLocked = AddLayer(10.0f, 4.0f, 1);
    VLayer* first = AddLayer(2.0f, 4.0f, 2);
    VLayer* second = AddLayer(10.0f, 4.0f, 2);
    VMarker* marker = timeline->AddMarkerAt(14.0);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    auto press = [&](ImVec2 at, bool ctrl) {
        Frame();
        Click(at);
        ImGui::GetIO().KeyShift = true;
        ImGui::GetIO().KeyCtrl = ctrl;
        PressKey(kKeyDelete);
        ImGui::GetIO().KeyShift = false;
        ImGui::GetIO().KeyCtrl = false;
    };
    struct Case
    {
        const char* what;
        std::function<void(bool)> lock;
        ImVec2 at;
        bool ctrl;
    } cases[] = {
        {"a locked marker, timeline", [&](bool on) { marker->Locked.SetSilently(on); }, ImVec2(X(3.0), LaneMiddle(0)), true},
        {"a locked section, timeline", [&](bool on) { later->Locked.SetSilently(on); }, ImVec2(X(3.0), LaneMiddle(0)), true},
        {"a layer of a locked lane, timeline", [&](bool on) { timeline->Lanes.Items()[1]->Locked.SetSilently(on); },
         ImVec2(X(3.0), LaneMiddle(0)), true},
        {"a locked section, sections", [&](bool on) { later->Locked.SetSilently(on); }, ImVec2(X(5.0), stripY), false},
        {"a layer of a locked lane, track", [&](bool on) { timeline->Lanes.Items()[2]->Locked.SetSilently(on); },
         ImVec2(X(3.0), LaneMiddle(2)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.lock(true);
        const size_t layers = timeline->Layers.Size(), sections = timeline->Sections.Size();
        const size_t history = undo.History().size();
        press(c.at, c.ctrl);
        EXPECT_EQ(timeline->Layers.Size(), layers);
        EXPECT_EQ(timeline->Sections.Size(), sections);
        EXPECT_FLOAT_EQ(later->Start(), 12.0f);
        EXPECT_FLOAT_EQ(marker->Time(), 14.0f);
        EXPECT_FLOAT_EQ(onLocked->Start(), 10.0f);
        EXPECT_FLOAT_EQ(second->Start(), 10.0f);
        EXPECT_EQ(undo.History().size(), history);
        c.lock(false);
        timeline->ClearSelection();
    }
    (void)a;
    (void)first;
    (void)gapSection;
}

// Shift+Ctrl+Delete of a layer while another lane holds a layer that begins inside its span:
// the timeline closes up by what that lane has room for, one undo step, and no layer lands on
// another.
TEST_F(TimelineEditorTest, DeleteAndShiftTimelineLaysNoLayerOfAnotherLaneOverAnother)
{
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(0.0f, 40.0f, 0.0f));
    VLayer* gone = AddLayer(10.0f, 5.0f, 0);
    VLayer* before = AddLayer(0.0f, 8.0f, 1);
    VLayer* inside = AddLayer(12.0f, 4.0f, 1);
    VLayer* later = AddLayer(20.0f, 5.0f, 0);
    Frame();
    Frame();
    Click(ImVec2(X(11.0), LaneMiddle(0)));
    ASSERT_TRUE(gone->selected);
    const size_t history = undo.History().size();
    ImGui::GetIO().KeyShift = true;
    ImGui::GetIO().KeyCtrl = true;
    PressKey(kKeyDelete);
    ImGui::GetIO().KeyShift = false;
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_EQ(timeline->Layers.Size(), 3u);
    EXPECT_FLOAT_EQ(before->Start(), 0.0f);
    EXPECT_FLOAT_EQ(inside->Start(), 8.0f);
    EXPECT_FLOAT_EQ(later->Start(), 16.0f);
    EXPECT_EQ(undo.History().size(), history + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(inside->Start(), 12.0f);
    EXPECT_FLOAT_EQ(later->Start(), 20.0f);
}

// Delete acts on the selection of the moment it is pressed. Pressed while the pointer holds a
// rubber band, it must not wait for the band's release and delete what the band then selects.
TEST_F(TimelineEditorTest, DeletePressedDuringARubberBandDeletesNothingTheBandSelectsLater)
{
    VLayer* a = AddLayer(2.0f, 6.0f, 0);
    VLayer* b = AddLayer(4.0f, 6.0f, 2);
    Frame();
    const ImVec2 from(X(1.0), LaneTop(0) + 2.0f), to(X(11.0), LaneMiddle(2));
    Mouse(from, false);
    Frame();
    Mouse(from, true);
    Frame();
    Mouse(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2), true);
    Frame();
    PressKey(kKeyDelete);
    Mouse(to, true);
    Frame();
    Mouse(to, false);
    Frame();
    Frame();
    EXPECT_EQ(timeline->Layers.Size(), 2u);
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(b->selected);
    // Pressed now, with the band's selection standing, it deletes both.
    PressKey(kKeyDelete);
    EXPECT_EQ(timeline->Layers.Size(), 0u);
}

TEST_F(TimelineEditorTest, RemovingALaneThatHoldsALayerAsksFirst)
{
    AddLayer(2.0f, 4.0f, 1);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    // "lane_remove" is the fifth button of a row with the track names shown.
    const float nameWidth = 96.0f;
    const ImVec2 remove(l.headerOrigin.x + 4.0f * l.B + nameWidth + 0.5f * l.B, l.headerOrigin.y + 1.5f * l.B);
    Click(remove);
    Frame();
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(timeline->Lanes.Size(), 3u);
    // No: nothing goes and no lane stays marked.
    PressKey(UiKey_Escape);
    Frame();
    EXPECT_EQ(timeline->Lanes.Size(), 3u);
    for (TimelineLane* lane : timeline->Lanes.Items()) EXPECT_FALSE(lane->editorFlag);
    // Yes: the lane and its layer go in one step.
    Click(remove);
    Frame();
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_EQ(timeline->Lanes.Size(), 2u);
    EXPECT_EQ(timeline->Layers.Size(), 0u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Lanes.Size(), 3u);
    EXPECT_EQ(timeline->Layers.Size(), 1u);
    // An empty lane goes at once.
    Frame();
    const ImVec2 removeEmpty(remove.x, l.headerOrigin.y + 2.5f * l.B);
    Click(removeEmpty);
    EXPECT_EQ(timeline->Lanes.Size(), 2u);
}

// The question's Yes and No share its row evenly, as every other question's do: neither fills
// the row and leaves the other a sliver.
TEST_F(TimelineEditorTest, TheLaneRemovalQuestionSharesItsRowBetweenYesAndNo)
{
    AddLayer(2.0f, 4.0f, 1);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float nameWidth = 96.0f;
    Click(ImVec2(l.headerOrigin.x + 4.0f * l.B + nameWidth + 0.5f * l.B, l.headerOrigin.y + 1.5f * l.B));
    Frame();
    ASSERT_TRUE(PopupShown());
    ImGuiWindow* row = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && w->ParentWindow == GImGui->OpenPopupStack[0].Window &&
            std::string(w->Name).find("/active_dialog_") != std::string::npos)
            row = w;
    ASSERT_NE(row, nullptr);
    const ImGuiID yes = ImHashStr("Yes", 0, row->ID), no = ImHashStr("No", 0, row->ID);
    const float y = row->Pos.y + row->Size.y - 0.5f * ImGui::GetFrameHeight();
    const float left = row->Pos.x, right = row->Pos.x + row->Size.x;
    float yesWidth = 0.0f, noWidth = 0.0f;
    for (float x = left; x < right; x += 2.0f)
    {
        Mouse(ImVec2(x, y), false);
        Frame();
        if (GImGui->HoveredId == yes) yesWidth += 2.0f;
        if (GImGui->HoveredId == no) noWidth += 2.0f;
    }
    EXPECT_GT(yesWidth, 40.0f);
    EXPECT_GT(noWidth, 40.0f);
    EXPECT_NEAR(yesWidth, noWidth, 6.0f);
    // The row is as wide as the question's text.
    const float text = ImGui::CalcTextSize("This will also remove all content on this timeline track.\nContinue?").x;
    EXPECT_NEAR(row->Size.x, text, 2.0f);
}

// A removal question closed by a click elsewhere leaves no lane marked: removing an empty lane
// afterwards takes that lane alone, never the one the question was about, and "Delete empty
// tracks" leaves the lane that holds a layer.
TEST_F(TimelineEditorTest, ALaneQuestionClosedByAClickElsewhereLeavesNoLaneForALaterRemoval)
{
    VLayer* layer = AddLayer(2.0f, 4.0f, 1);
    TimelineLane* held = timeline->Lanes.Items()[1];
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float nameWidth = 96.0f;
    const float removeX = l.headerOrigin.x + 4.0f * l.B + nameWidth + 0.5f * l.B;
    Click(ImVec2(removeX, l.headerOrigin.y + 1.5f * l.B));
    Frame();
    ASSERT_TRUE(PopupShown());
    Click(ImVec2(X(30.0), LaneMiddle(2)));
    Frame();
    ASSERT_FALSE(PopupShown());
    ASSERT_EQ(timeline->Lanes.Size(), 3u);

    Click(ImVec2(removeX, l.headerOrigin.y + 0.5f * l.B));
    Frame();
    ASSERT_EQ(timeline->Lanes.Size(), 2u);
    EXPECT_EQ(timeline->Layers.Size(), 1u);
    const auto& lanes = timeline->Lanes.Items();
    EXPECT_NE(std::find(lanes.begin(), lanes.end(), held), lanes.end());
    ASSERT_EQ(timeline->Layers.Items()[0], layer);
}

TEST_F(TimelineEditorTest, ALaneMoveThatWouldTakeASelectedLayerOffTheLanesIsRefused)
{
    VLayer* top = AddLayer(2.0f, 6.0f, 0);
    VLayer* bottom = AddLayer(2.0f, 6.0f, 2);
    timeline->SelectElement(top);
    timeline->SelectElement(bottom);
    Frame();
    Drag(ImVec2(X(5.0), LaneMiddle(0)), ImVec2(X(5.0), LaneMiddle(1)));
    EXPECT_EQ(top->Lane(), 0);
    EXPECT_EQ(bottom->Lane(), 2);
}

// A refused lane move keeps the grabbed layer under the pointer's lane: taken back to the lane
// it started on, the pointer leaves the selection on the lanes it started on.
TEST_F(TimelineEditorTest, APointerBackFromARefusedLaneMoveLeavesTheLayersOnTheirLanes)
{
    VLayer* upper = AddLayer(2.0f, 6.0f, 0);
    VLayer* grabbed = AddLayer(2.0f, 6.0f, 1);
    timeline->SelectElement(upper);
    timeline->SelectElement(grabbed);
    Frame();
    const ImVec2 start(X(5.0), LaneMiddle(1));
    Mouse(start, false);
    Frame();
    Mouse(start, true);
    Frame();
    for (int lane : {0, 0, 1, 1})
    {
        Mouse(ImVec2(start.x, LaneMiddle(lane)), true);
        Frame();
        EXPECT_EQ(grabbed->Lane(), 1) << "pointer on lane " << lane;
        EXPECT_EQ(upper->Lane(), 0) << "pointer on lane " << lane;
    }
    Mouse(start, false);
    Frame();
    Frame();
    EXPECT_EQ(upper->Lane(), 0);
    EXPECT_EQ(grabbed->Lane(), 1);
}

// A locked layer, or one on a locked lane, that is selected with a dragged layer stays on its
// lane while the dragged one moves to another: the lock keeps it out of the move across lanes
// as it keeps it out of the move in time, and it does not hold the move back either.
struct LockedLaneMoveCase
{
    const char* what;
    int lockedLane;
    bool lockLayer;
};

class TimelineEditorLockedMoveTest : public TimelineEditorTest, public ::testing::WithParamInterface<LockedLaneMoveCase>
{
};

TEST_P(TimelineEditorLockedMoveTest, ALockedLayerSelectedWithADraggedOneKeepsItsLane)
{
    const LockedLaneMoveCase& c = GetParam();
    SCOPED_TRACE(c.what);
    VLayer* dragged = AddLayer(2.0f, 6.0f, 0);
    VLayer* locked = AddLayer(12.0f, 6.0f, c.lockedLane);
    if (c.lockLayer) locked->Locked.SetSilently(true);
    else timeline->Lanes.Items()[c.lockedLane]->Locked.SetSilently(true);
    timeline->SelectElement(dragged);
    timeline->SelectElement(locked);
    Frame();
    Drag(ImVec2(X(5.0), LaneMiddle(0)), ImVec2(X(5.0), LaneMiddle(1)));
    EXPECT_EQ(dragged->Lane(), 1);
    EXPECT_EQ(locked->Lane(), c.lockedLane);
    EXPECT_FLOAT_EQ(locked->Start(), 12.0f);
}

INSTANTIATE_TEST_SUITE_P(Locks, TimelineEditorLockedMoveTest,
                         ::testing::Values(LockedLaneMoveCase{"a locked layer on lane 1", 1, true},
                                           LockedLaneMoveCase{"a layer on the locked lane 2", 2, false}),
                         [](const ::testing::TestParamInfo<LockedLaneMoveCase>& info) {
                             return std::string(info.param.lockLayer ? "LockedLayer" : "LayerOnALockedLane");
                         });

// A selection dragged one lane down and on in time, with one of its layers taken onto a locked
// lane on the way: the layers after it in the timeline keep their own distance to the dragged
// one, and do not take the place in time of the layer that stopped following.
TEST_F(TimelineEditorTest, ASelectedLayerTakenOntoALockedLaneLeavesTheOthersTheirDistance)
{
    VLayer* dragged = AddLayer(2.0f, 6.0f, 0);
    VLayer* lowered = AddLayer(10.0f, 4.0f, 1);
    VLayer* last = AddLayer(20.0f, 4.0f, 0);
    timeline->Lanes.Items()[2]->Locked.SetSilently(true);
    for (VLayer* l : {dragged, lowered, last}) timeline->SelectElement(l);
    Frame();
    Drag(ImVec2(X(5.0), LaneMiddle(0)), ImVec2(X(8.0), LaneMiddle(1)), 12);
    EXPECT_NEAR(dragged->Start(), 5.0f, 0.05f);
    EXPECT_NEAR(last->Start() - dragged->Start(), 18.0f, 0.05f);
}

// A move across lanes that would take a selected layer onto a locked lane is refused for the
// whole selection while the pointer is there, as a move that would take one off the lanes is:
// every layer keeps its lane and follows the drag in time, and the drop leaves each at its own
// distance to the dragged one. Without the lock the whole selection goes one lane down.
struct LaneMoveLockCase
{
    const char* name;
    bool lock;
    int draggedLane, loweredLane, lastLane;
};

class TimelineEditorLaneMoveLockTest : public TimelineEditorTest, public ::testing::WithParamInterface<LaneMoveLockCase>
{
};

TEST_P(TimelineEditorLaneMoveLockTest, AMoveOntoALockedLaneIsRefusedAndTheSelectionMovesInTimeAsOne)
{
    const LaneMoveLockCase& c = GetParam();
    VLayer* dragged = AddLayer(2.0f, 6.0f, 0);
    VLayer* lowered = AddLayer(10.0f, 4.0f, 1);
    VLayer* last = AddLayer(20.0f, 4.0f, 0);
    timeline->Lanes.Items()[2]->Locked.SetSilently(c.lock);
    for (VLayer* l : {dragged, lowered, last}) timeline->SelectElement(l);
    Frame();
    Drag(ImVec2(X(5.0), LaneMiddle(0)), ImVec2(X(8.0), LaneMiddle(1)), 12);
    EXPECT_NEAR(dragged->Start(), 5.0f, 0.05f);
    EXPECT_NEAR(lowered->Start() - dragged->Start(), 8.0f, 0.05f);
    EXPECT_NEAR(last->Start() - dragged->Start(), 18.0f, 0.05f);
    EXPECT_EQ(dragged->Lane(), c.draggedLane);
    EXPECT_EQ(lowered->Lane(), c.loweredLane);
    EXPECT_EQ(last->Lane(), c.lastLane);
}

INSTANTIATE_TEST_SUITE_P(Lanes, TimelineEditorLaneMoveLockTest,
                         ::testing::Values(LaneMoveLockCase{"OntoALockedLane", true, 0, 1, 0},
                                           LaneMoveLockCase{"NoLaneLocked", false, 1, 2, 1}),
                         [](const ::testing::TestParamInfo<LaneMoveLockCase>& info) { return std::string(info.param.name); });

// A layer dragged onto another lane over a layer there: an unlocked one makes room on the
// lane the dragged one came from, a locked one does not move and the dragged one makes room
// instead, back on its own lane where it fits.
TEST_F(TimelineEditorTest, ALayerDraggedOverALockedLayerMakesRoomItselfAndTheLockedOneStays)
{
    struct Case
    {
        bool locked;
        float at;
        int draggedAfter, coveredAfter;
    };
    const Case cases[] = {{false, 0.0f, 1, 0}, {true, 10.0f, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.locked ? "locked" : "unlocked");
        VLayer* dragged = AddLayer(c.at + 2.0f, 6.0f, 0);
        VLayer* covered = AddLayer(c.at + 3.0f, 6.0f, 1);
        ASSERT_EQ(dragged->Lane(), 0);
        ASSERT_EQ(covered->Lane(), 1);
        covered->Locked.SetSilently(c.locked);
        timeline->SelectElement(dragged);
        Frame();
        Drag(ImVec2(X(c.at + 5.0f), LaneMiddle(0)), ImVec2(X(c.at + 5.0f), LaneMiddle(1)));
        EXPECT_EQ(dragged->Lane(), c.draggedAfter);
        EXPECT_EQ(covered->Lane(), c.coveredAfter);
        EXPECT_FLOAT_EQ(covered->Start(), c.at + 3.0f);
        EXPECT_FLOAT_EQ(dragged->Start(), c.at + 2.0f);
        timeline->ClearSelection();
        Frame();
    }
}

// A layer that a drag pushes off its lane, or a dragged layer that makes room for a locked
// one, passes over a locked lane to the next lane with room, or to a new lane: nothing lands
// on a locked lane. The lane the dragged layer came from is full in the covered range.
struct PushedPastLockedLaneCase
{
    const char* what;
    int lanes;
    bool coveredLocked;
    int draggedAfter, coveredAfter;
};

class TimelineEditorPushedPastLockedLaneTest : public TimelineEditorTest,
                                               public ::testing::WithParamInterface<PushedPastLockedLaneCase>
{
};

TEST_P(TimelineEditorPushedPastLockedLaneTest, NothingLandsOnALockedLane)
{
    const PushedPastLockedLaneCase& c = GetParam();
    while (static_cast<int>(timeline->Lanes.Size()) < c.lanes) timeline->AddLane();
    VLayer* dragged = AddLayer(1.0f, 8.0f, 0);
    VLayer* blocker = AddLayer(12.0f, 8.0f, 0);
    VLayer* covered = AddLayer(6.0f, 8.0f, 1);
    ASSERT_EQ(blocker->Lane(), 0);
    ASSERT_EQ(covered->Lane(), 1);
    covered->Locked.SetSilently(c.coveredLocked);
    timeline->Lanes.Items()[2]->Locked.SetSilently(true);
    timeline->SelectElement(dragged);
    Frame();
    // Six seconds later and one lane down: over the covered layer, and where the blocker
    // leaves no room on lane 0.
    Drag(ImVec2(X(4.0), LaneMiddle(0)), ImVec2(X(10.0), LaneMiddle(1)));
    EXPECT_NEAR(dragged->Start(), 7.0f, 1e-3f);
    EXPECT_EQ(dragged->Lane(), c.draggedAfter);
    EXPECT_EQ(covered->Lane(), c.coveredAfter);
    EXPECT_FLOAT_EQ(covered->Start(), 6.0f);
    EXPECT_EQ(blocker->Lane(), 0);
    EXPECT_EQ(timeline->Lanes.Size(), 4u);
    for (VLayer* layer : timeline->Layers.Items()) EXPECT_NE(layer->Lane(), 2) << layer->Name.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, TimelineEditorPushedPastLockedLaneTest,
    ::testing::Values(PushedPastLockedLaneCase{"PushedLayerToTheNextLane", 4, false, 1, 3},
                      PushedPastLockedLaneCase{"PushedLayerToANewLane", 3, false, 1, 3},
                      PushedPastLockedLaneCase{"DraggedLayerToTheNextLane", 4, true, 3, 1},
                      PushedPastLockedLaneCase{"DraggedLayerToANewLane", 3, true, 3, 1}),
    [](const ::testing::TestParamInfo<PushedPastLockedLaneCase>& info) { return std::string(info.param.what); });

TEST_F(TimelineEditorTest, ShiftEThreeTimesBringsALayerBackToEnabled)
{
    VLayer* layer = AddLayer(2.0f, 6.0f, 0);
    Frame();
    Click(ImVec2(X(5.0), LaneMiddle(0)));
    ASSERT_TRUE(layer->selected);
    ImGui::GetIO().KeyShift = true;
    PressKey('e');
    EXPECT_TRUE(layer->Muted.Value());
    EXPECT_FALSE(layer->Disabled());
    PressKey('e');
    EXPECT_FALSE(layer->Muted.Value());
    EXPECT_TRUE(layer->Disabled());
    PressKey('e');
    ImGui::GetIO().KeyShift = false;
    EXPECT_FALSE(layer->Muted.Value());
    EXPECT_FALSE(layer->Disabled());
    // Escape clears the selection.
    PressKey(UiKey_Escape);
    EXPECT_FALSE(layer->selected);
}

// The keys of the empty lanes area, each from the same start: two layers on lane 0 with a gap
// between them, the first selected, the playhead at 10 s and the pointer over empty space.
// The keys that extend or cut the selected layers pass over a locked one, which a click
// selects: the lock keeps it as its menu does.
TEST_F(TimelineEditorTest, TheExtendAndSplitKeysLeaveALockedLayerAsItIs)
{
    struct Case
    {
        const char* what;
        bool ctrl, alt;
        int key;
    } cases[] = {
        {"Alt+Right", false, true, UiKey_Right},
        {"Alt+Left", false, true, UiKey_Left},
        {"Ctrl+X", true, false, 'x'},
    };
    VLayer* before = AddLayer(0.0f, 2.0f, 0);
    VLayer* held = AddLayer(6.0f, 8.0f, 0);
    VLayer* after = AddLayer(20.0f, 5.0f, 0);
    ASSERT_TRUE(before && held && after);
    held->Locked.SetSilently(true);
    timeline->JumpTo(10.0f, false);
    Frame();
    Click(ImVec2(X(8.0), LaneMiddle(0)));
    ASSERT_TRUE(held->selected);
    Mouse(ImVec2(X(16.0), LaneMiddle(2)), false);
    Frame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = c.ctrl;
        io.KeyAlt = c.alt;
        PressKey(c.key);
        io.KeyCtrl = io.KeyAlt = false;
        Frame();
        EXPECT_EQ(timeline->Layers.Size(), 3u);
        EXPECT_FLOAT_EQ(held->Start(), 6.0f);
        EXPECT_FLOAT_EQ(held->Duration(), 8.0f);
    }
}

TEST_F(TimelineEditorTest, TheLanesKeysAddAtThePlayheadSelectSplitNudgeAndExtend)
{
    struct Case
    {
        const char* what;
        bool ctrl, alt, shift;
        int key;
        size_t markers, sections, layers;
        bool secondSelected;
        float firstStart, firstEnd;  // of the first layer (the left half after a split)
        double playhead;
        bool undoStep;
    } cases[] = {
        {"Alt+Shift+S: a section at the playhead", false, true, true, 's', 0, 1, 2, false, 2.0f, 12.0f, 10.0, true},
        {"Alt+Shift+M: a marker at the playhead", false, true, true, 'm', 1, 0, 2, false, 2.0f, 12.0f, 10.0, true},
        {"Ctrl+A: every layer", true, false, false, 'a', 0, 0, 2, true, 2.0f, 12.0f, 10.0, false},
        {"Ctrl+X: split at the playhead", true, false, false, 'x', 0, 0, 3, false, 2.0f, 10.0f, 10.0, true},
        {"Right: one frame on", false, false, false, UiKey_Right, 0, 0, 2, false, 2.0f, 12.0f, 10.04, false},
        {"Left: one frame back", false, false, false, UiKey_Left, 0, 0, 2, false, 2.0f, 12.0f, 9.96, false},
        {"Alt+Right: extended to the next layer", false, true, false, UiKey_Right, 0, 0, 2, false, 2.0f, 20.0f, 10.0, true},
    };
    Frame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        for (VMarker* m : std::vector<VMarker*>(timeline->Markers.Items())) timeline->RemoveMarker(m);
        for (VXSection* x : std::vector<VXSection*>(timeline->Sections.Items())) timeline->RemoveSection(x);
        VLayer* first = AddLayer(2.0f, 10.0f, 0);
        VLayer* second = AddLayer(20.0f, 5.0f, 0);
        ASSERT_TRUE(first && second);
        first->Position.SetSilently(glm::vec3(2.0f, 0.0f, 0.0f));
        second->Position.SetSilently(glm::vec3(20.0f, 0.0f, 0.0f));
        timeline->SelectElement(first);
        timeline->JumpTo(10.0f, false);
        Mouse(ImVec2(X(16.0), LaneMiddle(2)), false);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_DOUBLE_EQ(timeline->GetPlayhead(false), 10.0);
        undo.ClearHistory();

        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = c.ctrl;
        io.KeyAlt = c.alt;
        io.KeyShift = c.shift;
        PressKey(c.key);
        io.KeyCtrl = io.KeyAlt = io.KeyShift = false;
        Frame();

        EXPECT_EQ(timeline->Markers.Size(), c.markers);
        EXPECT_EQ(timeline->Sections.Size(), c.sections);
        EXPECT_EQ(timeline->Layers.Size(), c.layers);
        if (c.markers)
        {
            EXPECT_FLOAT_EQ(timeline->Markers.Items()[0]->Time(), 10.0f);
        }
        if (c.sections)
        {
            EXPECT_FLOAT_EQ(timeline->Sections.Items()[0]->Start(), 10.0f);
        }
        EXPECT_EQ(second->selected, c.secondSelected);
        EXPECT_FLOAT_EQ(first->Start(), c.firstStart);
        EXPECT_FLOAT_EQ(first->Start() + first->Duration(), c.firstEnd);
        EXPECT_NEAR(timeline->GetPlayhead(false), c.playhead, 1e-6);
        EXPECT_EQ(!undo.History().empty(), c.undoStep);
    }
}

// The arrow keys step the playhead a frame at a time without a line in the log for each step:
// an operator holding Right to walk through a cue would otherwise bury the log in jumps. Far
// into a long show at a high rate a frame is still one frame: 40 hours in, a 240th of a second
// is below what a float resolves there.
TEST_F(TimelineEditorTest, ArrowKeyNudgesMoveThePlayheadWithoutAJumpLineEach)
{
    struct Case
    {
        float fps;
        double from;
        double to;  // two frames on: Right, Right, Left, Right
    };
    const Case cases[] = {{25.0f, 10.0, 10.08}, {240.0f, 144000.0, 144000.0 + 2.0 / 240.0}};
    timeline->AutoDuration.SetSilently(false);
    timeline->Duration.SetSilently(48.0f * 3600.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fps);
        SetProjectTimecodeRate(c.fps);
        Frame();
        timeline->JumpTo(c.from, false);
        Mouse(ImVec2(X(16.0), LaneMiddle(2)), false);
        for (int i = 0; i < 3; ++i) Frame();
        vxtest::LogCapture log;
        for (int key : {UiKey_Right, UiKey_Right, UiKey_Left, UiKey_Right}) PressKey(key);
        Frame();
        EXPECT_NEAR(timeline->GetPlayhead(false), c.to, 1e-6);
        EXPECT_NEAR(timeline->GetPlayhead(true), c.to, 1e-6) << "on the frame grid";
        EXPECT_FALSE(log.Contains("jumped to")) << log.Text();
    }
}

// The first button of a lane's row: a click makes the lane tall or short again; dragged onto
// another row's first button it carries the lane there, with its name and layers, and the rows
// between move up one, as the operator sees it. One undo step puts the lanes back.
TEST_F(TimelineEditorTest, TheExpandButtonTogglesALanesHeightAndDraggedMovesTheLane)
{
    auto& lanes = timeline->Lanes.Items();
    ASSERT_EQ(lanes.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        lanes[static_cast<size_t>(i)]->Name.SetText("T" + std::to_string(i));
        AddLayer(2.0f, 5.0f, i)->Name.SetText("on " + std::to_string(i));
    }
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    auto expand = [&](int row) { return ImVec2(l.headerOrigin.x + 0.5f * l.B, l.headerOrigin.y + (row + 0.5f) * l.B); };

    Click(expand(1));
    EXPECT_TRUE(lanes[1]->Expanded.Value());
    ASSERT_TRUE(undo.Undo());
    EXPECT_FALSE(lanes[1]->Expanded.Value());
    Frame();

    // The top row shows lane 0; it is dragged onto the bottom row.
    EXPECT_LT(LaneTop(0), LaneTop(2));
    Drag(expand(0), expand(2));
    Frame();
    EXPECT_STREQ(lanes[0]->Name.Text(), "T1");
    EXPECT_STREQ(lanes[1]->Name.Text(), "T2");
    EXPECT_STREQ(lanes[2]->Name.Text(), "T0");
    EXPECT_EQ(SavedLaneAndStart("on 0"), (std::pair<int, float>{2, 2.0f}));
    EXPECT_EQ(SavedLaneAndStart("on 1"), (std::pair<int, float>{0, 2.0f}));
    EXPECT_EQ(SavedLaneAndStart("on 2"), (std::pair<int, float>{1, 2.0f}));
    for (TimelineLane* lane : lanes) EXPECT_FALSE(lane->Expanded.Value()) << lane->Name.Text();

    ASSERT_TRUE(undo.Undo());
    EXPECT_STREQ(lanes[0]->Name.Text(), "T0");
    EXPECT_STREQ(lanes[2]->Name.Text(), "T2");
    EXPECT_EQ(SavedLaneAndStart("on 0"), (std::pair<int, float>{0, 2.0f}));
    EXPECT_EQ(SavedLaneAndStart("on 2"), (std::pair<int, float>{2, 2.0f}));
}

TEST_F(TimelineEditorTest, ShiftClickOnAnEyeShowsOnlyThatLaneAndOneUndoRestoresAll)
{
    timeline->AddLane();
    timeline->Lanes.Items()[3]->Disabled.SetSilently(true);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    ImGui::GetIO().KeyShift = true;
    Click(ImVec2(l.headerOrigin.x + 1.5f * l.B, l.headerOrigin.y + 1.5f * l.B));
    ImGui::GetIO().KeyShift = false;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(timeline->Lanes.Items()[i]->Disabled.Value(), i != 1) << i;
    ASSERT_TRUE(undo.Undo());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(timeline->Lanes.Items()[i]->Disabled.Value(), i == 3) << i;
}

TEST_F(TimelineEditorTest, TheWheelZoomsAroundThePointer)
{
    Frame();
    const ImVec2 at(X(10.0), LaneMiddle(1));
    Mouse(at, false);
    Frame();
    ImGui::GetIO().MouseWheel = 1.0f;
    Frame();
    ImGui::GetIO().MouseWheel = 0.0f;
    EXPECT_FLOAT_EQ(timeline->View->zoom, 17.0f);
    Frame();
    // The time under the pointer stays under it.
    EXPECT_NEAR(X(10.0), at.x, 1.0f);
}

// The parts of a notch a touch pad reports add up to one level; several notches in one frame
// take as many levels; the time under the pointer stays under it.
TEST_F(TimelineEditorTest, TheWheelZoomsALevelANotch)
{
    timeline->View->zoom = 12.0f;
    timeline->View->pan = glm::vec2(0.0f);
    Frame();
    const ImVec2 at(X(0.0) + 400.0f, LaneMiddle(1));
    Mouse(at, false);
    Frame();
    int turn = 0;
    for (const timelinetest::WheelTurn& c : timelinetest::WheelTurnsFromLevel12())
    {
        const double under = (at.x - X(0.0)) / Pps();
        ImGui::GetIO().MouseWheel = c.wheel;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        EXPECT_FLOAT_EQ(timeline->View->zoom, c.zoom) << "turn " << turn;
        Frame();
        EXPECT_NEAR(X(under), at.x, 1.0f) << "turn " << turn << ": the time under the pointer stays";
        ++turn;
    }
}

// Fitting a show too long for level 1 (over four hours in a 1,024-pixel view) leaves the widest
// row, level 0: the editor draws it like any other, the wheel goes no wider and zooms back in.
TEST_F(TimelineEditorTest, TheWidestLevelAFitLeavesDrawsAndTheWheelZoomsBackIn)
{
    timeline->View->zoom = 0.0f;
    timeline->View->pan = glm::vec2(0.0f);
    Frame();
    const ImVec2 at(X(3600.0), LaneMiddle(1));
    Mouse(at, false);
    Frame();
    struct Step
    {
        float wheel;
        float zoom;
    };
    for (const Step& step : {Step{-1.0f, 0.0f}, Step{1.0f, 1.0f}})
    {
        ImGui::GetIO().MouseWheel = step.wheel;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        EXPECT_FLOAT_EQ(timeline->View->zoom, step.zoom) << step.wheel;
        Frame();
        EXPECT_NEAR(X(3600.0), at.x, 1.0f) << step.wheel;
    }
}

// The layers' video lengths come from the media nodes; here from a table.
TEST_F(TimelineEditorTest, AdjustingToVideoResizesShiftsOrRefuses)
{
    std::map<VLayer*, double> videos;
    VideoLengthsFrom(videos);
    VLayer* a = AddLayer(0.0f, 5.0f, 0);
    VLayer* b = AddLayer(10.0f, 5.0f, 0);
    VLayer* c = AddLayer(20.0f, 5.0f, 1);
    videos[a] = 8.0;
    timeline->SelectElement(a);
    // Room before the next layer: only the duration changes.
    EXPECT_EQ(tleditor::AdjustSelectedLayersToVideo(*timeline, 1), 1);
    EXPECT_FLOAT_EQ(a->Duration(), 8.0f);
    // Too close to the next layer: nothing changes on the lane.
    videos[a] = 12.0;
    {
        vxtest::LogCapture log;
        EXPECT_EQ(tleditor::AdjustSelectedLayersToVideo(*timeline, 1), -1);
        EXPECT_TRUE(log.Contains("Not enough space to adjust the duration"));
    }
    EXPECT_FLOAT_EQ(a->Duration(), 8.0f);
    // Shifting the track moves the next layer of the lane only.
    EXPECT_EQ(tleditor::AdjustSelectedLayersToVideo(*timeline, 2), 2);
    EXPECT_FLOAT_EQ(a->Duration(), 12.0f);
    EXPECT_FLOAT_EQ(b->Start(), 14.0f);
    EXPECT_FLOAT_EQ(c->Start(), 20.0f);
    // Shifting the timeline moves what starts after the layer's end on every lane.
    videos[a] = 14.0;
    EXPECT_EQ(tleditor::AdjustSelectedLayersToVideo(*timeline, 3), 3);
    EXPECT_FLOAT_EQ(a->Duration(), 14.0f);
    EXPECT_FLOAT_EQ(b->Start(), 16.0f);
    EXPECT_FLOAT_EQ(c->Start(), 22.0f);
    // A locked layer further on refuses the shift.
    b->Locked.Set(true);
    videos[a] = 15.0;
    EXPECT_EQ(tleditor::AdjustSelectedLayersToVideo(*timeline, 2), -2);
    EXPECT_FLOAT_EQ(a->Duration(), 14.0f);
    GetTimelineEditorHooks().videoLengthOf = nullptr;
}

// A refused adjustment is told to the operator in the notification box as well as the log: the
// menu closes and nothing on the lane changed, so without it the click seems to do nothing.
TEST_F(TimelineEditorTest, AdjustingToVideoTellsTheOperatorWhyItChangedNothing)
{
    std::map<VLayer*, double> videos;
    VideoLengthsFrom(videos);
    std::vector<std::pair<int, std::string>> notices;
    GetAppHooks().notifyOperator = [&](int level, const std::string& text) { notices.emplace_back(level, text); };
    VLayer* a = AddLayer(0.0f, 5.0f, 0);
    VLayer* b = AddLayer(10.0f, 5.0f, 0);
    videos[a] = 12.0;
    timeline->SelectElement(a);
    struct Case
    {
        int mode;
        bool lockNext;
        int result;
        const char* notice;  // null: none
    } cases[] = {
        {1, false, -1, "Not enough space"},
        {2, true, -2, "Cannot shift track"},
        {3, true, -3, "Cannot shift timeline"},
        {1, true, -1, "Not enough space"},  // a locked layer further on refuses the lane as well
        {2, false, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode * 10 + c.lockNext);
        notices.clear();
        b->Locked.SetSilently(c.lockNext);
        a->Size.SetSilently(glm::vec3(5.0f, a->Size.Value().y, a->Size.Value().z));
        b->Position.SetSilently(glm::vec3(10.0f, b->Position.Value().y, b->Position.Value().z));
        const int result = tleditor::AdjustSelectedLayersToVideo(*timeline, c.mode);
        if (c.notice == nullptr)
        {
            EXPECT_EQ(result, c.result);
            EXPECT_TRUE(notices.empty());
            continue;
        }
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, LogLevel_Warning);
        EXPECT_EQ(notices[0].second, std::string(c.notice));
        EXPECT_FLOAT_EQ(a->Duration(), 5.0f) << "nothing changed on the lane";
    }
    GetAppHooks().notifyOperator = nullptr;
    GetTimelineEditorHooks().videoLengthOf = nullptr;
}

// Shifting the timeline moves the later layers of every lane, so a locked layer on a lane that
// holds no adjusted layer refuses it as one on the adjusted lane does; a locked layer that the
// shift would not reach lets it go on.
TEST_F(TimelineEditorTest, ShiftingTheTimelineNeverMovesALockedLayerOfAnotherLane)
{
    std::map<VLayer*, double> videos;
    VideoLengthsFrom(videos);
    VLayer* a = AddLayer(0.0f, 5.0f, 0);
    VLayer* later = AddLayer(20.0f, 5.0f, 1);
    VLayer* earlier = AddLayer(1.0f, 2.0f, 1);
    videos[a] = 8.0;
    timeline->SelectElement(a);
    struct Case
    {
        VLayer* locked;
        int result;
        float duration, laterStart, earlierStart;
    } cases[] = {
        {later, -3, 5.0f, 20.0f, 1.0f},   // it would move: nothing changes
        {earlier, 3, 8.0f, 23.0f, 1.0f},  // it starts before the end: it stays, the rest moves
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        a->Size.SetSilently(glm::vec3(5.0f, a->Size.Value().y, a->Size.Value().z));
        later->Position.SetSilently(glm::vec3(20.0f, later->Position.Value().y, later->Position.Value().z));
        earlier->Position.SetSilently(glm::vec3(1.0f, earlier->Position.Value().y, earlier->Position.Value().z));
        later->Locked.SetSilently(c.locked == later);
        earlier->Locked.SetSilently(c.locked == earlier);
        vxtest::LogCapture log;
        EXPECT_EQ(tleditor::AdjustSelectedLayersToVideo(*timeline, 3), c.result);
        EXPECT_FLOAT_EQ(a->Duration(), c.duration);
        EXPECT_FLOAT_EQ(later->Start(), c.laterStart);
        EXPECT_FLOAT_EQ(earlier->Start(), c.earlierStart);
        EXPECT_EQ(log.Contains("Cannot shift timeline. One or more layers to the right are locked."), c.result < 0);
    }
    GetTimelineEditorHooks().videoLengthOf = nullptr;
}

// A layer on a locked lane is as locked as a locked layer: adjusting to video refuses to resize
// or shift it, on its own lane and across the timeline.
TEST_F(TimelineEditorTest, AdjustingToVideoLeavesTheLayersOfALockedLaneAlone)
{
    std::map<VLayer*, double> videos;
    VideoLengthsFrom(videos);
    VLayer* a = AddLayer(0.0f, 5.0f, 0);
    VLayer* lockedLater = AddLayer(20.0f, 5.0f, 1);
    videos[a] = 8.0;
    struct Case
    {
        int lane, mode, result;
    } cases[] = {{0, 2, -2}, {1, 3, -3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        timeline->Lanes.Items()[static_cast<size_t>(c.lane)]->Locked.SetSilently(true);
        timeline->SelectElement(a);
        vxtest::LogCapture log;
        EXPECT_EQ(tleditor::AdjustSelectedLayersToVideo(*timeline, c.mode), c.result);
        EXPECT_FLOAT_EQ(a->Duration(), 5.0f);
        EXPECT_FLOAT_EQ(lockedLater->Start(), 20.0f);
        timeline->Lanes.Items()[static_cast<size_t>(c.lane)]->Locked.SetSilently(false);
    }
    GetTimelineEditorHooks().videoLengthOf = nullptr;
}

// The layer menu's edits act on every selected layer, each as one undo step that Ctrl+Z takes
// back whole; reached as the operator does, by a right click on a selected layer.
TEST_F(TimelineEditorTest, TheLayerMenusEditsActOnEverySelectedLayerInOneUndoStep)
{
    struct Case
    {
        const char* entry;
        std::function<bool(VLayer& a, VLayer& b)> done;  // the edit is there
        const char* logged;                               // a log line it writes, or null
    } cases[] = {
        {"Disable", [](VLayer& a, VLayer& b) { return a.Disabled() && b.Disabled(); }, nullptr},
        {"Lock", [](VLayer& a, VLayer& b) { return a.Locked.Value() && b.Locked.Value(); }, nullptr},
        {"Unmap from DMX",
         [](VLayer& a, VLayer& b) { return a.dmxUniverse == -1 && a.dmxChannel == -1 && b.dmxUniverse == -1; },
         "\"First\" unmapped from DMX"},
        {"Extend right", [](VLayer& a, VLayer&) { return a.Start() == 2.0f && a.Duration() == 8.0f; }, nullptr},
        {"Add marker",
         [this](VLayer&, VLayer&) {
             std::vector<double> at;
             for (VMarker* m : timeline->Markers.Items()) at.push_back(m->Position.Value().x);
             std::sort(at.begin(), at.end());
             return at == std::vector<double>{2.0, 10.0};
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        while (!timeline->Markers.Empty()) timeline->RemoveMarker(timeline->Markers.Items().front());
        VLayer* a = AddLayer(2.0f, 4.0f, 0);
        VLayer* b = AddLayer(10.0f, 4.0f, 1);
        AddLayer(10.0f, 10.0f, 0);  // a's neighbour, not selected
        a->Name.SetText("First");
        a->SetDmxAddress(1, 10);
        Frame();
        Click(ImVec2(X(3.0), LaneMiddle(0)));
        ImGui::GetIO().KeyCtrl = true;
        Click(ImVec2(X(11.0), LaneMiddle(1)));
        ImGui::GetIO().KeyCtrl = false;
        ASSERT_TRUE(a->selected && b->selected);
        Click(ImVec2(X(3.0), LaneMiddle(0)), 1);
        Frame();
        ASSERT_TRUE(PopupShown());
        ImVec2 entry;
        ASSERT_TRUE(FindMenuEntry(c.entry, entry));
        vxtest::LogCapture log;
        undo.ClearHistory();
        const size_t before = undo.History().size();
        Click(entry);
        Frame();
        EXPECT_TRUE(c.done(*a, *b));
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        EXPECT_EQ(undo.History().size(), before + 1);
        ASSERT_TRUE(undo.Undo());
        EXPECT_FALSE(c.done(*a, *b)) << "one undo takes it back";
    }
}

// "Delete layer connections" in a layer's menu is offered when the layer is an end of a
// connection and removes every connection of it in one undo step ("Removing layer
// connections"); a layer without connections is not offered it.
TEST_F(TimelineEditorTest, TheLayerMenuDeletesTheLayersConnectionsInOneUndoStep)
{
    LayerConnectionList connections(GlobalObject(), 7, &RecordPropertyChange);
    SetLayerConnectionList(&connections);
    GlobalObject()->AddProperty(&connections);
    VLayer* source = AddLayer(2.0f, 4.0f, 0);
    VLayer* target = AddLayer(10.0f, 4.0f, 1);
    AddLayer(20.0f, 4.0f, 2);  // a layer of no connection
    auto addFloat = [](VLayer* layer) {
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        auto* v = dynamic_cast<VFloatVariable*>(custom->CreateVariable(VariableType_Float));
        custom->Vars.items.push_back(v);
        return v;
    };
    VFloatVariable* level = addFloat(source);
    addFloat(target);
    ASSERT_EQ(ConnectVariableToLayer(level, target->variables), 1);
    ASSERT_EQ(connections.Items().size(), 1u);
    Frame();

    ImVec2 entry;
    Click(ImVec2(X(21.0), LaneMiddle(2)));
    Click(ImVec2(X(21.0), LaneMiddle(2)), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    EXPECT_FALSE(FindMenuEntry("Delete layer connections", entry)) << "offered on a layer of no connection";
    CloseMenus();

    Click(ImVec2(X(11.0), LaneMiddle(1)));
    Click(ImVec2(X(11.0), LaneMiddle(1)), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ASSERT_TRUE(FindMenuEntry("Delete layer connections", entry));
    undo.ClearHistory();
    Click(entry);
    Frame();
    EXPECT_TRUE(connections.Items().empty());
    ASSERT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(undo.History().back().label, "Removing layer connections");
    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(connections.Items().size(), 1u);
    EXPECT_EQ(connections.Items()[0]->srcVariable.Value(), level);

    auto& held = GlobalObject()->Properties;
    held.erase(std::remove(held.begin(), held.end(), &connections), held.end());
    SetLayerConnectionList(nullptr);
    for (VXLayerConnection* c : connections.Items()) RemoveObject(c);
}

// A locked layer, or a layer on a locked lane, is selected by a click (alone) and stays where it
// is when dragged; a locked layer's menu offers no edit of its place, only "Unlock".
TEST_F(TimelineEditorTest, ALockedLayerIsSelectedByAClickButNeitherMovedNorEditedFromItsMenu)
{
    for (const bool laneLocked : {false, true})
    {
        SCOPED_TRACE(laneLocked ? "locked lane" : "locked layer");
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        for (TimelineLane* lane : timeline->Lanes.Items()) lane->Locked.SetSilently(false);
        VLayer* held = AddLayer(2.0f, 6.0f, 0);
        VLayer* other = AddLayer(12.0f, 4.0f, 1);
        if (laneLocked) timeline->Lanes.Items()[0]->Locked.SetSilently(true);
        else held->Locked.SetSilently(true);
        Frame();
        Click(ImVec2(X(13.0), LaneMiddle(1)));
        ASSERT_TRUE(other->selected);
        Click(ImVec2(X(4.0), LaneMiddle(0)));
        EXPECT_TRUE(held->selected);
        EXPECT_FALSE(other->selected) << "the click selects the locked layer alone";
        Drag(ImVec2(X(4.0), LaneMiddle(0)), ImVec2(X(9.0), LaneMiddle(1)));
        EXPECT_EQ(held->Start(), 2.0f);
        EXPECT_EQ(held->Lane(), 0);
        EXPECT_EQ(held->Duration(), 6.0f);
        Click(ImVec2(X(4.0), LaneMiddle(0)), 1);
        Frame();
        ASSERT_TRUE(PopupShown());
        ImVec2 entry;
        if (!laneLocked)
        {
            // The lane's own lock is the lane header's; the menu follows the layer's.
            EXPECT_TRUE(FindMenuEntry("Unlock", entry));
            EXPECT_FALSE(FindMenuEntry("Extend right", entry));
            EXPECT_FALSE(FindMenuEntry("Split at playhead", entry));
        }
        CloseMenus();
    }
}

// Keys over the lanes that must leave the show as it is: Ctrl+V with nothing of the editor's on
// the clipboard makes no undo step, and Escape only drops the selection.
TEST_F(TimelineEditorTest, CtrlVWithNothingToPasteLeavesNoUndoStepAndEscapeDropsTheSelection)
{
    VLayer* layer = AddLayer(2.0f, 4.0f, 0);
    Frame();
    for (const char* clipboard : {"", "not json", R"({"Source":"CurveEditor","Data":[]})"})
    {
        SCOPED_TRACE(clipboard);
        SetClipboardText(clipboard);
        Mouse(ImVec2(X(20.0), LaneMiddle(1)), false);
        Frame();
        undo.ClearHistory();
        ImGui::GetIO().KeyCtrl = true;
        PressKey('v');
        ImGui::GetIO().KeyCtrl = false;
        EXPECT_TRUE(undo.History().empty());
        EXPECT_EQ(timeline->Layers.Size(), 1u);
    }
    Click(ImVec2(X(3.0), LaneMiddle(0)));
    ASSERT_TRUE(layer->selected);
    Mouse(ImVec2(X(20.0), LaneMiddle(1)), false);
    Frame();
    PressKey(UiKey_Escape);
    EXPECT_FALSE(layer->selected);
    EXPECT_EQ(layer->Start(), 2.0f);
    EXPECT_EQ(timeline->Layers.Size(), 1u);
}

TEST_F(TimelineEditorTest, RightClicksOpenTheMenusOfLayersMarkersSectionsAndTheTimeBar)
{
    VLayer* layer = AddLayer(2.0f, 6.0f, 1);
    timeline->AddMarkerAt(12.0);
    VXSection* section = timeline->Sections.Items().front();
    section->Position.SetSilently(glm::vec3(15.0f, 10.0f, 0.0f));
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    Click(ImVec2(X(5.0), LaneMiddle(1)), 1);
    Frame();
    EXPECT_TRUE(PopupShown()) << "layer menu";
    EXPECT_TRUE(layer->selected);
    CloseMenus();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    Click(ImVec2(X(12.0) + 6.0f, l.lanesOrigin.y + l.L * 0.5f), 1);
    Frame();
    EXPECT_TRUE(PopupShown()) << "marker menu";
    CloseMenus();
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    Click(ImVec2(X(20.0), stripY), 1);
    Frame();
    EXPECT_TRUE(PopupShown()) << "section menu";
    EXPECT_TRUE(section->selected);
    CloseMenus();
    Click(ImVec2(X(8.0), stripY), 1);
    Frame();
    EXPECT_TRUE(PopupShown()) << "time bar menu";
    CloseMenus();
}

// "Delete" in a marker's menu deletes that marker, selected or not, together with the selected
// markers; the selected layer stays. One undo step brings them back.
TEST_F(TimelineEditorTest, DeleteInAMarkersMenuDeletesThatMarkerAndOnlyMarkers)
{
    VLayer* layer = AddLayer(2.0f, 6.0f, 1);
    VMarker* clicked = timeline->AddMarkerAt(12.0);
    VMarker* selected = timeline->AddMarkerAt(20.0);
    VMarker* bystander = timeline->AddMarkerAt(26.0);
    clicked->Name.SetText("Clicked");
    selected->Name.SetText("Selected");
    bystander->Name.SetText("Bystander");
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float labelY = l.lanesOrigin.y + l.L * 0.5f;
    Click(ImVec2(X(20.0) + 6.0f, labelY));
    ImGui::GetIO().KeyCtrl = true;
    Click(ImVec2(X(5.0), LaneMiddle(1)));
    ImGui::GetIO().KeyCtrl = false;
    ASSERT_TRUE(selected->selected);
    ASSERT_TRUE(layer->selected);
    ASSERT_FALSE(clicked->selected);

    Click(ImVec2(X(12.0) + 6.0f, labelY), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 entry;
    ASSERT_TRUE(FindMenuEntry("Delete", entry));
    const size_t before = undo.History().size();
    Click(entry);
    Frame();
    std::vector<std::string> names;
    for (VMarker* m : timeline->Markers.Items()) names.push_back(m->Name.Text());
    EXPECT_EQ(names, std::vector<std::string>{"Bystander"});
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(undo.History().size(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Markers.Size(), 3u);
}

TEST_F(TimelineEditorTest, ARightClickOnAnEmptyLaneOpensTheContextMenuButNotOnALockedOne)
{
    Frame();
    Click(ImVec2(X(20.0), LaneMiddle(2)), 1);
    Frame();
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(static_cast<int>(GetTimelineEditorPointer().lane), 2);
    EXPECT_NEAR(GetTimelineEditorPointer().time, 20.0f, 0.05f);
    CloseMenus();
    timeline->Lanes.Items()[1]->Locked.SetSilently(true);
    Click(ImVec2(X(20.0), LaneMiddle(1)), 1);
    Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
}

TEST_F(TimelineEditorTest, CtrlCThenCtrlVTwiceGivesTwoCopiesInOneStepEach)
{
    VLayer* layer = AddLayer(2.0f, 4.0f, 0);
    Frame();
    Click(ImVec2(X(3.0), LaneMiddle(0)));
    ASSERT_TRUE(layer->selected);
    ImGui::GetIO().KeyCtrl = true;
    PressKey('c');
    ImGui::GetIO().KeyCtrl = false;
    const size_t before = undo.History().size();
    for (int i = 0; i < 2; ++i)
    {
        Mouse(ImVec2(X(20.0 + 6.0 * i), LaneMiddle(1)), false);
        Frame();
        ImGui::GetIO().KeyCtrl = true;
        PressKey('v');
        ImGui::GetIO().KeyCtrl = false;
    }
    ASSERT_EQ(timeline->Layers.Size(), 3u);
    EXPECT_EQ(undo.History().size(), before + 2);
    EXPECT_EQ(undo.History().back().label, "Pasting movables from clipboard");
    std::vector<uint32_t> ids;
    for (VLayer* l : timeline->Layers.Items()) ids.push_back(l->VXId());
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Layers.Size(), 2u);
}

// A stage object dragged in from elsewhere; the hooks answer its stage-object type.
struct DraggedStageObject : VDragDropItem
{
    DraggedStageObject(std::string label, int type) : VDragDropItem(3), label(std::move(label)), type(type) {}
    std::string GetDragLabel() override { return label; }
    std::string label;
    int type;
};

TEST_F(TimelineEditorTest, CtrlFAsksTheFirstSelectedLayersNodeWindowOrElseTheTimelineForTheKeyboard)
{
    VLayer* first = AddLayer(2.0f, 4.0f, 0);
    VLayer* second = AddLayer(10.0f, 4.0f, 1);
    Frame();
    Click(ImVec2(X(3.0), LaneMiddle(0)));
    ASSERT_TRUE(first->selected);
    Mouse(ImVec2(X(25.0), LaneMiddle(3)), false);
    Frame();
    ImGui::GetIO().KeyCtrl = true;
    PressKey('f');
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_TRUE(first->ContentFocusRequest);
    EXPECT_FALSE(second->ContentFocusRequest);
    EXPECT_FALSE(timeline->ElementSearchFocusRequest);
    // The node window takes the focus when it is drawn next, and the request is spent.
    first->open = true;
    ImGui::NewFrame();
    first->Draw();
    ImGui::Render();
    EXPECT_FALSE(first->ContentFocusRequest);
    CurrentWindow = nullptr;

    // With nothing selected the timeline's own panel is asked.
    first->ContentFocusRequest = false;
    Click(ImVec2(X(25.0), LaneMiddle(3)));
    ASSERT_FALSE(first->selected);
    ImGui::GetIO().KeyCtrl = true;
    PressKey('f');
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_FALSE(first->ContentFocusRequest);
    EXPECT_TRUE(timeline->ElementSearchFocusRequest);
}

// An asset as a pin or a variable holds it.
struct HeldAsset : VXObject, VDragDropItem
{
    explicit HeldAsset(uint32_t id) : VXObject(id, VXType_Asset), VDragDropItem(1) {}
    std::string GetDragLabel() override { return "clip"; }
    void WriteJson(JsonWriter&) override {}
};

// A node with an asset input and a VX Object input, each referring to an object of its own.
class HoldingNode : public VLayerNode
{
public:
    explicit HoldingNode(uint32_t id) : VLayerNode(id, VXType_LayerElement, 5, glm::vec2(0.0f))
    {
        asset = new VAssetInput("Clip", this, 0);
        object = new VXObjectInput("Show", this, 1);
        inputs = {asset, object};
    }
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    VAssetInput* asset;
    VXObjectInput* object;
};

// Alt+click on a layer offers what its nodes' pins hold (each item once; timelines and the
// like stay out) as one drag from the editor, clears the selection and leaves the layer where
// it is; a layer whose pins hold nothing offers no drag.
TEST_F(TimelineEditorTest, AltClickOnALayerDragsTheItemsItsNodesHold)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 0);
    VLayer* other = AddLayer(16.0f, 6.0f, 1);
    HeldAsset* clip = CreateObject<HeldAsset>(AllocateObjectId(nullptr));
    auto* holding = CreateObject<HoldingNode>(AllocateObjectId(nullptr));
    holding->asset->reference.SetSilently(clip);
    holding->object->reference.SetSilently(timeline);
    ASSERT_TRUE(layer->AddNode(holding));
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    auto* video = dynamic_cast<VAssetVariable*>(custom->CreateVariable(VariableType_Asset));
    ASSERT_NE(video, nullptr);
    custom->Vars.items.push_back(video);
    video->Pin()->reference.SetSilently(clip);
    auto* getter = CreateObject<VReferenceNode>(AllocateObjectId(nullptr), glm::vec2(0.0f, 200.0f), video, true);
    ASSERT_TRUE(layer->AddNode(getter));
    ASSERT_EQ(tleditor::CollectLayerDragItems(*layer),
              (std::vector<VDragDropItem*>{clip, static_cast<VDragDropItem*>(video)}));

    Frame();
    Click(ImVec2(X(18.0), LaneMiddle(1)));
    ASSERT_TRUE(other->selected);
    const ImVec2 at(X(6.0), LaneMiddle(0));
    Mouse(at, false);
    Frame();
    ImGui::GetIO().KeyAlt = true;
    Mouse(at, true);
    Frame();
    auto* payload = dynamic_cast<VDragDropItemCollection*>(DragDropState().payload);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->items, (std::vector<VDragDropItem*>{clip, static_cast<VDragDropItem*>(video)}));
    EXPECT_EQ(DragDropState().sourceWindow, 19);
    EXPECT_FALSE(other->selected);
    EXPECT_FALSE(layer->selected);
    // Carried away from the layer, which stays where it was.
    Mouse(ImVec2(at.x + 300.0f, at.y + 60.0f), true);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(layer->Start(), 2.0f);
    EXPECT_EQ(layer->Lane(), 0);
    Mouse(ImVec2(at.x + 300.0f, at.y + 60.0f), false);
    Frame();
    ImGui::GetIO().KeyAlt = false;
    ClearDragPayload();

    // The other layer's pins hold nothing: no drag, its selection stays.
    Click(ImVec2(X(18.0), LaneMiddle(1)));
    ASSERT_TRUE(other->selected);
    ImGui::GetIO().KeyAlt = true;
    Click(ImVec2(X(18.0), LaneMiddle(1)));
    ImGui::GetIO().KeyAlt = false;
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_TRUE(other->selected);
}

// A variable dropped on a layer connects it to the layer's user variables of its type, in one
// undo step, with the log line; the layer under the pointer becomes the one selected target.
TEST_F(TimelineEditorTest, AVariableDroppedOnALayerMakesLayerConnectionsIntoIt)
{
    LayerConnectionList connections(GlobalObject(), 7, &RecordPropertyChange);
    SetLayerConnectionList(&connections);
    VLayer* source = AddLayer(2.0f, 10.0f, 0);
    VLayer* target = AddLayer(16.0f, 10.0f, 1);
    VLayer* elsewhere = AddLayer(16.0f, 10.0f, 2);
    target->Name.SetText("Target");
    auto addFloat = [](VLayer* layer, const char* name) {
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        auto* v = dynamic_cast<VFloatVariable*>(custom->CreateVariable(VariableType_Float));
        v->Name.SetText(name);
        custom->Vars.items.push_back(v);
        return v;
    };
    VFloatVariable* level = addFloat(source, "Level");
    VFloatVariable* first = addFloat(target, "a");
    VFloatVariable* second = addFloat(target, "b");
    elsewhere->selected = true;
    Frame();
    const size_t before = undo.History().size();
    vxtest::LogCapture log;

    const ImVec2 at(X(20.0), LaneMiddle(1));
    DropFromOutside(level, -1, at);

    ASSERT_EQ(connections.Items().size(), 2u);
    EXPECT_EQ(connections.Items()[0]->srcVariable.Value(), level);
    EXPECT_EQ(connections.Items()[0]->dstVariable.Value(), first);
    EXPECT_EQ(connections.Items()[1]->dstVariable.Value(), second);
    EXPECT_TRUE(log.Contains("2 layer connections created between \"Target\" and \"Level\""));
    EXPECT_TRUE(target->selected);
    EXPECT_FALSE(elsewhere->selected);
    ASSERT_EQ(undo.History().size(), before + 1);
    // The global object holds the list, so that the step is undone like any list edit.
    GlobalObject()->AddProperty(&connections);
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(connections.Items().empty());
    auto& held = GlobalObject()->Properties;
    held.erase(std::remove(held.begin(), held.end(), &connections), held.end());
    SetLayerConnectionList(nullptr);
    for (VXLayerConnection* c : connections.Items()) RemoveObject(c);
    connections.Items().clear();
}

// A screen (a mapping target) dropped on an empty spot offers "Mapping label"; Enter makes the
// layer in one step, on the lane and at the time of the drop.
// An asset dragged in from elsewhere; the hooks answer its kind and format.
struct DraggedAsset : VDragDropItem
{
    DraggedAsset(int kind, int format) : VDragDropItem(1), kind(kind), format(format) {}
    std::string GetDragLabel() override { return "Picture"; }
    int kind, format;
};

// A picture of format 4 dropped on a lane is offered the image templates and the video ones;
// any other picture only the video ones.
TEST_F(TimelineEditorTest, AStillPictureDroppedOnALaneIsOfferedImageAndVideoTemplates)
{
    for (const char* name : {"Video player", "Image slide", "Audio player"})
    {
        auto info = std::make_unique<LayerTemplateInfo>();
        info->name = name;
        info->path = std::string("/nonexistent/") + name + ".lay";
        GetLayerTemplates().push_back(std::move(info));
    }
    TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    hooks.assetKindOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->kind; };
    hooks.assetFormatOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->format; };
    hooks.assetLengthOf = [](VDragDropItem*) { return 10.0; };
    struct Row
    {
        int format;
        std::vector<std::string> offered;
    };
    const Row rows[] = {{4, {"/nonexistent/Image slide.lay", "/nonexistent/Video player.lay"}},
                        {3, {"/nonexistent/Video player.lay"}},
                        {0, {"/nonexistent/Video player.lay"}}};
    Frame();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        DraggedAsset picture(2, row.format);
        const ImVec2 at(X(8.0), LaneMiddle(1));
        DropFromOutside(&picture, 23, at);
        EXPECT_EQ(tleditor::State().templateChoice.candidates, row.offered);
        Frame();
        EXPECT_TRUE(PopupShown());
        CloseMenus();
        EXPECT_EQ(timeline->Layers.Size(), 0u);
    }
    hooks.assetKindOf = nullptr;
    hooks.assetFormatOf = nullptr;
    hooks.assetLengthOf = nullptr;
    GetLayerTemplates().clear();
}


// A drop with Shift ripples the lane to make room for the layer the chosen template makes. When
// the template cannot be read by then (its file went), no layer is made but the ripple has
// moved the layers after the drop: that move is one undo step (and goes to the peers like any
// edit), so that undoing puts the layers back.
TEST_F(TimelineEditorTest, ARippleForATemplateThatCannotBeReadIsOneUndoStep)
{
    auto info = std::make_unique<LayerTemplateInfo>();
    info->name = "Video player";
    info->path = "/nonexistent/Video player.lay";
    GetLayerTemplates().push_back(std::move(info));
    TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    hooks.assetKindOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->kind; };
    hooks.assetFormatOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->format; };
    hooks.assetLengthOf = [](VDragDropItem*) { return 10.0; };
    VLayer* after = AddLayer(10.0f, 5.0f, 1);
    Frame();
    undo.ClearHistory();
    DraggedAsset clip(2, 0);
    ImGui::GetIO().KeyShift = true;
    DropFromOutside(&clip, 23, ImVec2(X(8.0), LaneMiddle(1)));
    ImGui::GetIO().KeyShift = false;
    Frame();
    ASSERT_TRUE(PopupShown());
    PressKey(UiKey_Enter);
    EXPECT_EQ(timeline->Layers.Size(), 1u) << "the template made no layer";
    EXPECT_FLOAT_EQ(after->Start(), 18.0f) << "the ripple made room for 10 s from 8 s";
    ASSERT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(after->Start(), 10.0f);
    hooks.assetKindOf = nullptr;
    hooks.assetFormatOf = nullptr;
    hooks.assetLengthOf = nullptr;
    GetLayerTemplates().clear();
}
// Templates whose file names hold a "##" are offered by their whole names.
TEST_F(TimelineEditorTest, TemplateNamesHoldingLabelMarkupAreOfferedWhole)
{
    for (const char* name : {"Video##a", "Video##b"})
    {
        auto info = std::make_unique<LayerTemplateInfo>();
        info->name = name;
        info->path = std::string("/nonexistent/") + name + ".lay";
        GetLayerTemplates().push_back(std::move(info));
    }
    TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    hooks.assetKindOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->kind; };
    hooks.assetFormatOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->format; };
    hooks.assetLengthOf = [](VDragDropItem*) { return 10.0; };
    Frame();
    DraggedAsset picture(2, 3);
    DropFromOutside(&picture, 23, ImVec2(X(8.0), LaneMiddle(1)));
    ASSERT_EQ(tleditor::State().templateChoice.candidates.size(), 2u);
    Frame();
    Frame();
    ASSERT_TRUE(PopupShown());
    const std::string listed = LettersDrawnInWindow(GImGui->OpenPopupStack[0].Window);
    EXPECT_NE(listed.find("Video##a"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Video##b"), std::string::npos) << listed;
    CloseMenus();
    EXPECT_EQ(timeline->Layers.Size(), 0u);
    hooks.assetKindOf = nullptr;
    hooks.assetFormatOf = nullptr;
    hooks.assetLengthOf = nullptr;
    GetLayerTemplates().clear();
}

// The lanes take the assets a layer plays (video, audio, Notch, TouchDesigner) and refuse the
// others: a 3D model, script, Unreal project or point cloud dropped on a lane makes no layer.
TEST_F(TimelineEditorTest, OnlyAssetsALayerPlaysAreTakenByTheLanes)
{
    TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    hooks.assetKindOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->kind; };
    hooks.assetFormatOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->format; };
    hooks.assetLengthOf = [](VDragDropItem*) { return 10.0; };
    Frame();
    for (const int kind : {4, 16, 64, 128})
    {
        SCOPED_TRACE(kind);
        DraggedAsset refused(kind, 0);
        DropFromOutside(&refused, 23, ImVec2(X(8.0), LaneMiddle(1)));
        ClearDragPayload();
        Frame();
        EXPECT_EQ(timeline->Layers.Size(), 0u);
    }
    for (const int kind : {2, 8, 32, 1024})
    {
        SCOPED_TRACE(kind);
        DraggedAsset taken(kind, 0);
        DropFromOutside(&taken, 23, ImVec2(X(8.0), LaneMiddle(1)));
        ClearDragPayload();
        Frame();
        EXPECT_EQ(timeline->Layers.Size(), 1u);
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        Frame();
    }
    hooks.assetKindOf = nullptr;
    hooks.assetFormatOf = nullptr;
    hooks.assetLengthOf = nullptr;
}

// The asset or screen a drop asks about going while its question is open (an undo, a project
// reset, a peer's record) closes the question: no layer is made of the freed item, and "Assign
// to all layers" never reaches it.
TEST_F(TimelineEditorTest, ADroppedItemThatGoesWhileItsTemplateQuestionIsOpenClosesTheQuestion)
{
    auto info = std::make_unique<LayerTemplateInfo>();
    info->name = "Image slide";
    info->path = "/nonexistent/Image slide.lay";
    GetLayerTemplates().push_back(std::move(info));
    TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    hooks.assetKindOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->kind; };
    hooks.assetFormatOf = [](VDragDropItem* item) { return static_cast<DraggedAsset*>(item)->format; };
    hooks.assetLengthOf = [](VDragDropItem*) { return 10.0; };
    hooks.actorTypeOf = [](VDragDropItem* item) { return static_cast<DraggedStageObject*>(item)->type; };
    Frame();
    for (const bool asset : {true, false})
    {
        SCOPED_TRACE(asset ? "asset" : "screen");
        std::unique_ptr<VDragDropItem> item;
        if (asset) item = std::make_unique<DraggedAsset>(2, 4);
        else item = std::make_unique<DraggedStageObject>("Screen", 1);
        const ImVec2 at(X(8.0), LaneMiddle(1));
        DropFromOutside(item.get(), 23, at);
        Frame();
        ASSERT_TRUE(PopupShown());
        item.reset();
        Frame();
        EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
        EXPECT_EQ(tleditor::State().templateChoice.asset, nullptr);
        EXPECT_EQ(tleditor::State().templateChoice.mapping, nullptr);
        // Enter on what was the question makes nothing.
        PressKey(UiKey_Enter);
        Frame();
        EXPECT_EQ(timeline->Layers.Size(), 0u);
        CloseMenus();
    }
    hooks.assetKindOf = nullptr;
    hooks.assetFormatOf = nullptr;
    hooks.assetLengthOf = nullptr;
    hooks.actorTypeOf = nullptr;
    GetLayerTemplates().clear();
}

TEST_F(TimelineEditorTest, AMappingDroppedOnALaneOffersMappingLabelWhichMakesTheLayer)
{
    GetTimelineAddingHooks().actorTypeOf = [](VDragDropItem* item) { return static_cast<DraggedStageObject*>(item)->type; };
    DraggedStageObject screen("Screen", 1);
    Frame();
    const size_t before = undo.History().size();
    DropFromOutside(&screen, 23, ImVec2(X(8.0), LaneMiddle(2)));
    EXPECT_EQ(timeline->Layers.Size(), 0u);
    EXPECT_EQ(DragDropState().payload, nullptr);
    Frame();
    ASSERT_TRUE(PopupShown());
    PressKey(UiKey_Enter);
    Frame();
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    VLayer* layer = timeline->Layers.Items().front();
    EXPECT_EQ(layer->Lane(), 2);
    EXPECT_NEAR(layer->Start(), 8.0f, 0.05f);
    EXPECT_FLOAT_EQ(layer->Duration(), GetTimelineEditorPreferences().defaultLayerDuration);
    EXPECT_EQ(std::string(layer->Name.Text()), "(Mapping)Screen");
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_EQ(undo.History().size(), before + 1);
    EXPECT_EQ(undo.History().back().label, "Creating layer");
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Layers.Size(), 0u);

    // A stage object nothing can be mapped onto makes its layer at once.
    DraggedStageObject light("Light", 2);
    DropFromOutside(&light, 23, ImVec2(X(8.0), LaneMiddle(1)));
    Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(undo.History().back().label, "Creating layer with reference");
    GetTimelineAddingHooks().actorTypeOf = nullptr;
}

// Several stage objects dragged together onto an empty spot make one layer, named after the
// first of them, whose node program is handed every one of them (each gets its nodes there).
TEST_F(TimelineEditorTest, SeveralItemsDroppedTogetherOnALaneGiveOneLayerForAllOfThem)
{
    GetTimelineAddingHooks().actorTypeOf = [](VDragDropItem* item) { return static_cast<DraggedStageObject*>(item)->type; };
    const auto bound = GetTimelineAddingHooks().addNodeForItem;
    ASSERT_TRUE(bound);
    std::vector<VDragDropItem*> handed;
    GetTimelineAddingHooks().addNodeForItem = [&](VLayer& layer, VDragDropItem* item) {
        if (auto* several = dynamic_cast<VDragDropItemCollection*>(item)) handed.insert(handed.end(), several->items.begin(), several->items.end());
        else handed.push_back(item);
        bound(layer, item);
    };
    DraggedStageObject left("Light left", 2), right("Light right", 2);
    Frame();
    const size_t before = undo.History().size();
    DropFromOutside(new VDragDropItemCollection({&left, &right}), 23, ImVec2(X(8.0), LaneMiddle(1)));
    Frame();
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(std::string(timeline->Layers.Items().front()->Name.Text()), "(Actor)Light left");
    EXPECT_EQ(handed, (std::vector<VDragDropItem*>{&left, &right}));
    EXPECT_EQ(undo.History().size(), before + 1);
    EXPECT_EQ(DragDropState().payload, nullptr);
    GetTimelineAddingHooks().addNodeForItem = bound;
    GetTimelineAddingHooks().actorTypeOf = nullptr;
}

// A drop on an empty spot of a locked lane makes nothing and leaves the dragged item in the
// operator's hand (it is cleared where the drag ends elsewhere); the same drop on an open lane
// makes the layer.
TEST_F(TimelineEditorTest, AnItemDroppedOnALockedLaneMakesNothingAndStaysInTheHand)
{
    GetTimelineAddingHooks().actorTypeOf = [](VDragDropItem* item) { return static_cast<DraggedStageObject*>(item)->type; };
    DraggedStageObject light("Light", 2);
    timeline->Lanes.Items()[1]->Locked.SetSilently(true);
    Frame();
    undo.ClearHistory();
    auto drop = [&](ImVec2 at) {
        DropFromOutside(&light, 23, at);
        Frame();
    };
    drop(ImVec2(X(8.0), LaneMiddle(1)));
    EXPECT_EQ(timeline->Layers.Size(), 0u);
    EXPECT_TRUE(undo.History().empty());
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_EQ(DragDropState().payload, &light) << "the item stays in the hand";
    ClearDragPayload();
    drop(ImVec2(X(8.0), LaneMiddle(2)));
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(timeline->Layers.Items().front()->Lane(), 2);
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_EQ(undo.History().size(), 1u);
    GetTimelineAddingHooks().actorTypeOf = nullptr;
}


// A DMX address dragged out of the DMX window onto a layer that is not selected sets the
// address of that layer only (the selection becomes it), and onto empty space the timeline's
// own DMX universe and channel: each in one undo step, the drag over afterwards.
TEST_F(TimelineEditorTest, ADmxAddressDroppedOnALayerSetsItsAddressAndOnEmptySpaceTheTimelines)
{
    VLayer* first = AddLayer(0.0f, 4.0f, 0);
    VLayer* second = AddLayer(0.0f, 4.0f, 1);
    VLayer* target = AddLayer(2.0f, 6.0f, 2);
    timeline->SelectElement(first);
    timeline->SelectElement(second);
    Frame();
    undo.ClearHistory();
    auto dropAddress = [&](int universe, int channel, ImVec2 at) {
        Mouse(ImVec2(1700, 900), false);
        Frame();
        Mouse(ImVec2(1700, 900), true);
        Frame();
        DragDropState().dmxUniverse = universe;
        DragDropState().dmxChannel = channel;
        Mouse(ImVec2((1700 + at.x) / 2, (900 + at.y) / 2), true);
        Frame();
        Mouse(at, true);
        Frame();
        Mouse(at, false);
        Frame();
    };
    dropAddress(3, 17, ImVec2(X(5.0), LaneMiddle(2)));
    EXPECT_EQ(target->dmxUniverse, 3);
    EXPECT_EQ(target->dmxChannel, 17);
    for (VLayer* other : {first, second})
    {
        EXPECT_EQ(other->dmxUniverse, -1);
        EXPECT_EQ(other->dmxChannel, -1);
    }
    EXPECT_TRUE(target->selected);
    EXPECT_FALSE(first->selected);
    EXPECT_FALSE(second->selected);
    EXPECT_EQ(undo.History().size(), 1u);
    EXPECT_FALSE(IsDmxAddressDragged());

    undo.ClearHistory();
    dropAddress(5, 101, ImVec2(X(20.0), LaneMiddle(1)));
    EXPECT_EQ(timeline->DMX_U.Value(), 5);
    EXPECT_EQ(timeline->DMX_C.Value(), 101);
    EXPECT_EQ(target->dmxUniverse, 3) << "no layer was under the drop";
    EXPECT_EQ(timeline->Layers.Size(), 3u) << "an address makes no layer";
    ASSERT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(undo.History().back().label, "Setting dmx properties");
    EXPECT_FALSE(IsDmxAddressDragged());
}
// The empty space under the last lane belongs to the last lane, as the lanes are drawn (lane 0
// at the top): a double-click or a drop there makes its layer on the last lane, and one over
// the ruler above the lanes on the top lane.
TEST_F(TimelineEditorTest, ADoubleClickOrADropUnderTheLastLaneMakesItsLayerOnTheLastLane)
{
    while (timeline->Lanes.Size() < 3) timeline->AddLane();
    ASSERT_EQ(timeline->Lanes.Size(), 3u);
    GetTimelineAddingHooks().actorTypeOf = [](VDragDropItem* item) { return static_cast<DraggedStageObject*>(item)->type; };
    DraggedStageObject light("Light", 2);
    Frame();
    const float below = LaneTop(3) + 2.0f * GetTimelineEditorLayout().B;
    ASSERT_LT(below, height - 40.0f);

    DoubleClick(ImVec2(X(20.0), below));
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(timeline->Layers.Items().front()->Lane(), 2);
    ASSERT_TRUE(undo.Undo());
    Frame();

    DropFromOutside(&light, 23, ImVec2(X(4.0), below));
    Frame();
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(timeline->Layers.Items().front()->Lane(), 2);
    EXPECT_EQ(timeline->Lanes.Size(), 3u);

    // The pointer over the ruler names the top lane, off the lanes.
    Mouse(ImVec2(X(10.0), LaneTop(0) - GetTimelineEditorLayout().L * 0.5f), false);
    Frame();
    manager->PointerToTimeAndLane(GetTimelineEditorLayout().lanesOrigin, Pps());
    EXPECT_EQ(GetTimelineEditorPointer().lane, 0.0f);
    EXPECT_FALSE(GetTimelineEditorPointer().onLane);
    GetTimelineAddingHooks().actorTypeOf = nullptr;
}

// A node that hands a fixed picture out of its layer, as a "Render texture" node does with the
// texture it places.
class PictureNode : public VLayerNode
{
public:
    explicit PictureNode(uint32_t id) : VLayerNode(id, VXType_LayerElement, 5, glm::vec2(0.0f)) {}
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    NodeTextureRef GetLayerOutputPreview() const override { return picture; }
    NodeTextureRef picture;
};

// The image commands of the frame that show the texture: (left, right, top) of their quads and
// whether the picture is drawn upright (the top edge takes v = 1).
struct ImageQuad
{
    float left, right, top;
    bool upright;
};
std::vector<ImageQuad> ImagesOf(unsigned textureId)
{
    std::vector<ImageQuad> quads;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
    {
        const ImDrawList* list = data->CmdLists[i];
        for (const ImDrawCmd& cmd : list->CmdBuffer)
        {
            if (cmd.TextureId != reinterpret_cast<ImTextureID>(static_cast<intptr_t>(textureId)) || cmd.ElemCount == 0) continue;
            ImageQuad q{1e9f, -1e9f, 1e9f, false};
            for (unsigned e = 0; e < cmd.ElemCount; ++e)
            {
                const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + e] + cmd.VtxOffset];
                q.left = std::min(q.left, v.pos.x);
                q.right = std::max(q.right, v.pos.x);
                if (v.pos.y < q.top) q.top = v.pos.y, q.upright = v.uv.y == 1.0f;
            }
            quads.push_back(q);
        }
    }
    return quads;
}

TEST_F(TimelineEditorTest, ALayerOnATallLaneShowsItsRenderedPictureBeforeItsName)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 1);
    auto* node = CreateObject<PictureNode>(AllocateObjectId(nullptr));
    ASSERT_TRUE(layer->AddNode(node));
    // A 16:9 picture, owned elsewhere (no texture is made here).
    node->picture = NodeTexture::Wrap(4242, 160, 90, 0x8058);
    ASSERT_EQ(layer->GetPreviewTexture(), node->picture);
    Frame();
    // Lanes one row tall show no picture.
    EXPECT_TRUE(ImagesOf(4242).empty());
    timeline->Lanes.Items()[1]->Expanded.SetSilently(true);
    Frame();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const std::vector<ImageQuad> quads = ImagesOf(4242);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].left, X(2.0) + 2.0f * l.E, 1.0f);
    EXPECT_NEAR(quads[0].right - quads[0].left, 2.0f * l.B * 16.0f / 9.0f, 1.0f);
    EXPECT_NEAR(quads[0].top, LaneTop(1), 1.0f);
    EXPECT_TRUE(quads[0].upright);
    // A layer too short for the picture shows none.
    glm::vec3 size = layer->Size.Value();
    size.x = 0.5f;
    layer->Size.SetSilently(size);
    Frame();
    EXPECT_TRUE(ImagesOf(4242).empty());
    // Without a picture this frame, nothing is drawn either.
    size.x = 10.0f;
    layer->Size.SetSilently(size);
    node->picture = nullptr;
    Frame();
    EXPECT_TRUE(ImagesOf(4242).empty());
}

// The settings menu's "Remove timeline" asks first; Yes removes the shown timeline in one undo
// step and the editor goes on with the group's next one. A group's last timeline offers none.
TEST_F(TimelineEditorTest, RemoveTimelineInTheSettingsMenuAsksThenRemovesItInOneStep)
{
    VXTimeline* other = group->CreateTimeline("");
    group->Timelines.PushBack(other);
    other->View->zoom = 16.0f;
    manager->FocusTimeline(timeline);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 settings(l.controlsOrigin.x + style.CellPadding.x + 0.5f * l.B, l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
    auto findEntry = [&](const char* label, ImVec2& at) { return FindMenuEntry(label, at); };
    Click(settings);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 entry;
    ASSERT_TRUE(findEntry("Remove timeline", entry));
    Click(entry);
    Frame();
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 2);
    EXPECT_EQ(group->Timelines.Size(), 2u);
    const size_t before = undo.History().size();
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    ASSERT_EQ(group->Timelines.Size(), 1u);
    EXPECT_EQ(group->Timelines.Items().front(), other);
    EXPECT_EQ(manager->GetFocusedTimeline(), other);
    EXPECT_EQ(undo.History().size(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(group->Timelines.Size(), 2u);

    // The group's last timeline: the entry is there but does nothing.
    manager->FocusTimeline(other);
    while (group->Timelines.Size() > 1)
        for (VXTimeline* t : group->Timelines.Items())
            if (t != other)
            {
                undo.BeginTransaction("");
                manager->RemoveTimeline(t);
                undo.EndTransaction(true);
                break;
            }
    Frame();
    Click(settings);
    Frame();
    ASSERT_TRUE(PopupShown());
    ASSERT_TRUE(findEntry("Remove timeline", entry));
    Click(entry);
    Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
    EXPECT_EQ(group->Timelines.Size(), 1u);
}

// A layer connection between Float variables of two layers, its list held by the scene root as
// in the program, while the editor deletes one end.
class TimelineEditorConnectionTest : public TimelineEditorTest
{
protected:
    void SetUp() override
    {
        TimelineEditorTest::SetUp();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
    }
    void TearDown() override
    {
        RemoveAllLayerConnections();
        SetSceneRoot(nullptr);
        scene.reset();
        TimelineEditorTest::TearDown();
    }
    VFloatVariable* AddFloat(VLayer* layer)
    {
        return dynamic_cast<VFloatVariable*>(
            layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float));
    }
    // One frame of the program's order: the layers' step (their variables, then the
    // connections), then the editor drawn.
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            manager->UpdateLayers();
            Frame();
        }
    }
    // The connection as the project writes it.
    rapidjson::Document Saved()
    {
        std::string text;
        JsonWriter w(text);
        WriteLayerConnections(w);
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        EXPECT_TRUE(doc.IsArray() && doc.Size() == 1) << text;
        return doc;
    }
    const std::vector<VXLayerConnection*>& Connections() { return scene->LayerConnectionCollection.Items(); }

    std::unique_ptr<SceneRoot> scene;
};

// The arrows the lanes draw for connections between two layers of the timeline: one per pair of
// layers, at the middle of where they overlap (or of the shorter one inside the other), in the
// colour of the variable's type; none for layers that do not overlap; a second connection of
// the same pair adds no arrow and marks the one there with palette 1.
TEST_F(TimelineEditorConnectionTest, ConnectionArrowsStandWhereTheLayersOverlap)
{
    VLayer* a = AddLayer(0.0f, 10.0f, 0);
    VLayer* b = AddLayer(0.0f, 10.0f, 1);
    VVariableSubList* custom = a->variables->FindGroup("Custom");
    VVariable* first = a->variables->AddVariableOfType(custom, VariableType_Integer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(b->variables->AddVariableOfType(b->variables->FindGroup("Custom"), VariableType_Integer), nullptr);
    ASSERT_EQ(ConnectVariableToLayer(first, b->variables), 1);
    auto place = [](VLayer* layer, float start, float end) {
        glm::vec3 position = layer->Position.current;
        position.x = start;
        layer->Position.SetSilently(position);
        glm::vec3 size = layer->Size.current;
        size.x = end - start;
        layer->Size.SetSilently(size);
    };
    struct Case
    {
        float s0, s1, t0, t1;
        bool arrow;
        float time;
    };
    const Case cases[] = {
        {0, 10, 5, 20, true, 7.5f},  {0, 10, 2, 6, true, 4.0f},  {0, 10, 10, 20, true, 10.0f},
        {0, 10, 15, 20, false, 0.0f}, {5, 20, 0, 10, true, 7.5f}, {2, 6, 0, 10, true, 4.0f},
        {15, 20, 0, 10, false, 0.0f},
    };
    std::vector<TimelineConnectionArrow> arrows;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.s0 << "-" << c.s1 << " to " << c.t0 << "-" << c.t1);
        place(a, c.s0, c.s1);
        place(b, c.t0, c.t1);
        ASSERT_EQ(manager->GetConnectionArrows(timeline, arrows), c.arrow);
        if (!c.arrow) continue;
        ASSERT_EQ(arrows.size(), 1u);
        EXPECT_EQ(arrows[0].source, a);
        EXPECT_EQ(arrows[0].target, b);
        EXPECT_FLOAT_EQ(arrows[0].time, c.time);
        EXPECT_EQ(arrows[0].paletteIndex, first->GetInput()->displayType);
    }
    place(a, 0, 10);
    place(b, 5, 20);
    VVariable* second = a->variables->AddVariableOfType(custom, VariableType_Integer);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(ConnectVariableToLayer(second, b->variables), 1);
    ASSERT_TRUE(manager->GetConnectionArrows(timeline, arrows));
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].paletteIndex, 1);
    EXPECT_FLOAT_EQ(arrows[0].time, 7.5f);
}

// An arrow takes the colour of its variable's type as the variable's value pin shows it, for
// every type a layer variable can have, Mapping among them, which has a palette colour.
TEST_F(TimelineEditorConnectionTest, AConnectionArrowHasTheColourOfItsVariablesPin)
{
    for (int32_t type : {int32_t(VariableType_Integer), int32_t(VariableType_Mapping)})
    {
        SCOPED_TRACE(type);
        VLayer* a = AddLayer(0.0f, 10.0f, 0);
        VLayer* b = AddLayer(0.0f, 10.0f, 1);
        VVariable* source = a->variables->AddVariableOfType(a->variables->FindGroup("Custom"), type);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source->GetInput(), nullptr);
        ASSERT_NE(b->variables->AddVariableOfType(b->variables->FindGroup("Custom"), type), nullptr);
        ASSERT_EQ(ConnectVariableToLayer(source, b->variables), 1);
        std::vector<TimelineConnectionArrow> arrows;
        ASSERT_TRUE(manager->GetConnectionArrows(timeline, arrows));
        const auto arrow = std::find_if(arrows.begin(), arrows.end(), [&](const TimelineConnectionArrow& x) {
            return x.source == a && x.target == b;
        });
        ASSERT_NE(arrow, arrows.end());
        EXPECT_EQ(arrow->paletteIndex, source->GetInput()->displayType);
        EXPECT_GT(PaletteColorWithAlpha(arrow->paletteIndex, 1.0f).w, 0.0f);
    }
}

// The source layer clicked and deleted with the Delete key: the connection stays, its source
// keeps only its timeline, the frames after it run, the project writes no layer or variable for
// the source, and undo brings the layer back with the connection's ends, which copy again.
TEST_F(TimelineEditorConnectionTest, DeletingTheSourceLayerEmptiesItsEndAndUndoPutsItBack)
{
    VLayer* a = AddLayer(0.0f, 10.0f, 0);
    VLayer* b = AddLayer(0.0f, 10.0f, 1);
    VFloatVariable* source = AddFloat(a);
    VFloatVariable* destination = AddFloat(b);
    ASSERT_TRUE(source && destination);
    ASSERT_EQ(ConnectVariableToLayer(source, b->variables), 1);
    undo.ClearHistory();
    source->SetValue(7.0f, true);
    Step(2);
    ASSERT_EQ(destination->Value(), 7.0f) << "the connection copies before the deletion";
    const uint32_t layerId = a->LayerObject()->VXId();
    const uint32_t sourceId = source->VXId();
    VXLayerConnection* c = Connections().front();

    Click(ImVec2(X(3.0), LaneMiddle(0)));
    ASSERT_TRUE(a->selected);
    PressKey(kKeyDelete);
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    ASSERT_EQ(FindObjectById(layerId), nullptr);
    Step(3);
    ASSERT_EQ(Connections().size(), 1u);
    EXPECT_EQ(c->srcLayer.Value(), nullptr);
    EXPECT_EQ(c->srcVariable.Value(), nullptr);
    EXPECT_EQ(c->srcTimeline.Value(), static_cast<VXObject*>(timeline));
    EXPECT_EQ(c->dstLayer.Value(), b->LayerObject());
    EXPECT_EQ(c->dstVariable.Value(), destination);
    EXPECT_TRUE(c->Enabled.Value());
    {
        const rapidjson::Document saved = Saved();
        const auto& e = saved[0];
        EXPECT_EQ(e["srcTimeline"].GetUint(), timeline->VXId());
        EXPECT_FALSE(e.HasMember("srcLayer"));
        EXPECT_FALSE(e.HasMember("srcVariable"));
        EXPECT_EQ(e["dstLayer"].GetUint(), b->LayerObject()->VXId());
        EXPECT_EQ(e["dstVariable"].GetUint(), destination->VXId());
    }

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(timeline->Layers.Size(), 2u);
    auto* back = dynamic_cast<VFloatVariable*>(FindObjectById(sourceId));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(FindObjectById(layerId), nullptr);
    EXPECT_EQ(c->srcLayer.Value(), FindObjectById(layerId));
    EXPECT_EQ(c->srcVariable.Value(), back);
    back->SetValue(-2.5f, true);
    Step(2);
    EXPECT_EQ(destination->Value(), -2.5f);
}

// The destination's timeline removed from the settings menu: the destination end is emptied
// whole, the source end stays, and undo brings timeline, layer and end back.
TEST_F(TimelineEditorConnectionTest, RemovingTheDestinationsTimelineEmptiesItsEndAndUndoPutsItBack)
{
    VXTimeline* other = group->CreateTimeline("");
    group->Timelines.PushBack(other);
    other->View->zoom = 16.0f;
    VLayer* a = AddLayer(0.0f, 10.0f, 0);
    VLayer* b = other->CreateLayerAt(nullptr, 0.0f, 10.0f, 0);
    VFloatVariable* source = AddFloat(a);
    VFloatVariable* destination = AddFloat(b);
    ASSERT_TRUE(source && destination);
    ASSERT_EQ(ConnectVariableToLayer(source, b->variables), 1);
    undo.ClearHistory();
    manager->FocusTimeline(other);
    source->SetValue(3.0f, true);
    Step(2);
    ASSERT_EQ(destination->Value(), 3.0f) << "the connection copies before the removal";
    const uint32_t timelineId = other->VXId();
    const uint32_t layerId = b->LayerObject()->VXId();
    const uint32_t destinationId = destination->VXId();
    VXLayerConnection* c = Connections().front();

    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    Click(ImVec2(l.controlsOrigin.x + style.CellPadding.x + 0.5f * l.B, l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B));
    Frame();
    ImVec2 entry;
    ASSERT_TRUE(FindMenuEntry("Remove timeline", entry));
    Click(entry);
    Frame();
    PressKey(UiKey_Enter);
    Step(3);
    ASSERT_EQ(FindObjectById(timelineId), nullptr);
    ASSERT_EQ(Connections().size(), 1u);
    EXPECT_EQ(c->dstTimeline.Value(), nullptr);
    EXPECT_EQ(c->dstLayer.Value(), nullptr);
    EXPECT_EQ(c->dstVariable.Value(), nullptr);
    EXPECT_EQ(c->srcTimeline.Value(), static_cast<VXObject*>(timeline));
    EXPECT_EQ(c->srcLayer.Value(), a->LayerObject());
    EXPECT_EQ(c->srcVariable.Value(), source);
    {
        const rapidjson::Document saved = Saved();
        const auto& e = saved[0];
        EXPECT_FALSE(e.HasMember("dstTimeline"));
        EXPECT_FALSE(e.HasMember("dstLayer"));
        EXPECT_FALSE(e.HasMember("dstVariable"));
        EXPECT_EQ(e["srcVariable"].GetUint(), source->VXId());
    }

    ASSERT_TRUE(undo.Undo());
    ASSERT_NE(FindObjectById(timelineId), nullptr);
    auto* back = dynamic_cast<VFloatVariable*>(FindObjectById(destinationId));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(c->dstTimeline.Value(), FindObjectById(timelineId));
    EXPECT_EQ(c->dstLayer.Value(), FindObjectById(layerId));
    EXPECT_EQ(c->dstVariable.Value(), back);
    source->SetValue(9.0f, true);
    Step(2);
    EXPECT_EQ(back->Value(), 9.0f);
}

TEST(TimelineEditorScale, TheRulerNamesItsTickInTheLargestWholeUnit)
{
    struct Row
    {
        float seconds;
        const char* label;
    };
    for (const Row& row : {Row{3600.0f, "= 1 hr"}, Row{1800.0f, "= 30 min"}, Row{90.0f, "= 2 min"}, Row{60.0f, "= 1 min"},
                           Row{30.0f, "= 30 sec"}, Row{1.5f, "= 1 sec"}, Row{0.5f, "= 13 fr"}, Row{0.04f, "= 1 fr"}})
        EXPECT_EQ(TimelineScaleLabel(row.seconds, 25.0f), row.label) << row.seconds;
}

TEST(TimelineEditorTimes, TimesReadAsTheTimecodeAndSecondsFormsDo)
{
    const float kept = GetProjectTimecodeRate();
    for (float rate : {25.0f, 120.0f})
    {
        SetProjectTimecodeRate(rate);
        for (double t : {0.0, 1.5, -2.04, 59.99, 3725.4, 370000.0})
        {
            timecodeHMSF tc;
            SecondsToTimecode(std::fabs(t), rate, tc);
            char expected[64];
            tc.Format(t < 0.0, expected, sizeof(expected));
            EXPECT_EQ(tleditor::TimeText(t), expected) << t << " at " << rate;
        }
    }
    GetLayerHooks().useHmsf = [] { return false; };
    for (double t : {0.0, 1.5, -2.0004, 12345.6789})
    {
        char expected[64];
        std::snprintf(expected, sizeof(expected), "[%s%.3f]", t < 0.0 ? "-" : "", std::fabs(t));
        EXPECT_EQ(tleditor::TimeText(t), expected) << t;
    }
    GetLayerHooks().useHmsf = nullptr;
    SetProjectTimecodeRate(kept);
}

TEST(TimelineEditorScroll, TheEdgeStepIsTakenOnlyInTheOuterTenths)
{
    float step = 0.0f;
    EXPECT_FALSE(EdgeAutoScrollStep(0.0f, 100.0f, 50.0f, step));
    step = 3.0f;
    EXPECT_TRUE(EdgeAutoScrollStep(0.0f, 100.0f, 50.0f, step));
    EXPECT_FLOAT_EQ(step, 3.0f);
    EXPECT_TRUE(EdgeAutoScrollStep(0.0f, 100.0f, 5.0f, step));
    EXPECT_LT(step, 0.0f);
    EXPECT_TRUE(EdgeAutoScrollStep(0.0f, 100.0f, 95.0f, step));
    EXPECT_GT(step, 0.0f);
}

TEST_F(TimelineEditorTest, AClickInTheRulerJumpsThereAndGoesOnAsAPlayheadDrag)
{
    timeline->Stop(true, true);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float rulerY = l.timeAreaOrigin.y + l.L + l.B * 0.5f;
    // Press in the ruler, drag left past 0, release: the playhead jumps, follows, and stops at 0.
    Mouse(ImVec2(X(7.0), rulerY), false);
    Frame();
    Mouse(ImVec2(X(7.0), rulerY), true);
    Frame();
    EXPECT_NEAR(timeline->GetPlayhead(true), 7.0, 0.05);
    Frame();
    for (float t : {5.0f, 3.0f, 1.0f, -2.0f})
    {
        Mouse(ImVec2(X(t), rulerY), true);
        Frame();
    }
    Mouse(ImVec2(X(-2.0), rulerY), false);
    Frame();
    EXPECT_GE(timeline->GetPlayhead(true), 0.0);
    EXPECT_LT(timeline->GetPlayhead(true), 1.0);
}

// The playhead dragged to the edge of the view and held there keeps the view scrolling by the
// edge step every frame, and the playhead rides along, as a dragged element does.
TEST_F(TimelineEditorTest, ThePlayheadHeldAtTheEdgeOfTheViewKeepsScrollingIt)
{
    timeline->Stop(true, true);
    timeline->View->pan.x = 0.0f;
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float rulerY = l.timeAreaOrigin.y + l.L + l.B * 0.5f;
    const ImVec2 from(X(7.0), rulerY);
    const float edge = l.lanesOrigin.x + l.visibleWidth * 0.97f;
    Mouse(from, false);
    Frame();
    Mouse(from, true);
    Frame();
    for (int i = 1; i <= 8; ++i)
    {
        Mouse(ImVec2(from.x + (edge - from.x) * float(i) / 8.0f, rulerY), true);
        Frame();
    }
    const float pan = timeline->View->pan.x;
    const double playhead = timeline->GetPlayhead(true);
    for (int i = 0; i < 5; ++i) Frame();
    const float step = 2.0f * l.E;
    EXPECT_FLOAT_EQ(timeline->View->pan.x, pan + 5.0f * step);
    EXPECT_GT(timeline->GetPlayhead(true), playhead + 3.0 * step / Pps());
    Mouse(ImVec2(edge, rulerY), false);
    Frame();
    Frame();
}

// A timeline whose playhead follows timecode is not moved from the ruler: the press neither
// jumps nor grabs the handle, and the release leaves the playhead where the timecode put it.
TEST_F(TimelineEditorTest, AClickInTheRulerOfATimelineChasingTimecodeLeavesThePlayhead)
{
    timeline->JumpTo(3.0f, false);
    timeline->Engaged.Set(true);
    timeline->EnterPlayState(PlayheadMode_Play);
    timeline->SyncRecord.valid = 1;
    timeline->SyncRecord.chasing = 1;
    TimelinePlayheadLock() = true;
    ASSERT_TRUE(IsTimelineDrivenExternally(timeline));
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float rulerY = l.timeAreaOrigin.y + l.L + l.B * 0.5f;
    const double before = timeline->GetPlayhead(true);
    Mouse(ImVec2(X(20.0), rulerY), false);
    Frame();
    Mouse(ImVec2(X(20.0), rulerY), true);
    Frame();
    Mouse(ImVec2(X(25.0), rulerY), true);
    Frame();
    EXPECT_FALSE(tleditor::State().playheadDrag);
    Mouse(ImVec2(X(25.0), rulerY), false);
    Frame();
    EXPECT_NEAR(timeline->GetPlayhead(true), before, 0.5) << "the press did not jump";
    EXPECT_TRUE(timeline->IsRunning());
    TimelinePlayheadLock() = false;
}

namespace
{
int JumpLines(const std::string& text)
{
    int n = 0;
    for (size_t at = text.find("jumped to"); at != std::string::npos; at = text.find("jumped to", at + 1)) ++n;
    return n;
}
}  // namespace

// A scrub of the playhead, begun on the handle itself or by a press in the ruler, moves the
// playhead with every frame of the drag and logs where it went once, when it is let go.
TEST_F(TimelineEditorTest, AScrubOfThePlayheadLogsItsJumpOnceAtItsEnd)
{
    vxtest::LogCapture log;
    const struct
    {
        const char* what;
        double pressAt;
        std::vector<double> through;
    } scrubs[] = {
        {"the handle", 10.0, {11.0, 12.5, 14.0, 13.0}},
        {"the ruler", 4.0, {5.0, 6.0, 2.0, 3.0}},
    };
    for (const auto& scrub : scrubs)
    {
        SCOPED_TRACE(scrub.what);
        timeline->Stop(true, true);
        timeline->JumpTo(10.0f);
        Frame();
        Frame();
        log.Reset();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float rulerY = l.timeAreaOrigin.y + l.L + l.B * 0.5f;
        Mouse(ImVec2(X(scrub.pressAt), rulerY), false);
        Frame();
        Mouse(ImVec2(X(scrub.pressAt), rulerY), true);
        Frame();
        Frame();
        for (double t : scrub.through)
        {
            Mouse(ImVec2(X(t), rulerY), true);
            Frame();
            EXPECT_NEAR(timeline->GetPlayhead(true), t, 0.05) << "the playhead follows the drag";
        }
        EXPECT_EQ(JumpLines(log.Text()), 0) << "while dragging:\n" << log.Text();
        Mouse(ImVec2(X(scrub.through.back()), rulerY), false);
        Frame();
        Frame();
        EXPECT_NEAR(timeline->GetPlayhead(true), scrub.through.back(), 0.05);
        EXPECT_EQ(JumpLines(log.Text()), 1) << log.Text();
        EXPECT_FALSE(tleditor::State().playheadDrag);
    }
}

TEST_F(TimelineEditorTest, ASectionsRightHandleDraggedShortKeepsOneSecond)
{
    VXSection* first = timeline->Sections.Items().front();
    first->Position.SetSilently(glm::vec3(20.0f, 10.0f, 0.0f));
    VXSection* section = timeline->CreateSectionAt(2.0f);
    section->Position.SetSilently(glm::vec3(2.0f, 4.0f, 0.0f));
    timeline->Sections.PushBack(section);
    timeline->SortSections();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    Click(ImVec2(X(4.0), stripY));
    ASSERT_TRUE(section->selected);
    undo.ClearHistory();
    Drag(ImVec2(X(6.0) - l.E, stripY), ImVec2(X(2.3), stripY));
    EXPECT_FLOAT_EQ(section->Start(), 2.0f);
    EXPECT_FLOAT_EQ(section->Duration(), 1.0f);
    ASSERT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(section->Duration(), 4.0f);
}

// A section's left handle keeps its end where it was: dragged past it, the section keeps one
// second before that end, in one undo step.
TEST_F(TimelineEditorTest, ASectionsLeftHandleDraggedPastItsEndKeepsOneSecondBeforeIt)
{
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(20.0f, 10.0f, 0.0f));
    VXSection* section = timeline->CreateSectionAt(2.0f);
    section->Position.SetSilently(glm::vec3(2.0f, 5.0f, 0.0f));
    timeline->Sections.PushBack(section);
    timeline->SortSections();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    Click(ImVec2(X(4.5), stripY));
    ASSERT_TRUE(section->selected);
    undo.ClearHistory();
    Drag(ImVec2(X(2.0) + l.E, stripY), ImVec2(X(6.8), stripY));
    EXPECT_FLOAT_EQ(section->Start(), 6.0f);
    EXPECT_FLOAT_EQ(section->End(), 7.0f);
    ASSERT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(section->Start(), 2.0f);
    EXPECT_FLOAT_EQ(section->Duration(), 5.0f);
}

// Shift held when a section's drag begins takes along every layer lying wholly inside it and
// every marker inside it; a layer reaching past its end stays where it was.
TEST_F(TimelineEditorTest, AShiftDragOfASectionTakesItsLayersAndMarkersAlong)
{
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(24.0f, 5.0f, 0.0f));
    VXSection* section = timeline->CreateSectionAt(2.0f);
    section->Position.SetSilently(glm::vec3(2.0f, 6.0f, 0.0f));
    timeline->Sections.PushBack(section);
    timeline->SortSections();
    VLayer* inside = AddLayer(3.0f, 2.0f, 0);
    VLayer* across = AddLayer(6.5f, 4.0f, 1);
    VMarker* marker = timeline->AddMarkerAt(4.0);
    ASSERT_TRUE(inside && across && marker);
    timeline->ClearSelection();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    undo.ClearHistory();
    ImGui::GetIO().KeyShift = true;
    Mouse(ImVec2(X(5.0), stripY), false);
    Frame();
    Mouse(ImVec2(X(5.0), stripY), true);
    Frame();
    ImGui::GetIO().KeyShift = false;
    for (int i = 1; i <= 8; ++i)
    {
        Mouse(ImVec2(X(5.0 + 3.2 * i / 8.0), stripY), true);
        Frame();
    }
    Mouse(ImVec2(X(8.2), stripY), false);
    Frame();
    Frame();
    EXPECT_NEAR(section->Start(), 5.2f, 0.05f);
    EXPECT_NEAR(inside->Start(), 6.2f, 0.05f);
    EXPECT_NEAR(marker->Time(), 7.2f, 0.05f);
    EXPECT_FLOAT_EQ(across->Start(), 6.5f);
    EXPECT_EQ(undo.History().size(), 1u);
}

// Held in the time bar, M and S turn a click into a new marker or section at the pointer and I
// into the insert-time popup there, without moving the playhead; M with Enter adds a marker at
// the playhead. Each addition is one undo step.
TEST_F(TimelineEditorTest, KeysHeldInTheTimeBarAddAtThePointerOrThePlayhead)
{
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(0.0f, 5.0f, 0.0f));
    const struct
    {
        const char* what;
        int key;
        bool enter;  // Enter pressed in place of a click
        size_t markers, sections;
        double at;  // where the new element lies (or the popup's time)
        bool popup;
    } cases[] = {
        {"M + click: a marker at the pointer", 'm', false, 1, 1, 7.0, false},
        {"S + click: a section at the pointer", 's', false, 0, 2, 7.0, false},
        {"I + click: the insert-time popup at the pointer", 'i', false, 0, 1, 7.0, true},
        {"M + Enter: a marker at the playhead", 'm', true, 1, 1, 12.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (VMarker* m : std::vector<VMarker*>(timeline->Markers.Items())) timeline->RemoveMarker(m);
        while (timeline->Sections.Size() > 1) timeline->RemoveSection(timeline->Sections.Items().back());
        timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(0.0f, 5.0f, 0.0f));
        timeline->Stop(true, true);
        timeline->JumpTo(12.0f, false);
        ImGui::ClosePopupsOverWindow(nullptr, false);
        Frame();
        Frame();
        undo.ClearHistory();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const ImVec2 at(X(7.0), l.timeAreaOrigin.y + l.L + l.B * 0.5f);
        Mouse(at, false);
        HoldKey(c.key, true);
        Frame();
        if (c.enter)
        {
            HoldKey(UiKey_Enter, true);
            Frame();
            HoldKey(UiKey_Enter, false);
            Frame();
        }
        else
            Click(at);
        HoldKey(c.key, false);
        Frame();
        Frame();
        EXPECT_NEAR(timeline->GetPlayhead(true), 12.0, 1e-4) << "the playhead stays";
        ASSERT_EQ(timeline->Markers.Size(), c.markers);
        ASSERT_EQ(timeline->Sections.Size(), c.sections);
        if (c.markers)
        {
            EXPECT_NEAR(timeline->Markers.Items().front()->Time(), c.at, 0.05);
        }
        if (c.sections == 2)
        {
            EXPECT_NEAR(timeline->Sections.Items().back()->Start(), c.at, 0.05);
        }
        EXPECT_EQ(undo.History().size(), c.popup ? 0u : 1u);
        EXPECT_EQ(PopupShown() && tleditor::State().insertTime.open, c.popup);
        if (c.popup)
        {
            EXPECT_NEAR(tleditor::State().insertTime.time, c.at, 0.05);
        }
    }
}

// The duration strip reads the Duration at its left and the time left to it, negative, at its
// right, in the timecode form and in seconds.
TEST_F(TimelineEditorTest, TheDurationStripShowsTheDurationAndTheNegativeTimeLeft)
{
    timeline->AutoDuration.SetSilently(false);
    timeline->Duration.SetSilently(20.0f);
    timeline->Stop(true, true);
    timeline->JumpTo(5.0f, false);
    const struct
    {
        bool hmsf;
        const char* duration;
        const char* left;
    } cases[] = {
        {true, "[00:00:20:00]", "[-00:00:15:00]"},
        {false, "[20.000]", "[-15.000]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.duration);
        const bool hmsf = c.hmsf;
        GetLayerHooks().useHmsf = [hmsf] { return hmsf; };
        Frame();
        Frame();
        std::string letters;
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->Active) letters += LettersDrawnInWindow(w) + "|";
        EXPECT_NE(letters.find(c.duration), std::string::npos) << letters;
        EXPECT_NE(letters.find(c.left), std::string::npos) << letters;
    }
    GetLayerHooks().useHmsf = nullptr;
}

// While the playhead is scrubbed through a section that its timeline follows, a box left of the
// playhead reads the timecode that point stands for: the time into the section plus the
// section's timecode start. A timeline with no timecode source shows no such box.
TEST_F(TimelineEditorTest, AScrubThroughAFollowedSectionShowsTheTimecodeThereLeftOfThePlayhead)
{
    VXSection* first = timeline->Sections.Items().front();
    first->Position.SetSilently(glm::vec3(2.0f, 10.0f, 0.0f));
    first->Mode.SetSilently(TimecodeOffset_Automatic);
    first->CachedTimecodeStart = 3600.0f;
    for (const bool source : {true, false})
    {
        SCOPED_TRACE(source ? "with a timecode source" : "without one");
        timeline->SyncRecord.hasSource = source ? 1 : 0;
        timeline->Stop(true, true);
        timeline->JumpTo(4.0f, false);
        Frame();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float rulerY = l.timeAreaOrigin.y + l.L + l.B * 0.5f;
        Mouse(ImVec2(X(4.0), rulerY), false);
        Frame();
        Mouse(ImVec2(X(4.0), rulerY), true);
        Frame();
        for (double t : {4.5, 5.0})
        {
            Mouse(ImVec2(X(t), rulerY), true);
            Frame();
        }
        Frame();
        ASSERT_EQ(timeline->GetCurrentSection(), first);
        std::string letters;
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->Active) letters += LettersDrawnInWindow(w) + "|";
        const double playhead = timeline->GetPlayhead(true);
        ASSERT_NEAR(playhead, 5.0, 0.05);
        EXPECT_NE(letters.find(tleditor::TimeText(playhead)), std::string::npos) << letters;
        const std::string timecode = tleditor::TimeText(playhead - 2.0 + 3600.0);
        EXPECT_EQ(timecode.substr(0, 7), "[01:00:");
        EXPECT_EQ(letters.find(timecode) != std::string::npos, source) << letters;
        Mouse(ImVec2(X(5.0), rulerY), false);
        Frame();
        Frame();
    }
    timeline->SyncRecord.hasSource = 0;
}

// "Show start TC labels" puts each followed section's timecode start on the ruler at the
// section's start; without it no label is drawn, whether or not timecode arrives.
TEST_F(TimelineEditorTest, TheStartTimecodeLabelsOfFollowedSectionsFollowTheirCheckbox)
{
    VXSection* first = timeline->Sections.Items().front();
    first->Position.SetSilently(glm::vec3(2.0f, 10.0f, 0.0f));
    first->Mode.SetSilently(TimecodeOffset_Automatic);
    first->CachedTimecodeStart = 3723.0f;
    const std::string label = tleditor::TimeText(3723.0);
    ASSERT_EQ(label.substr(0, 10), "[01:02:03:");
    const struct
    {
        bool labels;
        bool source;
    } cases[] = {{true, false}, {true, true}, {false, true}, {false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.labels ? "labels on" : "labels off") + (c.source ? ", timecode" : ", no timecode"));
        timeline->ShowOffsetLabels = c.labels;
        timeline->SyncRecord.hasSource = c.source ? 1 : 0;
        Frame();
        Frame();
        std::string letters;
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->Active) letters += LettersDrawnInWindow(w) + "|";
        EXPECT_EQ(letters.find(label) != std::string::npos, c.labels) << letters;
    }
    timeline->ShowOffsetLabels = false;
    timeline->SyncRecord.hasSource = 0;
}

// A playing timeline holds still while its playhead is dragged and goes on in the play state it
// had once the handle is let go; a paused one stays paused.
TEST_F(TimelineEditorTest, ATimelineScrubbedWhilePlayingPausesAndPlaysOnInItsStateAfterwards)
{
    for (const int32_t state : {PlayheadMode_Play, PlayheadMode_LoopSection, PlayheadMode_Pause})
    {
        SCOPED_TRACE(state);
        timeline->Stop(true, true);
        timeline->JumpTo(10.0f, false);
        // A pause is taken from playing: a stopped timeline stays stopped.
        timeline->EnterPlayState(state == PlayheadMode_Pause ? PlayheadMode_Play : state);
        if (state == PlayheadMode_Pause) timeline->Pause(false);
        Frame();
        Frame();
        const bool running = timeline->IsRunning();
        ASSERT_EQ(running, state != PlayheadMode_Pause);
        ASSERT_EQ(timeline->PlayState, state);
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float rulerY = l.timeAreaOrigin.y + l.L + l.B * 0.5f;
        const float from = X(timeline->GetPlayhead(true));
        Mouse(ImVec2(from, rulerY), false);
        Frame();
        Mouse(ImVec2(from, rulerY), true);
        Frame();
        EXPECT_FALSE(timeline->IsRunning()) << "held still while dragged";
        Mouse(ImVec2(X(14.0), rulerY), true);
        Frame();
        EXPECT_FALSE(timeline->IsRunning());
        Mouse(ImVec2(X(14.0), rulerY), false);
        Frame();
        Frame();
        EXPECT_NEAR(timeline->GetPlayhead(true), 14.0, 0.1);
        EXPECT_EQ(timeline->IsRunning(), running);
        EXPECT_EQ(timeline->PlayState, state);
    }
}

TEST_F(TimelineEditorTest, AMarkerIsSelectedAndDraggedByItsLabel)
{
    VMarker* marker = timeline->AddMarkerAt(5.0);
    VLayer* layer = AddLayer(2.0f, 6.0f, 0);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float labelY = l.lanesOrigin.y + l.L * 0.5f;
    Click(ImVec2(X(5.0) + 6.0f, labelY));
    EXPECT_TRUE(marker->selected);
    // Ctrl+click on the layer adds it to the selection.
    ImGui::GetIO().KeyCtrl = true;
    Click(ImVec2(X(6.0), LaneMiddle(0)));
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_TRUE(marker->selected);
    EXPECT_TRUE(layer->selected);
    undo.ClearHistory();
    Click(ImVec2(X(5.0) + 6.0f, labelY));
    Drag(ImVec2(X(5.0) + 6.0f, labelY), ImVec2(X(9.0) + 6.0f, labelY));
    EXPECT_NEAR(marker->Time(), 9.0f, 0.05f);
    ASSERT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(marker->Time(), 5.0f);
}

TEST_F(TimelineEditorTest, ANarrowEditorShowsOnlyTheTransport)
{
    width = 300.0f;
    Frame();
    Frame();
    EXPECT_EQ(GetTimelineEditorLayout().controlColumns, std::vector<int>{3});
    width = 900.0f;
    Frame();
    Frame();
    EXPECT_EQ(GetTimelineEditorLayout().controlColumns.front(), 1);
}

TEST_F(TimelineEditorTest, ZoomInWithThePlayheadOffCentreCentresItFirst)
{
    timeline->Stop(true, true);
    timeline->JumpTo(2.0f);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 zoomIn(l.controlsOrigin.x + style.CellPadding.x + 1.5f * l.B + style.ItemSpacing.x,
                        l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
    Click(zoomIn);
    // Centred, not zoomed.
    EXPECT_FLOAT_EQ(timeline->View->zoom, 16.0f);
    EXPECT_NEAR(X(2.0) - l.lanesOrigin.x, l.visibleWidth / 2.0f, 1.0f);
    Click(zoomIn);
    EXPECT_FLOAT_EQ(timeline->View->zoom, 17.0f);
    EXPECT_NEAR(X(2.0) - l.lanesOrigin.x, l.visibleWidth / 2.0f, 2.0f);
}

TEST_F(TimelineEditorTest, WhileItPlaysTheViewPansWithThePlayhead)
{
    const bool kept = TimelineScrollDuringPlay();
    TimelineScrollDuringPlay() = true;
    timeline->EnterPlayState(PlayheadMode_Play);
    timeline->Playhead = 5.0;
    Frame();
    const float pan = timeline->View->pan.x;
    timeline->Playhead = 6.0;
    Frame();
    EXPECT_NEAR(timeline->View->pan.x - pan, Pps(), 0.01f);
    // Out of view, the view jumps to show it.
    timeline->Playhead = 500.0;
    timeline->SnappedPlayhead = 500.0;
    Frame();
    EXPECT_TRUE(IsPlayheadVisible());
    TimelineScrollDuringPlay() = kept;
}

class CurveEditorTest : public TimelineEditorTest
{
protected:
    void SetUp() override
    {
        TimelineEditorTest::SetUp();
        manager->CurvesExpand = true;
        layer = AddLayer(2.0f, 10.0f, 0);
        layer->PanWithLayer.SetSilently(true);
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
        variable = dynamic_cast<VFloatVariable*>(custom->CreateVariable(VariableType_Float));
        ASSERT_NE(variable, nullptr);
        custom->Vars.items.push_back(variable);
        variable->InputSource.SetSilently(InputSource_Curve);
        variable->Selected = true;
        ASSERT_TRUE(variable->CurvesDriveValue());
        curve = variable->CurveAt(0);
        // Keys in fractions of the layer's span, as a layer that pans its curves keeps them.
        curve->normalized = true;
        curve->offset = layer->Start();
        curve->scale = layer->Duration();
        Keys({{0.0, 0.5}, {1.0, 0.5}});
        timeline->SelectElement(layer);
        Frame();
        Frame();
    }
    void Keys(std::initializer_list<std::array<double, 2>> keys)
    {
        curve->Points.keys.clear();
        for (const auto& k : keys)
        {
            auto key = std::make_unique<CurveKey>();
            key->time = k[0];
            key->value = k[1];
            curve->Points.keys.push_back(std::move(key));
        }
        curve->SortKeys();
    }
    // The screen point of a key (time as a fraction of the layer, value 0..1).
    ImVec2 Point(double fraction, double value)
    {
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float top = l.curveOrigin.y + 4.0f;
        const float bottom = top + l.curveSize.y - 8.0f;
        const float x = l.curveOrigin.x - timeline->View->pan.x + Pps() * (layer->Start() + fraction * layer->Duration());
        return ImVec2(x, top + static_cast<float>(1.0 - value) * (bottom - top));
    }

public:
    // Double-clicks the maximum field at the right of the strip's top, types the text and Enter.
    void TypeMaximum(const char* text)
    {
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float w = 64.0f * UiScale;
        const ImVec2 at(l.curveOrigin.x + l.curveSize.x - 0.5f * w, l.curveOrigin.y + 4.0f + 0.5f * ImGui::GetFrameHeight());
        DoubleClick(at);
        Frame();
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
        PressKey(UiKey_Enter);
        Frame();
    }

protected:
    VLayer* layer = nullptr;
    VFloatVariable* variable = nullptr;
    V1Curve* curve = nullptr;
};

TEST_F(CurveEditorTest, KClickAddsAPointDragStaysWithinTheRangeDeleteKeepsTheEnds)
{
    ASSERT_GT(GetTimelineEditorLayout().curveSize.y, 0.0f);
    // K + click in the middle of the layer adds a point there, keeping the curve's value.
    HoldKey(kKeyK, true);
    Click(Point(0.5, 0.2));
    HoldKey(kKeyK, false);
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_NEAR(curve->KeyAt(1).time, 0.5, 0.02);
    EXPECT_NEAR(curve->KeyAt(1).value, 0.5, 1e-6);
    EXPECT_EQ(undo.History().back().label, "Adding curve point");
    Frame();

    // Dragged far above the area, the point's value stops at 1.
    const ImVec2 p = Point(curve->KeyAt(1).time, curve->KeyAt(1).value);
    Drag(p, ImVec2(p.x, p.y - 400.0f));
    EXPECT_DOUBLE_EQ(curve->KeyAt(1).value, 1.0);
    const ImVec2 q = Point(curve->KeyAt(1).time, curve->KeyAt(1).value);
    Drag(q, ImVec2(q.x, q.y + 800.0f));
    EXPECT_DOUBLE_EQ(curve->KeyAt(1).value, 0.0);
    // One undo step per drag.
    ASSERT_TRUE(undo.Undo());
    EXPECT_DOUBLE_EQ(curve->KeyAt(1).value, 1.0);

    // Del with every point selected keeps the first and the last.
    for (size_t i = 0; i < curve->KeyCount(); ++i) curve->KeyAt(i).selected = true;
    Mouse(Point(0.25, 0.9), false);
    Frame();
    PressKey(kKeyDelete);
    ASSERT_EQ(curve->KeyCount(), 2u);
    EXPECT_DOUBLE_EQ(curve->KeyAt(0).time, 0.0);
    EXPECT_DOUBLE_EQ(curve->KeyAt(1).time, 1.0);
    EXPECT_EQ(undo.History().back().label, "Removing curve points");
}

// Del removes selected points only while the operator works in the timeline editor: pressed in
// another window (deleting nodes or stage objects there), it leaves the curve alone.
TEST_F(CurveEditorTest, DeleteInAnotherWindowLeavesTheSelectedPoints)
{
    otherWindow = true;
    Keys({{0.0, 0.5}, {0.5, 0.2}, {1.0, 0.5}});
    Frame();
    curve->KeyAt(1).selected = true;
    const ImVec2 elsewhere(width + 100.0f, 200.0f);
    Click(elsewhere);
    PressKey(kKeyDelete);
    Frame();
    EXPECT_EQ(curve->KeyCount(), 3u) << "Delete in another window took a curve point";

    // Back in the editor, the same key removes the point.
    Click(Point(0.25, 0.9));
    curve->KeyAt(1).selected = true;
    PressKey(kKeyDelete);
    Frame();
    EXPECT_EQ(curve->KeyCount(), 2u);
}

// One Delete does one thing: with points selected in the curve strip of the selected layer, the
// key removes those points and leaves the layer (over the strip and over the lanes alike); with
// none selected, it deletes the layer.
TEST_F(CurveEditorTest, DeleteWithPointsSelectedRemovesThePointsAndNotTheirLayer)
{
    Keys({{0.0, 0.5}, {0.3, 0.2}, {0.6, 0.8}, {1.0, 0.5}});
    Frame();
    ASSERT_TRUE(layer->selected);
    curve->KeyAt(1).selected = true;
    Mouse(Point(0.15, 0.9), false);
    Frame();
    size_t steps = undo.History().size();
    PressKey(kKeyDelete);
    Frame();
    EXPECT_EQ(curve->KeyCount(), 3u);
    ASSERT_EQ(timeline->Layers.Size(), 1u) << "Delete over the strip took the layer with its point";
    EXPECT_EQ(undo.History().size(), steps + 1);
    EXPECT_EQ(undo.History().back().label, "Removing curve points");

    // Over the lanes, the same.
    ASSERT_TRUE(layer->selected);
    curve->KeyAt(1).selected = true;
    Mouse(ImVec2(X(1.0), LaneMiddle(1)), false);
    Frame();
    steps = undo.History().size();
    PressKey(kKeyDelete);
    Frame();
    EXPECT_EQ(curve->KeyCount(), 2u);
    ASSERT_EQ(timeline->Layers.Size(), 1u) << "Delete over the lanes took the layer with its point";
    EXPECT_EQ(undo.History().size(), steps + 1);

    // No point selected: the layer goes.
    ASSERT_TRUE(layer->selected);
    PressKey(kKeyDelete);
    Frame();
    EXPECT_EQ(timeline->Layers.Size(), 0u);
}

TEST_F(CurveEditorTest, ARightClickOnAPointOpensItsMenuWithThePointAloneSelected)
{
    curve->KeyAt(0).selected = true;
    Click(Point(1.0, 0.5), 1);
    Frame();
    EXPECT_TRUE(PopupShown());
    EXPECT_FALSE(curve->KeyAt(0).selected);
    EXPECT_TRUE(curve->KeyAt(1).selected);
    // Two points: "Delete" is refused.
    CloseMenus();
    EXPECT_EQ(curve->KeyCount(), 2u);
}

// Types a new maximum into the bounds field at the right of the strip's top.
void TypeCurveMaximum(CurveEditorTest& test, const char* text) { test.TypeMaximum(text); }

// The bounds fields at the right of the strip show the variable's range as it is now, also
// after it was changed elsewhere (the variable's settings, an undo): typing a new maximum for a
// Float curve is one undo step ("Setting max curve bounds"), leaves the minimum as it stands and
// keeps the keys at their values in range units.
TEST_F(CurveEditorTest, TheMaximumFieldSetsTheRangeAsItStandsNow)
{
    // The range changes outside the curve editor after the strip has been shown.
    variable->SetRange({0.0f, 1.0f}, -1);
    Keys({{0.0, 0.25}, {1.0, 0.5}});
    Frame();
    TypeCurveMaximum(*this, "2");
    EXPECT_FLOAT_EQ(variable->GetRange(0).second, 2.0f);
    EXPECT_FLOAT_EQ(variable->GetRange(0).first, 0.0f);
    ASSERT_FALSE(undo.History().empty());
    EXPECT_EQ(undo.History().back().label, "Setting max curve bounds");
    // 0.25 and 0.5 of 0..1 are 0.125 and 0.25 of 0..2.
    EXPECT_NEAR(curve->KeyAt(0).value, 0.125, 1e-6);
    EXPECT_NEAR(curve->KeyAt(1).value, 0.25, 1e-6);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(variable->GetRange(0).second, 1.0f);
    // After the undo the field offers 1 again: a maximum of 4 keeps the minimum at 0.
    Mouse(Point(0.5, 0.9), false);
    for (int i = 0; i < 40; ++i) Frame();  // past the double-click time
    TypeCurveMaximum(*this, "4");
    EXPECT_FLOAT_EQ(variable->GetRange(0).first, 0.0f);
    EXPECT_FLOAT_EQ(variable->GetRange(0).second, 4.0f);
}

// A bound typed past what a float holds ("1e39", "inf") or no number at all ("nan") is refused:
// the range, the keys and the history stay as they were, and the field shows the range again.
// A large finite bound is taken.
TEST_F(CurveEditorTest, ABoundTypedBeyondAFloatLeavesTheRangeAndTheKeys)
{
    variable->SetRange({0.0f, 1.0f}, -1);
    Keys({{0.0, 0.25}, {1.0, 0.5}});
    Frame();
    undo.ClearHistory();
    for (const char* text : {"1e39", "-1e39", "inf", "nan"})
    {
        SCOPED_TRACE(text);
        TypeCurveMaximum(*this, text);
        EXPECT_FLOAT_EQ(variable->GetRange(0).first, 0.0f);
        EXPECT_FLOAT_EQ(variable->GetRange(0).second, 1.0f);
        EXPECT_NEAR(curve->KeyAt(0).value, 0.25, 1e-9);
        EXPECT_NEAR(curve->KeyAt(1).value, 0.5, 1e-9);
        EXPECT_TRUE(undo.History().empty());
        Mouse(Point(0.5, 0.9), false);
        for (int i = 0; i < 40; ++i) Frame();  // past the double-click time
    }
    TypeCurveMaximum(*this, "1e30");
    EXPECT_FLOAT_EQ(variable->GetRange(0).second, 1e30f);
    ASSERT_FALSE(undo.History().empty());
    EXPECT_EQ(undo.History().back().label, "Setting max curve bounds");
}

// An Integer shown as a dropdown takes its range from its labels: the strip offers no bounds,
// so typing where the maximum would be changes neither its range nor its keys.
TEST_F(CurveEditorTest, ADropdownIntegerOffersNoBounds)
{
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    variable->Selected = false;
    auto* choice = dynamic_cast<VIntegerVariable*>(custom->CreateVariable(VariableType_Integer));
    ASSERT_NE(choice, nullptr);
    custom->Vars.items.push_back(choice);
    choice->Pin()->labels.SetSilently({"A", "B", "C"});
    choice->Pin()->mode.SetSilently(1);
    choice->InputSource.SetSilently(InputSource_Curve);
    choice->Selected = true;
    ASSERT_TRUE(choice->CurvesDriveValue());
    V1Curve* steps = choice->CurveAt(0);
    ASSERT_NE(steps, nullptr);
    steps->Points.keys.clear();
    for (double t : {0.0, 1.0})
    {
        auto key = std::make_unique<CurveKey>();
        key->time = t;
        key->value = 0.5;
        steps->Points.keys.push_back(std::move(key));
    }
    steps->SortKeys();
    Frame();
    Frame();
    undo.ClearHistory();
    const int32_t minimum = choice->Minimum();
    const int32_t maximum = choice->Maximum();
    TypeCurveMaximum(*this, "9");
    EXPECT_EQ(choice->Minimum(), minimum);
    EXPECT_EQ(choice->Maximum(), maximum);
    EXPECT_FLOAT_EQ(choice->GetRange(0).second, 3.0f);
    EXPECT_NEAR(steps->KeyAt(0).value, 0.5, 1e-9);
    EXPECT_NEAR(steps->KeyAt(1).value, 0.5, 1e-9);
    for (const auto& entry : undo.History()) EXPECT_NE(entry.label, "Setting max curve bounds");
}

// The bounds fields stand for one curve: a Vec2's two curves both selected show none, so a typed
// maximum changes no range; with one selected they set that component's range alone.
TEST_F(CurveEditorTest, TwoSelectedCurvesShowNoBoundsAndOneSelectedSetsItsComponent)
{
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    variable->Selected = false;
    auto* vec = dynamic_cast<VVec2Variable*>(custom->CreateVariable(VariableType_Vec2));
    ASSERT_NE(vec, nullptr);
    custom->Vars.items.push_back(vec);
    vec->InputSource.SetSilently(InputSource_Curve);
    vec->Selected = true;
    ASSERT_TRUE(vec->CurvesDriveValue());
    ASSERT_NE(vec->CurveAt(1), nullptr);
    const auto x = vec->GetRange(0), y = vec->GetRange(1);
    const struct
    {
        bool xSelected, ySelected;
        float xMax, yMax;
    } cases[] = {
        {true, true, x.second, y.second},
        {false, true, x.second, 7.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xSelected);
        vec->CurveAt(0)->selected = c.xSelected;
        vec->CurveAt(1)->selected = c.ySelected;
        // Frames enough that the clicks of a case count apart from the case before.
        for (int i = 0; i < 30; ++i) Frame();
        TypeCurveMaximum(*this, "7");
        EXPECT_FLOAT_EQ(vec->GetRange(0).second, c.xMax);
        EXPECT_FLOAT_EQ(vec->GetRange(1).second, c.yMax);
    }
}

// A rubber band over the area selects the points inside it when it spans more than 10 pixels
// and nothing when it is smaller.
TEST_F(CurveEditorTest, ARubberBandSelectsThePointsInsideItUnlessItIsSmall)
{
    Keys({{0.0, 0.5}, {0.5, 0.2}, {1.0, 0.5}});
    Frame();
    const ImVec2 middle = Point(0.5, 0.2);
    struct Case
    {
        const char* name;
        ImVec2 from, to;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {"around the middle point", ImVec2(middle.x - 30.0f, middle.y - 12.0f), ImVec2(middle.x + 30.0f, middle.y + 12.0f),
         {false, true, false}},
        // Around the point too, but only 9.2 pixels from corner to corner (pressed beside the
        // point's own handle).
        {"under ten pixels", ImVec2(middle.x - 6.0f, middle.y - 5.0f), ImVec2(middle.x + 1.0f, middle.y + 1.0f),
         {false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < curve->KeyCount(); ++i) curve->KeyAt(i).selected = false;
        Drag(c.from, c.to);
        for (size_t i = 0; i < curve->KeyCount(); ++i) EXPECT_EQ(curve->KeyAt(i).selected, c.selected[i]) << i;
    }
}

// The area's menu: "Add point on playhead" keys every curve where it was last evaluated (its
// value within the variable's range) in one undo step, "Reset curve" leaves two keys at the
// current value.
TEST_F(CurveEditorTest, TheAreaMenuKeysThePlayheadAndResetsTheCurve)
{
    variable->SetRange({0.0f, 2.0f}, -1);
    curve->lastTime = 0.25;
    curve->lastValue = 1.5;
    Frame();
    auto choose = [&](const char* label) {
        Click(Point(0.75, 0.9), 1);
        Frame();
        ImVec2 at;
        if (!PopupShown() || !FindMenuEntry(label, at)) return false;
        Click(at);
        Frame();
        return true;
    };
    undo.ClearHistory();
    ASSERT_TRUE(choose("Add point on playhead"));
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_NEAR(curve->KeyAt(1).time, 0.25, 1e-9);
    EXPECT_NEAR(curve->KeyAt(1).value, 0.75, 1e-6);
    ASSERT_FALSE(undo.History().empty());
    EXPECT_EQ(undo.History().back().label, "Creating key frame");
    ASSERT_TRUE(choose("Reset curve"));
    EXPECT_EQ(curve->KeyCount(), 2u);
    EXPECT_NEAR(curve->KeyAt(0).time, 0.0, 1e-9);
    EXPECT_NEAR(curve->KeyAt(1).time, 1.0, 1e-9);
    EXPECT_NEAR(curve->KeyAt(0).value, curve->KeyAt(1).value, 1e-9);
}

// "Move keyframes with layer" in the settings menu turns the layer's keys from fractions of its
// span into seconds on the timeline (they stay where they are), in one undo step that turns
// them back.
TEST_F(CurveEditorTest, MoveKeyframesWithLayerKeepsTheKeysWhereTheyAreAndIsUndone)
{
    Keys({{0.0, 0.5}, {0.5, 0.2}, {1.0, 0.5}});
    Frame();
    undo.ClearHistory();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 settings(l.controlsOrigin.x + style.CellPadding.x + 0.5f * l.B, l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
    Click(settings);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 entry;
    ASSERT_TRUE(FindMenuEntry("Move keyframes with layer", entry));
    Click(entry);
    Frame();
    CloseMenus();
    EXPECT_FALSE(layer->PanWithLayer.Value());
    ASSERT_EQ(curve->KeyCount(), 3u);
    // The layer spans 2 s to 12 s.
    EXPECT_NEAR(curve->KeyAt(0).time, 2.0, 1e-5);
    EXPECT_NEAR(curve->KeyAt(1).time, 7.0, 1e-5);
    EXPECT_NEAR(curve->KeyAt(2).time, 12.0, 1e-5);
    EXPECT_NEAR(curve->KeyAt(1).value, 0.2, 1e-9);
    ASSERT_FALSE(undo.History().empty());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(layer->PanWithLayer.Value());
    EXPECT_NEAR(curve->KeyAt(0).time, 0.0, 1e-5);
    EXPECT_NEAR(curve->KeyAt(1).time, 0.5, 1e-5);
    EXPECT_NEAR(curve->KeyAt(2).time, 1.0, 1e-5);
}

// The settings menu's curve-editor entries: resting on "Show curve values" explains it, also
// while the curve editor holds a layer and "Move keyframes with layer" stands under it, and
// that checkbox is not given the curve values' explanation.
TEST_F(CurveEditorTest, TheCurveValuesTooltipBelongsToItsOwnCheckbox)
{
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 settings(l.controlsOrigin.x + style.CellPadding.x + 0.5f * l.B, l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
    struct Case
    {
        const char* entry;
        const char* tooltip;
    } cases[] = {
        {"Show curve values", "Toggles visibility of curve values in Curve editor."},
        {"Move keyframes with layer", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        Click(settings);
        Frame();
        ASSERT_TRUE(PopupShown());
        ImVec2 entry;
        ASSERT_TRUE(FindMenuEntry(c.entry, entry));
        now += kTooltipDelayNs;
        Frame();
        Frame();  // a tooltip takes its size in the frame after it opens
        EXPECT_EQ(LastTooltipText(), c.tooltip);
        CloseMenus();
    }
}

// The point menu of a Float curve with three points: "Interpolation" gives the point the chosen
// kind in one undo step and closes the menu; "Delete" removes the point ("Removing curve points").
TEST_F(CurveEditorTest, ThePointMenuSetsTheInterpolationAndDeletesThePoint)
{
    Keys({{0.0, 0.5}, {0.5, 0.2}, {1.0, 0.5}});
    for (size_t i = 0; i < curve->KeyCount(); ++i) curve->KeyAt(i).kind = CurveKey_Linear;
    Frame();
    auto openMenuOnMiddle = [&] {
        Click(Point(0.5, 0.2), 1);
        Frame();
        return PopupShown() && curve->KeyAt(1).selected;
    };
    undo.ClearHistory();
    ASSERT_TRUE(openMenuOnMiddle());
    ImVec2 at;
    ASSERT_TRUE(FindIn(0, "Interpolation", at));
    Click(at);
    Frame();
    ASSERT_TRUE(FindIn(1, "Stepped", at));
    Click(at);
    Frame();
    Frame();
    EXPECT_EQ(curve->KeyAt(1).kind, 2);
    EXPECT_EQ(curve->KeyAt(0).kind, CurveKey_Linear);
    EXPECT_EQ(curve->KeyAt(2).kind, CurveKey_Linear);
    ASSERT_FALSE(undo.History().empty());
    EXPECT_EQ(undo.History().back().label, "Setting new interpolate kind for curve points");
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    Mouse(Point(0.25, 0.9), false);
    for (int i = 0; i < 40; ++i) Frame();

    ASSERT_TRUE(openMenuOnMiddle());
    ASSERT_TRUE(FindMenuEntry("Delete", at));
    Click(at);
    Frame();
    ASSERT_EQ(curve->KeyCount(), 2u);
    EXPECT_DOUBLE_EQ(curve->KeyAt(0).time, 0.0);
    EXPECT_DOUBLE_EQ(curve->KeyAt(1).time, 1.0);
    EXPECT_EQ(undo.History().back().label, "Removing curve points");
}

// The point menu's "Value input" takes a value in the variable's range: typed inside it, the
// point takes it (normalised); typed beyond it, the point stops at the range's end.
TEST_F(CurveEditorTest, ThePointMenusValueIsTypedInTheVariablesRange)
{
    variable->SetRange({0.0f, 2.0f}, -1);
    Keys({{0.0, 0.5}, {0.5, 0.25}, {1.0, 0.5}});
    Frame();
    struct Case
    {
        const char* typed;
        double value;
    };
    // No number leaves the point where it is; one beyond a float goes to the range's end.
    for (const Case& c : {Case{"nan", 0.25}, Case{"1.5", 0.75}, Case{"7", 1.0}, Case{"-1e39", 0.0}})
    {
        SCOPED_TRACE(c.typed);
        Mouse(Point(0.25, 0.9), false);
        for (int i = 0; i < 40; ++i) Frame();
        const double before = curve->KeyAt(1).value;
        Click(Point(0.5, before), 1);
        Frame();
        ASSERT_TRUE(PopupShown());
        ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
        ASSERT_NE(menu, nullptr);
        const ImGuiID id = menu->GetID("Value input");
        ImVec2 at;
        bool found = false;
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && !found; y += 3.0f)
        {
            at = ImVec2(menu->Pos.x + 40.0f, y);
            Mouse(at, false);
            Frame();
            found = GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id;
        }
        ASSERT_TRUE(found);
        DoubleClick(at);
        Frame();
        for (int i = 0; i < 12; ++i)
        {
            ImGui::GetIO().KeysDown[8] = true;
            Frame();
            ImGui::GetIO().KeysDown[8] = false;
            Frame();
        }
        ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        Frame();
        PressKey(UiKey_Enter);
        Frame();
        EXPECT_NEAR(curve->KeyAt(1).value, c.value, 1e-6);
        CloseMenus();
    }
}

// Del keeps two points: with all but one point selected, the end farther from the one left
// stays as well.
TEST_F(CurveEditorTest, DeleteWithAllButOnePointSelectedKeepsTheFartherEnd)
{
    struct Case
    {
        const char* name;
        size_t unselected;
        std::vector<double> left;
    };
    const Case cases[] = {
        {"the one left is near the start", 1, {0.3, 1.0}},
        {"the one left is near the end", 2, {0.0, 0.6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Keys({{0.0, 0.5}, {0.3, 0.2}, {0.6, 0.8}, {1.0, 0.5}});
        for (size_t i = 0; i < curve->KeyCount(); ++i) curve->KeyAt(i).selected = i != c.unselected;
        Mouse(Point(0.45, 0.95), false);
        Frame();
        PressKey(kKeyDelete);
        std::vector<double> left;
        for (size_t i = 0; i < curve->KeyCount(); ++i) left.push_back(curve->KeyAt(i).time);
        ASSERT_EQ(left.size(), c.left.size());
        for (size_t i = 0; i < left.size(); ++i) EXPECT_NEAR(left[i], c.left[i], 1e-9) << i;
    }
}

// With no point selected the wheel over the strip zooms the timeline view one level a notch:
// the parts of a notch a touch pad reports add up to one level, and several notches in one
// frame take as many levels.
TEST_F(CurveEditorTest, TheWheelZoomsTheViewALevelANotch)
{
    timeline->View->zoom = 12.0f;
    timeline->View->pan = glm::vec2(0.0f);
    Frame();
    const ImVec2 at = Point(0.5, 0.5);
    Mouse(at, false);
    Frame();
    int turn = 0;
    for (const timelinetest::WheelTurn& c : timelinetest::WheelTurnsFromLevel12())
    {
        ImGui::GetIO().MouseWheel = c.wheel;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        EXPECT_FLOAT_EQ(timeline->View->zoom, c.zoom) << "turn " << turn;
        Frame();
        ++turn;
    }
}

// The wheel over the strip zooms about the pointer as over the lanes: the time under it stays
// under it, whatever the levels a turn crosses.
TEST_F(CurveEditorTest, TheWheelOverTheStripKeepsThePointersTimeUnderIt)
{
    const struct
    {
        float wheel;
        float zoom;
    } turns[] = {{2.0f, 14.0f}, {4.0f, 16.0f}, {1.0f, 13.0f}, {-3.0f, 9.0f}};
    for (const auto& turn : turns)
    {
        SCOPED_TRACE(turn.zoom);
        timeline->View->zoom = 12.0f;
        timeline->View->pan = glm::vec2(0.0f);
        Frame();
        // Dear ImGui takes the pointer at whole pixels: the point under it is its floor.
        const ImVec2 at(std::floor(Point(0.5, 0.5).x), std::floor(Point(0.5, 0.5).y));
        Mouse(at, false);
        Frame();
        ASSERT_EQ(ImGui::GetIO().MousePos.x, at.x);
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const double under = (at.x - l.curveOrigin.x + timeline->View->pan.x) / Pps();
        ImGui::GetIO().MouseWheel = turn.wheel;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        ASSERT_FLOAT_EQ(timeline->View->zoom, turn.zoom);
        Frame();
        const float x = l.curveOrigin.x - timeline->View->pan.x + static_cast<float>(Pps() * under);
        EXPECT_NEAR(x, at.x, 0.05f) << "the time under the pointer stays under it";
    }
}

// The selected points move together: a dragged one carries the others at their distances, the
// wheel over the strip raises their values by a hundredth a notch (with Ctrl it moves them in
// time by a second a notch), each gesture one undo step.
TEST_F(CurveEditorTest, SelectedPointsMoveTogetherByDragAndByTheWheel)
{
    Keys({{0.0, 0.2}, {0.3, 0.4}, {0.6, 0.6}, {1.0, 0.8}});
    curve->KeyAt(1).selected = true;
    curve->KeyAt(2).selected = true;
    curve->selected = true;
    Frame();
    const ImVec2 from = Point(0.3, 0.4);
    const float height = Point(0.3, 0.0).y - Point(0.3, 1.0).y;
    const size_t steps = undo.History().size();
    Drag(from, ImVec2(from.x + 0.05f * (Point(1.0, 0.4).x - Point(0.0, 0.4).x), from.y - 0.1f * height));
    ASSERT_EQ(curve->KeyCount(), 4u);
    EXPECT_NEAR(curve->KeyAt(1).value, 0.5, 0.01);
    EXPECT_NEAR(curve->KeyAt(1).time, 0.35, 0.01);
    EXPECT_NEAR(curve->KeyAt(2).value - curve->KeyAt(1).value, 0.2, 1e-6);
    EXPECT_NEAR(curve->KeyAt(2).time - curve->KeyAt(1).time, 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(curve->KeyAt(0).value, 0.2);  // the unselected ends stay
    EXPECT_DOUBLE_EQ(curve->KeyAt(3).value, 0.8);
    EXPECT_EQ(undo.History().size(), steps + 1);

    struct Notch
    {
        const char* what;
        float wheel;
        bool ctrl;
        double valueStep, timeStep;  // per selected point
    };
    const Notch notches[] = {
        {"up", 1.0f, false, 0.01, 0.0},
        {"two down", -2.0f, false, -0.02, 0.0},
        {"Ctrl up", 1.0f, true, 0.0, 1.0 / layer->Duration()},
    };
    for (const Notch& n : notches)
    {
        SCOPED_TRACE(n.what);
        const double v1 = curve->KeyAt(1).value, v2 = curve->KeyAt(2).value;
        const double t1 = curve->KeyAt(1).time, t2 = curve->KeyAt(2).time;
        const size_t before = undo.History().size();
        Mouse(Point(0.8, 0.1), false);
        Frame();
        ImGui::GetIO().KeyCtrl = n.ctrl;
        ImGui::GetIO().MouseWheel = n.wheel;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        ImGui::GetIO().KeyCtrl = false;
        Frame();
        EXPECT_NEAR(curve->KeyAt(1).value, v1 + n.valueStep, 1e-6);
        EXPECT_NEAR(curve->KeyAt(2).value, v2 + n.valueStep, 1e-6);
        EXPECT_NEAR(curve->KeyAt(1).time, t1 + n.timeStep, 1e-6);
        EXPECT_NEAR(curve->KeyAt(2).time, t2 + n.timeStep, 1e-6);
        EXPECT_DOUBLE_EQ(curve->KeyAt(0).value, 0.2);
        ASSERT_EQ(undo.History().size(), before + 1);
        EXPECT_EQ(undo.History().back().label, "Curve editing");
    }
    // The last notch goes back in one step.
    ASSERT_TRUE(undo.Undo());
    EXPECT_NEAR(curve->KeyAt(2).time - curve->KeyAt(1).time, 0.3, 1e-6);
}

// Selected points of two curves of one variable (the x and y of a Vec2) dragged together are
// one edit: one undo step puts both curves back.
TEST_F(CurveEditorTest, PointsOfTwoCurvesDraggedTogetherAreOneUndoStep)
{
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    auto* vec = dynamic_cast<VVec2Variable*>(custom->CreateVariable(VariableType_Vec2));
    ASSERT_NE(vec, nullptr);
    custom->Vars.items.push_back(vec);
    vec->InputSource.SetSilently(InputSource_Curve);
    variable->Selected = false;
    vec->Selected = true;
    ASSERT_TRUE(vec->CurvesDriveValue());
    ASSERT_GE(vec->curveSet->curves.size(), 2u);
    V1Curve* curves[2] = {vec->CurveAt(0), vec->CurveAt(1)};
    for (int i = 0; i < 2; ++i)
    {
        V1Curve* c = curves[i];
        c->normalized = true;
        c->offset = layer->Start();
        c->scale = layer->Duration();
        c->Points.keys.clear();
        for (const auto& k : {std::array<double, 2>{0.0, 0.5}, {0.5, 0.3 + 0.4 * i}, {1.0, 0.5}})
        {
            auto key = std::make_unique<CurveKey>();
            key->time = k[0];
            key->value = k[1];
            c->Points.keys.push_back(std::move(key));
        }
        c->SortKeys();
        c->KeyAt(1).selected = true;
        c->selected = true;
    }
    Frame();
    Frame();
    const size_t steps = undo.History().size();
    const float height = Point(0.5, 0.0).y - Point(0.5, 1.0).y;
    Drag(Point(0.5, 0.3), ImVec2(Point(0.5, 0.3).x, Point(0.5, 0.3).y + 0.1f * height));
    ASSERT_EQ(curves[0]->KeyCount(), 3u);
    ASSERT_EQ(curves[1]->KeyCount(), 3u);
    EXPECT_NEAR(curves[0]->KeyAt(1).value, 0.2, 0.01);
    EXPECT_NEAR(curves[1]->KeyAt(1).value, 0.6, 0.01);
    EXPECT_EQ(undo.History().size(), steps + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_NEAR(curves[0]->KeyAt(1).value, 0.3, 1e-9);
    EXPECT_NEAR(curves[1]->KeyAt(1).value, 0.7, 1e-9);
}

// A point dragged past the strip's edge (a layer longer than the view) and let go out there is
// still one edit: it is recorded (and so reaches the peers), and one undo puts it back.
TEST_F(CurveEditorTest, APointLetGoPastTheStripsEdgeIsStillOneEdit)
{
    Keys({{0.0, 0.5}, {0.5, 0.3}, {1.0, 0.5}});
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float right = l.curveOrigin.x + l.curveSize.x;
    ASSERT_LT(Point(0.5, 0.3).x, right);
    const size_t steps = undo.History().size();
    Drag(Point(0.5, 0.3), ImVec2(right + 80.0f, Point(0.5, 0.3).y), 4);
    EXPECT_GT(curve->KeyAt(2).time, 1.0) << "the point did not follow the drag";
    EXPECT_FALSE(curve->Points.snapshotTaken) << "the drag's edit was left pending";
    ASSERT_EQ(undo.History().size(), steps + 1);
    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_NEAR(curve->KeyAt(1).time, 0.5, 1e-9);
    EXPECT_NEAR(curve->KeyAt(2).time, 1.0, 1e-9);
}

// A point whose drag loses its button before the release (its variable closed, its layer
// deselected by a peer) still ends as an edit of its own: recorded then, not folded into the
// curve's next edit, which one undo must take back alone.
TEST_F(CurveEditorTest, APointDragThatLosesItsButtonIsStillOneEditOfItsOwn)
{
    struct Case
    {
        const char* how;
        std::function<void(bool)> hide;  // true: hide, false: show again
    } cases[] = {
        {"variable closed", [this](bool hide) { variable->Selected = !hide; }},
        {"layer deselected",
         [this](bool hide) {
             if (hide) timeline->ClearSelection();
             else timeline->SelectElement(layer);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        Keys({{0.0, 0.5}, {0.5, 0.5}, {1.0, 0.5}});
        Frame();
        Frame();
        const size_t steps = undo.History().size();
        const float height = Point(0.5, 0.0).y - Point(0.5, 1.0).y;
        const ImVec2 p = Point(0.5, 0.5);
        Mouse(p, false);
        Frame();
        Mouse(p, true);
        Frame();
        Mouse(ImVec2(p.x, p.y - 0.2f * height), true);
        Frame();
        ASSERT_NEAR(curve->KeyAt(1).value, 0.7, 0.02) << "the point did not follow the drag";
        c.hide(true);
        Mouse(ImVec2(p.x, p.y - 0.3f * height), true);
        Frame();
        Frame();
        Mouse(ImVec2(p.x, p.y - 0.3f * height), false);
        Frame();
        Frame();
        EXPECT_FALSE(curve->Points.snapshotTaken) << "the drag's edit was left pending";
        EXPECT_EQ(undo.History().size(), steps + 1);
        const double dragged = curve->KeyAt(1).value;
        // The next drag of the same point is one step of its own.
        c.hide(false);
        Frame();
        Frame();
        const ImVec2 q = Point(curve->KeyAt(1).time, dragged);
        Drag(q, ImVec2(q.x, q.y + 0.4f * height));
        EXPECT_NEAR(curve->KeyAt(1).value, dragged - 0.4, 0.02);
        ASSERT_TRUE(undo.Undo());
        EXPECT_NEAR(curve->KeyAt(1).value, dragged, 1e-6) << "one undo took back both drags";
        // The history left as it was, with nothing to redo, for the next case to count on.
        ASSERT_TRUE(undo.Redo());
    }
}

// A double click on the strip keys the curve where it was clicked (with the value the curve has
// there), as one undo step, and leaves the editor's pointer at that time.
TEST_F(CurveEditorTest, ADoubleClickAddsAPointWhereItWasClicked)
{
    Keys({{0.0, 0.2}, {1.0, 0.6}});
    curve->KeyAt(0).selected = true;
    Frame();
    const size_t steps = undo.History().size();
    DoubleClick(Point(0.5, 0.9));
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_NEAR(curve->KeyAt(1).time, 0.5, 0.01);
    EXPECT_NEAR(curve->KeyAt(1).value, 0.4, 0.01) << "the point takes the curve's own value there";
    EXPECT_NEAR(GetTimelineEditorPointer().time, layer->Start() + 0.5f * layer->Duration(), 0.05f);
    ASSERT_EQ(undo.History().size(), steps + 1);
    EXPECT_EQ(undo.History().back().label, "Adding curve point");
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(curve->KeyCount(), 2u);
}

TEST_F(CurveEditorTest, AClickOnEmptySpaceDeselectsEveryPoint)
{
    curve->KeyAt(0).selected = true;
    curve->selected = true;
    Click(Point(0.5, 0.9));
    EXPECT_FALSE(curve->KeyAt(0).selected);
    EXPECT_FALSE(curve->selected);
}
}  // namespace

namespace
{
// A Viewport object variable on its curve, over a stage of real stage objects: the point menu
// offers the stage's objects besides "None", and choosing one is the point's object.
class ObjectCurveEditorTest : public TimelineEditorTest
{
protected:
    void SetUp() override
    {
        TimelineEditorTest::SetUp();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        RegisterStageClasses();
        BindStagePinLinks();
        for (const char* name : {"Left screen", "Right screen"})
        {
            auto* actor = CreateObjectWithNewId<ViewportActor>(glm::vec3(0.0f), glm::vec3(1.0f));
            actor->Type = kStageTypeProjector;
            actor->Name.SetText(name);
            ASSERT_TRUE(scene->AddActor(actor)) << name;
            actors.push_back(actor);
        }
        manager->CurvesExpand = true;
        layer = AddLayer(2.0f, 10.0f, 0);
        layer->PanWithLayer.SetSilently(true);
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
        variable = custom->CreateVariable(VariableType_ViewportObject);
        ASSERT_NE(variable, nullptr);
        custom->Vars.items.push_back(variable);
        variable->InputSource.SetSilently(InputSource_Curve);
        variable->Selected = true;
        ASSERT_TRUE(variable->CurvesDriveValue());
        curve = variable->CurveAt(0);
        ASSERT_NE(curve, nullptr);
        curve->Points.keys.clear();
        for (double t : {0.0, 1.0})
        {
            auto key = std::make_unique<CurveKey>();
            key->time = t;
            key->value = 0.5;
            curve->Points.keys.push_back(std::move(key));
        }
        curve->SortKeys();
        timeline->SelectElement(layer);
        Frame();
        Frame();
    }
    void TearDown() override
    {
        UnbindStagePinLinks();
        UnregisterStageClasses();
        TimelineEditorTest::TearDown();
        SetSceneRoot(nullptr);
        scene.reset();
    }
    ImVec2 Point(double fraction, double value)
    {
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float top = l.curveOrigin.y + 4.0f;
        const float bottom = top + l.curveSize.y - 8.0f;
        const float x = l.curveOrigin.x - timeline->View->pan.x + Pps() * (layer->Start() + fraction * layer->Duration());
        return ImVec2(x, top + static_cast<float>(1.0 - value) * (bottom - top));
    }
    std::unique_ptr<SceneRoot> scene;
    std::vector<ViewportActor*> actors;
    VLayer* layer = nullptr;
    VVariable* variable = nullptr;
    V1Curve* curve = nullptr;
};

TEST_F(ObjectCurveEditorTest, ThePointMenuOffersTheStageObjectsAndChoosingOneIsOneUndoStep)
{
    ASSERT_GT(GetTimelineEditorLayout().curveSize.y, 0.0f);
    Click(Point(1.0, 0.5), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ASSERT_TRUE(curve->KeyAt(1).selected);
    // The combo is the menu's first item.
    ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const float frame = ImGui::GetFrameHeight();
    Click(ImVec2(menu->DC.CursorStartPos.x + 20.0f, menu->DC.CursorStartPos.y + frame * 0.5f));
    Frame();
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 2);
    ImGuiWindow* combo = GImGui->OpenPopupStack[1].Window;
    ASSERT_NE(combo, nullptr);
    // Its rows: "None", then the stage objects in the scene's order; the third is the second
    // object.
    const float pitch = ImGui::GetFontSize() + 8.0f;
    const size_t before = undo.History().size();
    Click(ImVec2(combo->DC.CursorStartPos.x + 20.0f, combo->DC.CursorStartPos.y + pitch * 2.0f + ImGui::GetFontSize() * 0.5f));
    Frame();
    EXPECT_EQ(curve->KeyAt(1).object, static_cast<VXObject*>(actors[1]));
    EXPECT_EQ(curve->KeyAt(0).object, nullptr);
    EXPECT_EQ(undo.History().size(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(curve->KeyAt(1).object, nullptr);
}

// A stage object that goes while a point holds it leaves the points; a later point edit is one
// undo step of its own, and undoing it keeps the gone object out of the points.
TEST_F(ObjectCurveEditorTest, APointEditAfterAnObjectWentUndoesOnlyThatEdit)
{
    ASSERT_GT(GetTimelineEditorLayout().curveSize.y, 0.0f);
    curve->KeyAt(0).object = actors[0];
    curve->KeyAt(1).object = actors[1];
    // The removal as the layer's variable list hears of it.
    layer->variables->RemoveItem(RemovalPayload(actors[0]));
    ASSERT_EQ(curve->KeyAt(0).object, nullptr) << "the gone object leaves its point";
    Frame();

    // Point 1's menu: its object combo, then "None".
    Click(Point(1.0, 0.5), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    Click(ImVec2(menu->DC.CursorStartPos.x + 20.0f, menu->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f));
    Frame();
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 2);
    ImGuiWindow* combo = GImGui->OpenPopupStack[1].Window;
    ASSERT_NE(combo, nullptr);
    const size_t before = undo.History().size();
    Click(ImVec2(combo->DC.CursorStartPos.x + 20.0f, combo->DC.CursorStartPos.y + ImGui::GetFontSize() * 0.5f));
    Frame();
    ASSERT_EQ(curve->KeyAt(1).object, nullptr);
    ASSERT_EQ(undo.History().size(), before + 1);

    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(curve->KeyAt(1).object, static_cast<VXObject*>(actors[1])) << "the edit is undone";
    EXPECT_EQ(curve->KeyAt(0).object, nullptr) << "the gone object does not come back with it";
}

// The same removal while a point is being dragged: the drag stays one edit from where it began,
// and undoing it keeps the gone object out.
TEST_F(ObjectCurveEditorTest, AnObjectGoingDuringAPointDragLeavesTheDragOneWholeEdit)
{
    ASSERT_GT(GetTimelineEditorLayout().curveSize.y, 0.0f);
    curve->KeyAt(0).object = actors[0];
    curve->KeyAt(1).object = actors[1];
    Frame();
    const ImVec2 from = Point(1.0, 0.5);
    const float height = Point(1.0, 0.0).y - Point(1.0, 1.0).y;
    Mouse(from, false);
    Frame();
    Mouse(from, true);
    Frame();
    for (int i = 1; i <= 4; ++i)
    {
        Mouse(ImVec2(from.x, from.y - 0.05f * height * static_cast<float>(i)), true);
        Frame();
    }
    ASSERT_GT(curve->KeyAt(1).value, 0.6) << "the point follows the drag";
    layer->variables->RemoveItem(RemovalPayload(actors[0]));
    ASSERT_EQ(curve->KeyAt(0).object, nullptr);
    for (int i = 5; i <= 8; ++i)
    {
        Mouse(ImVec2(from.x, from.y - 0.05f * height * static_cast<float>(i)), true);
        Frame();
    }
    Mouse(ImVec2(from.x, from.y - 0.4f * height), false);
    Frame();
    EXPECT_NEAR(curve->KeyAt(1).value, 0.9, 0.02);

    ASSERT_TRUE(undo.Undo());
    EXPECT_NEAR(curve->KeyAt(1).value, 0.5, 1e-6) << "the whole drag is undone";
    EXPECT_EQ(curve->KeyAt(1).object, static_cast<VXObject*>(actors[1]));
    EXPECT_EQ(curve->KeyAt(0).object, nullptr) << "the gone object does not come back with it";
}

// An object curve's point menu offers its object and no "Interpolation", and its strip shows no
// bounds fields: its keys choose objects, not values in a range.
TEST_F(ObjectCurveEditorTest, AnObjectCurveHasNoInterpolationAndNoBounds)
{
    Click(Point(1.0, 0.5), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 at;
    EXPECT_TRUE(FindIn(0, "Value input", at)) << "the menu is searched where its items are";
    EXPECT_FALSE(FindIn(0, "Interpolation", at));
    PressKey(UiKey_Escape);
    Frame();
    ImGuiWindow* strip = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "TimelineCurveEditor")) strip = w;
    ASSERT_NE(strip, nullptr);
    // Over the place the fields would take, the pointer finds no item of theirs.
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    Mouse(ImVec2(l.curveOrigin.x + l.curveSize.x - 32.0f * UiScale, l.curveOrigin.y + 4.0f + 0.5f * ImGui::GetFrameHeight()), false);
    Frame();
    EXPECT_NE(GImGui->HoveredId, strip->GetID("Max##selectedCurveMax"));
}

// Object names are the operator's: in the point menu's combo one holding "##" is listed and
// previewed whole, and two that agree up to it are two entries, each choosing its own object.
TEST_F(ObjectCurveEditorTest, ObjectNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    ASSERT_GT(GetTimelineEditorLayout().curveSize.y, 0.0f);
    actors[0]->Name.SetText("Screen##left");
    actors[1]->Name.SetText("Screen##right");
    Click(Point(1.0, 0.5), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const float frame = ImGui::GetFrameHeight();
    Click(ImVec2(menu->DC.CursorStartPos.x + 20.0f, menu->DC.CursorStartPos.y + frame * 0.5f));
    Frame();
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 2);
    ImGuiWindow* combo = GImGui->OpenPopupStack[1].Window;
    ASSERT_NE(combo, nullptr);
    const std::string listed = LettersDrawnInWindow(combo);
    EXPECT_NE(listed.find("Screen##left"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Screen##right"), std::string::npos) << listed;
    // The second object's row, under its id, as a name row (ui/Buttons.h NameSelectable) draws it.
    const ImGuiID wanted = NameRowId(combo, static_cast<int>(actors[1]->VXId()));
    ImVec2 entry(-1.0f, -1.0f);
    for (float y = combo->Pos.y + 2.0f; y < combo->Pos.y + combo->Size.y && entry.y < 0.0f; y += 2.0f)
    {
        Mouse(ImVec2(combo->Pos.x + 20.0f, y), false);
        Frame();
        Frame();
        if (GImGui->HoveredId == wanted) entry = ImVec2(combo->Pos.x + 20.0f, y + 1.0f);
    }
    ASSERT_GE(entry.y, 0.0f) << "the entry of the second object was not found";
    Click(entry);
    Frame();
    EXPECT_EQ(curve->KeyAt(1).object, static_cast<VXObject*>(actors[1]));
    ASSERT_GE(GImGui->OpenPopupStack.Size, 1);
    const std::string preview = LettersDrawnInWindow(GImGui->OpenPopupStack[0].Window);
    EXPECT_NE(preview.find("Screen##right"), std::string::npos) << preview;
}

// A point added on an object curve holds what the curve holds there, and a point added onto an
// existing one (within a thirtieth of a second) keeps that point's object: adding a point never
// changes what the curve plays.
TEST_F(ObjectCurveEditorTest, AnAddedPointKeepsTheObjectTheCurveHoldsThere)
{
    ASSERT_GT(GetTimelineEditorLayout().curveSize.y, 0.0f);
    curve->KeyAt(0).object = actors[0];
    curve->KeyAt(1).object = actors[1];
    // Away from the point's button, at the time of the last point and in the middle.
    for (const double fraction : {1.0, 0.5})
    {
        SCOPED_TRACE(fraction);
        HoldKey(kKeyK, true);
        Click(Point(fraction, 0.1));
        HoldKey(kKeyK, false);
        Frame();
    }
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_EQ(curve->KeyAt(0).object, static_cast<VXObject*>(actors[0]));
    EXPECT_NEAR(curve->KeyAt(1).time, 0.5, 0.02);
    EXPECT_EQ(curve->KeyAt(1).object, static_cast<VXObject*>(actors[0])) << "the new point changed what the curve plays";
    EXPECT_EQ(curve->KeyAt(2).object, static_cast<VXObject*>(actors[1])) << "the point added onto the last one lost its object";

    // "Add point on playhead" at the last point's time keeps its object too.
    timeline->JumpToFromEditor(layer->Start() + layer->Duration(), false);
    Frame();
    Frame();
    Click(Point(0.25, 0.1), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 entry;
    ASSERT_TRUE(FindMenuEntry("Add point on playhead", entry));
    Click(entry);
    Frame();
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_EQ(curve->KeyAt(2).object, static_cast<VXObject*>(actors[1]));
}
}  // namespace

// A section's label is black on a light band and white on a dark one by the band colour's
// BT.709 luminance (0..255, black above 128): a green of 190 (luminance 136) takes black, a
// green of 170 (122) white, as do pure red (54) and a light grey.
TEST_F(TimelineEditorTest, ASectionsLabelIsBlackOnALightBandAndWhiteOnADarkOne)
{
    VXSection* section = timeline->Sections.Items().front();
    ASSERT_NE(section, nullptr);
    section->Name.SetText("Intro");
    struct Case
    {
        glm::vec3 colour;
        ImU32 text;
    } cases[] = {
        {glm::vec3(0.0f, 190.0f / 255.0f, 0.0f), IM_COL32(0, 0, 0, 255)},
        {glm::vec3(0.0f, 170.0f / 255.0f, 0.0f), IM_COL32(255, 255, 255, 255)},
        {glm::vec3(1.0f, 0.0f, 0.0f), IM_COL32(255, 255, 255, 255)},
        {glm::vec3(0.8f, 0.8f, 0.8f), IM_COL32(0, 0, 0, 255)},
    };
    for (const Case& c : cases)
    {
        section->Color.SetSilently(c.colour);
        Frame();
        Frame();
        // The label's glyphs: opaque, textured vertices in the section strip, from its left end
        // on for the width of the name.
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float x0 = X(section->Start());
        const ImVec2 uvWhite = ImGui::GetIO().Fonts->TexUvWhitePixel;
        std::set<ImU32> colours;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.pos.x >= x0 && v.pos.x <= x0 + 200.0f && v.pos.y >= l.timeAreaOrigin.y &&
                    v.pos.y <= l.timeAreaOrigin.y + l.L && (v.col >> IM_COL32_A_SHIFT) == 255 &&
                    (v.uv.x != uvWhite.x || v.uv.y != uvWhite.y))
                    colours.insert(v.col);
        EXPECT_EQ(colours, std::set<ImU32>{c.text}) << c.colour.x << "," << c.colour.y << "," << c.colour.z;
    }
}

// A long name of a script with two-byte letters is cut at a letter, never inside one: the band
// shows the letters that fit and no replacement mark after them.
TEST_F(TimelineEditorTest, ASectionsLongLabelIsCutAtALetterBoundary)
{
    VXSection* section = timeline->Sections.Items().front();
    ASSERT_NE(section, nullptr);
    section->Position.SetSilently(glm::vec3(section->Start(), 600.0f, 0.0f));
    manager->ShowPlayTimes = false;
    manager->ShowCueNumbers = false;
    auto glyphs = [&](const std::string& name) {
        section->Name.SetText(name.c_str());
        Frame();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float x0 = X(section->Start());
        const ImVec2 uvWhite = ImGui::GetIO().Fonts->TexUvWhitePixel;
        std::vector<std::pair<float, float>> quads;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.pos.x >= x0 && v.pos.y >= l.timeAreaOrigin.y && v.pos.y <= l.timeAreaOrigin.y + l.L &&
                    (v.uv.x != uvWhite.x || v.uv.y != uvWhite.y))
                    quads.emplace_back(v.pos.x, v.uv.x);
        std::sort(quads.begin(), quads.end());
        return quads;
    };
    std::string letters;
    for (int i = 0; i < 40; ++i) letters += "\xD0\x96";  // Cyrillic Zhe, two bytes each
    // 63 bytes hold 31 whole letters.
    const auto cut = glyphs(letters);
    const auto whole = glyphs(letters.substr(0, 62));
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(cut.size(), whole.size()) << "glyph vertices of the cut label";
    EXPECT_EQ(cut, whole);
}

// "Delete empty tracks" in the settings menu: the lanes that hold no layer go, a locked lane
// stays, and the layers keep their own lanes as the lanes above them go; when every lane is
// empty one stays. Each is one undo step that brings every lane back.
TEST_F(TimelineEditorTest, DeleteEmptyTracksKeepsLanesWithLayersLockedLanesAndOneLane)
{
    struct Case
    {
        const char* name;
        int lanes;
        std::vector<int> layerLanes;   // a layer on each of these lanes
        std::vector<int> lockedLanes;  // locked lanes
        std::vector<int> kept;         // the original indices of the lanes left, in order
    };
    const Case cases[] = {
        {"layers on two lanes, one locked empty lane", 5, {1, 3}, {2}, {1, 2, 3}},
        {"every lane empty", 3, {}, {}, {0}},
        {"nothing empty", 2, {0, 1}, {}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        while (static_cast<int>(timeline->Lanes.Size()) < c.lanes) timeline->AddLane();
        while (static_cast<int>(timeline->Lanes.Size()) > c.lanes) timeline->RemoveLane(static_cast<int>(timeline->Lanes.Size()) - 1);
        std::vector<TimelineLane*> lanes = timeline->Lanes.Items();
        for (int i = 0; i < c.lanes; ++i)
        {
            lanes[i]->Name.SetText(("Track " + std::to_string(i)).c_str());
            lanes[i]->Locked.SetSilently(std::find(c.lockedLanes.begin(), c.lockedLanes.end(), i) != c.lockedLanes.end());
        }
        std::vector<VLayer*> layers;
        for (int lane : c.layerLanes) layers.push_back(AddLayer(2.0f + 8.0f * static_cast<float>(layers.size()), 5.0f, lane));
        undo.ClearHistory();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 settings(l.controlsOrigin.x + style.CellPadding.x + 0.5f * l.B,
                              l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
        Click(settings);
        Frame();
        ASSERT_TRUE(PopupShown());
        ImVec2 entry;
        ASSERT_TRUE(FindMenuEntry("Delete empty tracks", entry));
        Click(entry);
        Frame();
        std::vector<std::string> names;
        for (TimelineLane* lane : timeline->Lanes.Items()) names.emplace_back(lane->Name.Text());
        std::vector<std::string> expected;
        for (int k : c.kept) expected.push_back("Track " + std::to_string(k));
        EXPECT_EQ(names, expected);
        // Each layer is still on the lane it was on.
        for (size_t k = 0; k < layers.size(); ++k)
        {
            const int lane = layers[k]->Lane();
            ASSERT_GE(lane, 0);
            ASSERT_LT(lane, static_cast<int>(timeline->Lanes.Size()));
            EXPECT_EQ(std::string(timeline->Lanes.Items()[lane]->Name.Text()), "Track " + std::to_string(c.layerLanes[k]));
        }
        const bool changed = expected.size() != static_cast<size_t>(c.lanes);
        EXPECT_EQ(undo.History().size(), changed ? 1u : 0u);
        if (changed)
        {
            ASSERT_TRUE(undo.Undo());
            EXPECT_EQ(static_cast<int>(timeline->Lanes.Size()), c.lanes);
            for (size_t k = 0; k < layers.size(); ++k) EXPECT_EQ(layers[k]->Lane(), c.layerLanes[k]);
        }
        CloseMenus();
        for (VLayer* layer : layers) timeline->RemoveLayer(layer);
        undo.ClearHistory();
    }
}

// The time bar's menus: over a section, the select entries pick sections by their start against
// the pointer, "Jump to section" goes to the section's start, "Delete & shift sections" removes
// the section and closes its gap in one undo step; over no section, "Jump here" goes to the
// pointer's time.
TEST_F(TimelineEditorTest, TheTimeBarMenusSelectJumpAndDeleteSections)
{
    VXSection* first = timeline->Sections.Items().front();
    first->Position.SetSilently(glm::vec3(0.0f, 6.0f, 0.0f));
    VXSection* second = timeline->CreateSectionAt(8.0f);
    VXSection* third = timeline->CreateSectionAt(16.0f);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    second->Position.SetSilently(glm::vec3(8.0f, 4.0f, 0.0f));
    third->Position.SetSilently(glm::vec3(16.0f, 4.0f, 0.0f));
    timeline->Sections.PushBack(second);
    timeline->Sections.PushBack(third);
    first->Name.SetText("First");
    second->Name.SetText("Second");
    third->Name.SetText("Third");
    timeline->SortSections();
    timeline->ClearSelection();
    undo.ClearHistory();
    Frame();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    auto chooseInSectionMenu = [&](float at, const char* label) {
        Click(ImVec2(X(at), stripY), 1);
        Frame();
        ImVec2 entry;
        if (!PopupShown() || !FindMenuEntry(label, entry)) return false;
        Click(entry);
        Frame();
        return true;
    };
    auto selectedNames = [&] {
        std::vector<std::string> names;
        for (VXSection* s : timeline->Sections.Items())
            if (s->selected) names.emplace_back(s->Name.Text());
        return names;
    };

    struct SelectCase
    {
        const char* label;
        std::vector<std::string> selected;
    };
    // The pointer at 10 s, inside the second section (which starts before it).
    for (const SelectCase& c : {SelectCase{"Select all", {"First", "Second", "Third"}},
                                SelectCase{"Select sections to the left", {"First", "Second"}},
                                SelectCase{"Select sections to the right", {"Third"}}})
    {
        ASSERT_TRUE(chooseInSectionMenu(10.0f, c.label)) << c.label;
        EXPECT_EQ(selectedNames(), c.selected) << c.label;
    }

    ASSERT_TRUE(chooseInSectionMenu(10.0f, "Jump to section"));
    EXPECT_NEAR(timeline->GetPlayhead(true), 8.0, 1e-6);

    // Over no section (between the second and the third).
    Click(ImVec2(X(14.0), stripY), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 entry;
    ASSERT_TRUE(FindMenuEntry("Jump here", entry));
    Click(entry);
    Frame();
    // The pointer's time to a pixel, on a whole frame.
    const double here = timeline->GetPlayhead(true);
    EXPECT_NEAR(here, 14.0, 1.0 / 25.0 + 1e-4);
    EXPECT_NEAR(here * 25.0, std::round(here * 25.0), 1e-3);

    undo.ClearHistory();
    ASSERT_TRUE(chooseInSectionMenu(10.0f, "Delete & shift sections"));
    std::vector<std::string> names;
    for (VXSection* s : timeline->Sections.Items()) names.emplace_back(s->Name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Third"}));
    EXPECT_FLOAT_EQ(third->Start(), 12.0f);
    EXPECT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Sections.Size(), 3u);
    EXPECT_FLOAT_EQ(third->Start(), 16.0f);
}

// The marker menu's "Add layer here" makes a layer at the marker's time with the default length
// in one undo step ("Creating layer"), and "Jump to marker" takes the playhead to the marker.
TEST_F(TimelineEditorTest, TheMarkerMenuAddsALayerAtTheMarkerAndJumpsToIt)
{
    VMarker* marker = timeline->AddMarkerAt(12.0);
    ASSERT_NE(marker, nullptr);
    const size_t layers = timeline->Layers.Size();
    undo.ClearHistory();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float labelY = l.lanesOrigin.y + l.L * 0.5f;
    auto choose = [&](const char* label) {
        Click(ImVec2(X(12.0) + 6.0f, labelY), 1);
        Frame();
        ImVec2 entry;
        if (!PopupShown() || !FindMenuEntry(label, entry)) return false;
        Click(entry);
        Frame();
        return true;
    };
    ASSERT_TRUE(choose("Add layer here"));
    ASSERT_EQ(timeline->Layers.Size(), layers + 1);
    VLayer* made = timeline->Layers.Items().back();
    EXPECT_FLOAT_EQ(made->Start(), 12.0f);
    EXPECT_FLOAT_EQ(made->Duration(), GetTimelineEditorPreferences().defaultLayerDuration);
    EXPECT_GE(made->Lane(), 0);
    EXPECT_LT(made->Lane(), static_cast<int>(timeline->Lanes.Size()));
    ASSERT_EQ(undo.History().size(), 1u);
    EXPECT_EQ(undo.History().back().label, "Creating layer");
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(timeline->Layers.Size(), layers);

    timeline->JumpTo(3.0f, false);
    ASSERT_TRUE(choose("Jump to marker"));
    EXPECT_NEAR(timeline->GetPlayhead(true), 12.0, 1e-6);
}

// "Add layer here" never puts a layer on a locked lane nor over a layer already there: the new
// layer takes the first free lane from the one under the pointer on, and the layers of the
// timeline keep their lanes and times.
TEST_F(TimelineEditorTest, TheMarkerMenuAddsItsLayerOnAFreeUnlockedLane)
{
    struct Case
    {
        const char* name;
        bool lockLanes;
        bool fillLanes;
    } cases[] = {{"every lane locked", true, false}, {"every lane taken at the marker", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VMarker* marker = timeline->AddMarkerAt(12.0);
        ASSERT_NE(marker, nullptr);
        std::vector<VLayer*> before;
        const int lanes = static_cast<int>(timeline->Lanes.Size());
        for (int lane = 0; lane < lanes; ++lane)
        {
            if (c.fillLanes) before.push_back(AddLayer(10.0f, 10.0f, lane));
            if (c.lockLanes) timeline->Lanes.Items()[static_cast<size_t>(lane)]->Locked.SetSilently(true);
        }
        undo.ClearHistory();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        Click(ImVec2(X(12.0) + 6.0f, l.lanesOrigin.y + l.L * 0.5f), 1);
        Frame();
        ImVec2 entry;
        ASSERT_TRUE(PopupShown() && FindMenuEntry("Add layer here", entry));
        Click(entry);
        Frame();
        VLayer* made = nullptr;
        for (VLayer* layer : timeline->Layers.Items())
            if (std::find(before.begin(), before.end(), layer) == before.end()) made = layer;
        ASSERT_NE(made, nullptr);
        EXPECT_FLOAT_EQ(made->Start(), 12.0f);
        EXPECT_FALSE(timeline->GetLaneFlag(made->Lane(), 48)) << "lane " << made->Lane();
        for (size_t i = 0; i < before.size(); ++i)
        {
            EXPECT_EQ(before[i]->Lane(), static_cast<int>(i));
            EXPECT_FLOAT_EQ(before[i]->Start(), 10.0f);
            EXPECT_FALSE(made->Lane() == before[i]->Lane()) << "over the layer of lane " << i;
        }
        // One undo step takes the layer away, with the lane made for it.
        ASSERT_EQ(undo.History().size(), 1u);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(timeline->Layers.Size(), before.size());
        EXPECT_EQ(static_cast<int>(timeline->Lanes.Size()), lanes);
        for (VLayer* layer : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(layer);
        for (TimelineLane* lane : timeline->Lanes.Items()) lane->Locked.SetSilently(false);
        timeline->RemoveMarker(marker);
        Frame();
    }
}

// Ctrl + double-click on a marker's label acts as the playhead passing it; a plain double-click
// does not, nor does either while timecode drives the timeline (whose "Jump to marker" is then
// disabled too).
TEST_F(TimelineEditorTest, CtrlDoubleClickOnAMarkerTriggersItUnlessTimecodeDrivesTheTimeline)
{
    VMarker* marker = timeline->AddMarkerAt(12.0);
    ASSERT_NE(marker, nullptr);
    const int32_t initial = marker->TriggerCount;
    Frame();
    // Where the label is now: a running timeline's view follows its playhead.
    const auto label = [&] {
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        return ImVec2(X(12.0) + 6.0f, l.lanesOrigin.y + l.L * 0.5f);
    };
    const auto doubleClick = [&](bool ctrl) {
        const int32_t before = marker->TriggerCount;
        // Long enough after the last click that this one counts as the first of two.
        for (int i = 0; i < 30; ++i) Frame();
        ImGui::GetIO().KeyCtrl = ctrl;
        DoubleClick(label());
        ImGui::GetIO().KeyCtrl = false;
        Frame();
        marker->TriggerGuard = 0;  // the frame's guard, which the playhead step would reset
        return marker->TriggerCount - before;
    };
    EXPECT_EQ(doubleClick(false), 0);
    EXPECT_EQ(doubleClick(true), 1);
    EXPECT_NEAR(marker->Time(), 12.0f, 1e-6f) << "the clicks do not move it";
    EXPECT_NEAR(timeline->GetPlayhead(true), 12.0, 1e-6) << "its action (no change of state) brings the playhead";

    timeline->JumpTo(3.0f, false);
    timeline->Engaged.Set(true);
    timeline->EnterPlayState(PlayheadMode_Play);
    timeline->SyncRecord.valid = 1;
    timeline->SyncRecord.chasing = 1;
    TimelinePlayheadLock() = true;
    ASSERT_TRUE(IsTimelineDrivenExternally(timeline));
    for (int i = 0; i < 30; ++i) Frame();
    timeline->ClearSelection();
    Click(label());
    ASSERT_TRUE(marker->selected) << "the label is under the pointer";
    EXPECT_EQ(doubleClick(true), 0);
    Click(label(), 1);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 entry;
    ASSERT_TRUE(FindMenuEntry("Jump to marker", entry));
    const double playhead = timeline->GetPlayhead(true);
    Click(entry);
    Frame();
    EXPECT_NEAR(timeline->GetPlayhead(true), playhead, 0.5) << "a disabled entry does not jump";
    EXPECT_LT(timeline->GetPlayhead(true), 11.0);
    EXPECT_EQ(marker->TriggerCount, initial + 1) << "only the one free Ctrl + double-click acted";
    TimelinePlayheadLock() = false;
}

// Which handles a marker offers: a locked one only its label, which selects it but does not
// drag it; one that stops short of a section by less than 2 pixels has no label handle (the
// section's takes the click) yet is dragged by its line.
TEST_F(TimelineEditorTest, LockedMarkersAndMarkersJustBeforeASectionKeepOnlyTheirOwnHandles)
{
    struct Case
    {
        const char* name;
        bool locked;
        bool beforeSection;
        bool labelSelects;
        bool lineDrags;
    } cases[] = {
        {"free", false, false, true, true},
        {"locked", true, false, true, false},
        {"one pixel before a section", false, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Frame();
        const double at = c.beforeSection ? 12.0 - 1.0 / Pps() : 12.0;
        VMarker* marker = timeline->AddMarkerAt(12.0);
        ASSERT_NE(marker, nullptr);
        marker->Position.SetSilently(glm::vec3(static_cast<float>(at), 0.0f, 0.0f));  // off the frame grid
        VXSection* section = nullptr;
        if (c.beforeSection)
        {
            section = timeline->CreateSectionAt(12.0f);
            ASSERT_NE(section, nullptr);
            section->Position.SetSilently(glm::vec3(12.0f, 4.0f, 0.0f));
            timeline->Sections.PushBack(section);
            timeline->SortSections();
            ASSERT_FLOAT_EQ(timeline->FindNextSectionStart(marker->Time()), 12.0f);
        }
        if (c.locked) marker->Locked.Set(true);
        timeline->ClearSelection();
        undo.ClearHistory();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        Click(ImVec2(X(at) + 6.0f, l.lanesOrigin.y + l.L * 0.5f));
        EXPECT_EQ(marker->selected, c.labelSelects);

        timeline->ClearSelection();
        Frame();
        const float y = LaneMiddle(1);
        Drag(ImVec2(X(at), y), ImVec2(X(6.0), y));
        if (c.lineDrags)
            EXPECT_NEAR(marker->Time(), 6.0f, 0.05f);
        else
            EXPECT_NEAR(marker->Time(), static_cast<float>(at), 1e-6f);
        EXPECT_EQ(undo.History().size(), c.lineDrags ? 1u : 0u);
        if (section) timeline->RemoveSection(section);
        timeline->RemoveMarker(marker);
        Frame();
    }
}

// A marker's label tells its action by its shape: with "No change" the play state it sets (an
// arrow for the running states, a pause bar, a stop square), and a flag for a jump.
TEST_F(TimelineEditorTest, AMarkersLabelShapeTellsItsAction)
{
    VMarker* marker = timeline->AddMarkerAt(30.0);
    ASSERT_NE(marker, nullptr);
    marker->Name.SetText("M");
    struct Case
    {
        int mode, state;
        const char* shape;
    } cases[] = {
        {MarkerMode_NoChange, 1, "arrow"}, {MarkerMode_NoChange, 3, "arrow"}, {MarkerMode_NoChange, 4, "arrow"},
        {MarkerMode_NoChange, 2, "pause"}, {MarkerMode_NoChange, 0, "stop"},  {MarkerMode_NoChange, 6, "plain"},
        {MarkerMode_NoChange, 5, "flag"},  {MarkerMode_GoToNextMarker, 1, "flag"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.state));
        marker->Mode.SetSilently(c.mode);
        marker->State.SetSilently(c.state);
        Frame();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float x = X(30.0), top = l.lanesOrigin.y, L = l.L;
        const float p = 2.0f * ImGui::GetStyle().ItemSpacing.y;
        const float w = ImGui::CalcTextSize("M").x;
        const float r = x + w + 2.0f * p;
        const std::string shape = c.shape;
        // A filled polygon's smoothed edge moves its corner vertices by up to a pixel or so.
        constexpr float kCorner = 1.5f;
        EXPECT_EQ(DrawnAt(ImVec2(r + L / 2.0f, top + L / 2.0f), kCorner), shape == "arrow");
        EXPECT_EQ(DrawnAt(ImVec2(x + w + p + 0.75f * L, top)), shape == "pause");
        EXPECT_EQ(DrawnAt(ImVec2(r + L - 8.0f, top + 4.0f)), shape == "stop");
        EXPECT_EQ(DrawnAt(ImVec2(r + L / 2.0f, top), kCorner), shape == "flag");
        // Every shape but the flag has the label's rectangle, whose right edge ends at the text.
        EXPECT_EQ(DrawnAt(ImVec2(r, top), kCorner), shape != "flag");
    }
}

namespace
{
// The layer menu's "Template" submenu and its two dialogs, writing into a user template folder
// of the test's own.
class LayerTemplateDialogTest : public TimelineEditorTest
{
protected:
    void SetUp() override
    {
        TimelineEditorTest::SetUp();
        GetLayerTemplates().clear();
        LayerTemplateHooks& hooks = GetLayerTemplateHooks();
        hooks.userFolder = [this] { return folder.Path(); };
        hooks.versionText = [] { return std::string("4.0.0-test"); };
        layer = AddLayer(2.0f, 6.0f, 1);
        Frame();
    }
    void TearDown() override
    {
        GetLayerTemplateHooks() = LayerTemplateHooks{};
        GetLayerTemplates().clear();
        TimelineEditorTest::TearDown();
    }
    void AddNodeToLayer()
    {
        VLayerNode* node = CreateNodeOfType(kOnSyncSessionJoinNodeType, layer, glm::vec2(0.0f));
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(layer->AddNode(node));
    }
    // Right click on the layer, then "Template" and the entry of that label in it.
    bool ChooseTemplateEntry(const char* label)
    {
        Click(ImVec2(X(4.0), LaneMiddle(1)), 1);
        Frame();
        ImVec2 at;
        if (!PopupShown() || !FindMenuEntry("Template", at)) return false;
        for (int i = 0; i < 4; ++i) Frame();
        if (!FindIn(1, label, at)) return false;
        Click(at);
        Frame();
        Frame();
        return true;
    }
    // The dialog open now: its name field takes the text, then Enter.
    bool TypeNameAndEnter(const char* name)
    {
        ImVec2 at;
        if (!FindIn(0, "Name##templates", at)) return false;
        Click(at);
        Frame();
        ImGui::GetIO().AddInputCharactersUTF8(name);
        Frame();
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Enter] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Enter] = false;
        Frame();
        Frame();
        return true;
    }
    size_t FilesInFolder()
    {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) n += entry.is_regular_file() ? 1 : 0;
        return n;
    }

    vxtest::TempFolder folder;
    VLayer* layer = nullptr;
};
}  // namespace

// A template's hotkey letter makes a layer from it: held while clicking an empty spot of the
// lanes, there (any template); with Alt, at the playhead on the pointer's lane (stock templates
// only). Each is one undo step; a locked lane takes none.
TEST_F(LayerTemplateDialogTest, AHotkeyLetterMakesALayerFromItsTemplateAtThePointerOrWithAltAtThePlayhead)
{
    AddNodeToLayer();
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Hot", ""));
    LayerTemplateInfo* hot = nullptr;
    for (const auto& info : GetLayerTemplates())
        if (info && info->name == "Hot") hot = info.get();
    ASSERT_NE(hot, nullptr);
    hot->shortcut = 'k' - 'a';
    timeline->JumpTo(40.0f, false);
    struct Case
    {
        bool alt, stock, laneLocked;
        bool made;
        float start;  // of the made layer
    } cases[] = {
        {false, false, false, true, 30.0f},  // a user template, at the pointer
        {false, true, false, true, 30.0f},   // a stock one too
        {true, true, false, true, 40.0f},    // Alt: at the playhead
        {true, false, false, false, 0.0f},   // Alt takes stock templates only
        {false, false, true, false, 0.0f},   // a locked lane takes none
        {true, true, true, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.alt ? "Alt+K" : "K+click") + (c.stock ? ", stock" : ", user") +
                     (c.laneLocked ? ", locked lane" : ""));
        hot->stock = c.stock;
        timeline->Lanes.Items()[0]->Locked.SetSilently(c.laneLocked);
        const size_t layersBefore = timeline->Layers.Size();
        const ImVec2 at(X(30.0), LaneMiddle(0));
        for (int i = 0; i < 30; ++i) Frame();  // the last case's click is no half of a double-click
        undo.ClearHistory();
        if (c.alt)
        {
            Mouse(at, false);
            Frame();
            ImGui::GetIO().KeyAlt = true;
            PressKey('k');
            ImGui::GetIO().KeyAlt = false;
        }
        else
        {
            HoldKey('k', true);
            Click(at);
            HoldKey('k', false);
        }
        Frame();
        if (!c.made)
        {
            EXPECT_EQ(timeline->Layers.Size(), layersBefore);
            EXPECT_TRUE(undo.History().empty());
            continue;
        }
        ASSERT_EQ(timeline->Layers.Size(), layersBefore + 1);
        VLayer* made = nullptr;
        for (VLayer* l : timeline->Layers.Items())
            if (l != layer && l->Lane() == 0 && std::fabs(l->Start() - c.start) < 0.1f) made = l;
        ASSERT_NE(made, nullptr) << "a layer on lane 0 at " << c.start;
        EXPECT_NE(made->sourceTemplateName.find("Hot.lay"), std::string::npos) << made->sourceTemplateName;
        ASSERT_EQ(undo.History().size(), 1u);
        EXPECT_EQ(undo.History().back().label, "Creating layer from template");
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(timeline->Layers.Size(), layersBefore);
    }
}

// "Create template from layer" on a layer without nodes says so and makes nothing; with a node
// it writes the named user template; a name already taken leaves the dialog open and writes
// nothing more.
TEST_F(LayerTemplateDialogTest, CreateTemplateFromLayerWritesANamedTemplateAndRefusesAnEmptyLayerOrATakenName)
{
    vxtest::LogCapture log;
    layer->ClearContent();
    ASSERT_TRUE(layer->nodes.empty());
    ASSERT_TRUE(ChooseTemplateEntry("Create template from layer"));
    ASSERT_TRUE(PopupShown());
    ImVec2 at;
    EXPECT_FALSE(FindIn(0, "Name##templates", at));  // an empty layer offers no name
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_EQ(FilesInFolder(), 0u);

    AddNodeToLayer();
    ASSERT_TRUE(ChooseTemplateEntry("Create template from layer"));
    ASSERT_TRUE(PopupShown());
    ASSERT_TRUE(TypeNameAndEnter("Opening"));
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Opening.lay"));
    EXPECT_TRUE(log.Contains("Template \"Opening.lay\" created")) << log.Text();
    bool listed = false;
    for (const auto& info : GetLayerTemplates()) listed = listed || (info && info->name == "Opening");
    EXPECT_TRUE(listed);

    // The same name again: Create stays disabled and Enter writes nothing.
    ASSERT_TRUE(ChooseTemplateEntry("Create template from layer"));
    ASSERT_TRUE(TypeNameAndEnter("Opening"));
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(FilesInFolder(), 1u);
    CloseMenus();
}

// The template's name becomes its file name in the templates folder: a typed name never holds
// a path separator, so that a name with "/", "\\" or ".." still writes inside that folder.
TEST_F(LayerTemplateDialogTest, ATypedNameWithSeparatorsOrDotsStillWritesInsideTheTemplatesFolder)
{
    AddNodeToLayer();
    struct Case
    {
        const char* typed;
        const char* file;
    } cases[] = {{"../Escape", "..Escape.lay"}, {"a/b", "ab.lay"}, {"..\\Back", "..Back.lay"}, {"..", "...lay"}};
    size_t written = 0;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(ChooseTemplateEntry("Create template from layer")) << c.typed;
        ASSERT_TRUE(TypeNameAndEnter(c.typed)) << c.typed;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / c.file)) << c.typed;
        EXPECT_EQ(FilesInFolder(), ++written) << c.typed;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path().parent_path() / "Escape.lay"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path().parent_path() / "Back.lay"));
}

// "Update this layer" in the menu of a layer made from a template puts the template's program
// in its place: a new layer with the old one's place, length, lane and name, in one undo step
// that brings the old layer back. A layer made from no template offers no update.
TEST_F(LayerTemplateDialogTest, UpdateThisLayerInTheLayerMenuReplacesTheLayerByItsTemplate)
{
    AddNodeToLayer();
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Base", ""));
    const auto openMenu = [&] {
        Click(ImVec2(X(4.0), LaneMiddle(1)), 1);
        Frame();
        return PopupShown();
    };
    ImVec2 at;
    ASSERT_TRUE(openMenu());
    EXPECT_FALSE(FindMenuEntry("Update this layer", at));
    CloseMenus();

    // The layer now carries the template's note, and a program of its own besides.
    layer->sourceTemplateName = "Template: Base.lay\nUpdated: 01. Jan 27, 10:00:00";
    layer->Name.SetText("Act one");
    const size_t templateNodes = layer->nodes.size();
    VLayerNode* second = CreateNodeOfType(kOnSyncSessionJoinNodeType, layer, glm::vec2(200.0f, 0.0f));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(layer->AddNode(second));
    ASSERT_EQ(layer->nodes.size(), templateNodes + 1);
    const uint32_t oldId = static_cast<VXTimelineElement*>(layer)->VXId();
    undo.ClearHistory();

    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(FindMenuEntry("Update this layer", at));
    Click(at);
    Frame();
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    VLayer* fresh = timeline->Layers.Items()[0];
    EXPECT_NE(static_cast<VXTimelineElement*>(fresh)->VXId(), oldId);
    EXPECT_EQ(fresh->nodes.size(), templateNodes);
    EXPECT_FLOAT_EQ(fresh->Start(), 2.0f);
    EXPECT_FLOAT_EQ(fresh->Duration(), 6.0f);
    EXPECT_EQ(fresh->Lane(), 1);
    EXPECT_STREQ(fresh->Name.Text(), "Act one");
    EXPECT_NE(fresh->sourceTemplateName.find("Template: Base.lay"), std::string::npos);
    ASSERT_EQ(undo.History().size(), 1u);

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(static_cast<VXTimelineElement*>(timeline->Layers.Items()[0])->VXId(), oldId);
    EXPECT_EQ(timeline->Layers.Items()[0]->nodes.size(), templateNodes + 1);
}

// A user template whose name holds "##" is offered whole, each by its own entry.
TEST_F(LayerTemplateDialogTest, OverwriteOffersTemplateNamesWhole)
{
    for (const char* name : {"Mine ##1", "Mine ##2"})
    {
        auto mine = std::make_unique<LayerTemplateInfo>();
        mine->name = name;
        mine->path = folder / (std::string(name) + ".lay");
        GetLayerTemplates().push_back(std::move(mine));
    }
    Frame();
    Click(ImVec2(X(4.0), LaneMiddle(1)), 1);
    Frame();
    ImVec2 at;
    ASSERT_TRUE(FindMenuEntry("Template", at));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_TRUE(FindIn(1, "Overwrite layer template", at));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_GT(GImGui->OpenPopupStack.Size, 2);
    const std::string letters = LettersDrawnInWindow(GImGui->OpenPopupStack[2].Window);
    EXPECT_NE(letters.find("Mine##1Mine##2"), std::string::npos) << letters;
    CloseMenus();
    CloseMenus();
    CloseMenus();
}

// "Overwrite layer template" lists the user templates only; choosing one and answering Yes
// writes the selected layer over that file.
TEST_F(LayerTemplateDialogTest, OverwriteListsUserTemplatesOnlyAndWritesTheLayerOverTheChosenOne)
{
    AddNodeToLayer();
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Mine", ""));
    auto stock = std::make_unique<LayerTemplateInfo>();
    stock->name = "Shipped";
    stock->stock = true;
    stock->path = folder / "Shipped.lay";
    GetLayerTemplates().push_back(std::move(stock));
    const std::string before = vxtest::ReadFile(folder / "Mine.lay");
    // A second node makes the layer's program differ from the file.
    VLayerNode* second = CreateNodeOfType(kOnSyncSessionJoinNodeType, layer, glm::vec2(200.0f, 0.0f));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(layer->AddNode(second));
    Frame();

    Click(ImVec2(X(4.0), LaneMiddle(1)), 1);
    Frame();
    ImVec2 at;
    ASSERT_TRUE(FindMenuEntry("Template", at));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_TRUE(FindIn(1, "Overwrite layer template", at));
    for (int i = 0; i < 4; ++i) Frame();
    // The templates are listed under their places in the list: "Mine" first, "Shipped" second.
    EXPECT_FALSE(FindNameIn(2, 1, at));
    EXPECT_EQ(LettersDrawnInWindow(GImGui->OpenPopupStack[2].Window).find("Shipped"), std::string::npos);
    ASSERT_TRUE(FindNameIn(2, 0, at));
    vxtest::LogCapture log;
    Click(at);
    Frame();
    Frame();
    ASSERT_TRUE(PopupShown());
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_TRUE(log.Contains("Template \"Mine\" overwritten")) << log.Text();
    const std::string after = vxtest::ReadFile(folder / "Mine.lay");
    EXPECT_NE(after, before);
    EXPECT_FALSE(std::filesystem::exists(folder / "Shipped.lay"));
}

// Resting on a layer names it and tells the operator whether it runs: its own flags and its
// lane's, a disabled one before a preview-only one, with its notes above.
TEST_F(TimelineEditorTest, ALayerTooltipTellsItsNotesAndWhetherItRuns)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 0);
    ASSERT_NE(layer, nullptr);
    layer->Name.SetText("Intro");
    TimelineLane* lane = timeline->Lanes.Items()[0];
    struct Case
    {
        const char* what;
        const char* notes;
        bool layerDisabled, layerPreviewOnly, laneDisabled, laneMuted;
        const char* status;
    } cases[] = {
        {"plain", "", false, false, false, false, "Status: Enabled"},
        {"disabled", "", true, false, false, false, "Status: Disabled"},
        {"on a disabled lane", "", false, false, true, false, "Status: Disabled"},
        {"preview only", "", false, true, false, false, "Status: Preview only"},
        {"on a muted lane", "", false, false, false, true, "Status: Preview only"},
        {"disabled and preview only", "", true, true, false, true, "Status: Disabled"},
        {"with notes", "Cue the band", false, false, false, false, "Cue the band\nStatus: Enabled"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        layer->Notes.SetText(c.notes);
        layer->Hidden.SetSilently(c.layerDisabled);
        layer->Muted.SetSilently(c.layerPreviewOnly);
        lane->Disabled.SetSilently(c.laneDisabled);
        lane->Muted.SetSilently(c.laneMuted);
        Mouse(ImVec2(1700, 900), false);
        Frame();
        Frame();
        Mouse(ImVec2(X(6.0), LaneMiddle(0)), false);
        Frame();
        now += kTooltipDelayNs;
        Frame();
        Frame();  // a tooltip takes its size in the frame after it opens
        EXPECT_EQ(LastTooltipText(), std::string("Intro\n") + c.status);
    }
}

// The "Jump to" popup of the controls bar (opened by its button; J opens it too): a timeline
// time jumps there and closes it; a timecode time jumps to where a followed section holds it
// and closes it, while one that no section holds leaves the popup open and the playhead where
// it was.
TEST_F(TimelineEditorTest, TheJumpPopupJumpsToATimelineTimeOrAHeldTimecode)
{
    VXSection* section = timeline->Sections.Items().front();
    section->Position.SetSilently(glm::vec3(0.0f, 20.0f, 0.0f));
    section->Mode.SetSilently(TimecodeOffset_Automatic);
    section->CachedTimecodeStart = 3600.0f;  // 01:00:00:00 at its start
    timeline->JumpTo(1.0f, false);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The fifth button of the first column (settings, zoom in, zoom out, focus, jump).
    const ImVec2 jumpButton(l.controlsOrigin.x + style.CellPadding.x + 4.0f * (l.B + style.ItemSpacing.x) + 0.5f * l.B,
                            l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
    auto open = [&] {
        Click(jumpButton);
        Frame();
        return PopupShown();
    };
    auto press = [&](const char* button) {
        ImVec2 at;
        if (!FindMenuEntry(button, at)) return false;
        Click(at);
        Frame();
        return true;
    };

    ASSERT_TRUE(open());
    tleditor::State().jumpTimelineTime = 7.0f;
    ASSERT_TRUE(press("Jump##jump_timeline"));
    EXPECT_NEAR(timeline->GetPlayhead(true), 7.0, 1e-6);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);

    ASSERT_TRUE(open());
    tleditor::State().jumpTimecodeTime = 3605.0f;  // 01:00:05:00, held by the section
    ASSERT_TRUE(press("Jump##timecodejump"));
    EXPECT_NEAR(timeline->GetPlayhead(true), 5.0, 1e-6);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);

    ASSERT_TRUE(open());
    tleditor::State().jumpTimecodeTime = 30.0f;  // no section holds it
    ASSERT_TRUE(press("Jump##timecodejump"));
    EXPECT_NEAR(timeline->GetPlayhead(true), 5.0, 1e-6);
    EXPECT_TRUE(PopupShown());
    CloseMenus();
}

// The checkboxes of the settings menu turn their setting over; "Scroll timeline window during
// play" is also the operator's preference, kept for the next start.
TEST_F(TimelineEditorTest, TheSettingsMenusCheckboxesTurnTheirSettingsAndKeepTheScrollPreference)
{
    vxtest::ScopedAppFolders folders;
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 settings(l.controlsOrigin.x + style.CellPadding.x + 0.5f * l.B, l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
    struct Case
    {
        const char* label;
        bool* setting;
    } cases[] = {
        {"Show play times", &manager->ShowPlayTimes},
        {"Show Cue numbers", &manager->ShowCueNumbers},
        {"Paste on playhead", &manager->PasteOnPlayhead},
        {"Show curve values", &manager->CurvesExtra},
        {"Scroll timeline window during play", &TimelineScrollDuringPlay()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        for (bool wanted : {!*c.setting, *c.setting})
        {
            Click(settings);
            Frame();
            ASSERT_TRUE(PopupShown());
            ImVec2 entry;
            ASSERT_TRUE(FindMenuEntry(c.label, entry));
            Click(entry);
            Frame();
            EXPECT_EQ(*c.setting, wanted);
            CloseMenus();
            if (c.setting != &TimelineScrollDuringPlay()) continue;
            bool stored = !wanted;
            PreferencesStore& store = GetPreferencesStore();
            ASSERT_TRUE(store.Open());
            EXPECT_TRUE(store.ReadBool("VisiblePlayhead", stored, false));
            store.Close();
            EXPECT_EQ(stored, wanted);
        }
    }
}

// The transport of the controls bar: each button puts the timeline in its play state, stop
// on a stopped timeline takes the playhead home, and the landmark buttons go to the next or
// previous section start.
TEST_F(TimelineEditorTest, TheTransportButtonsPlayPauseStopAndJumpToLandmarks)
{
    ASSERT_TRUE(manager->CreateSectionAtPlayhead(10.0f));
    Frame();
    // The buttons are found by their ids in the controls bar's table.
    ImGuiWindow* bar = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "TimelineControlsArea")) bar = w;
    ASSERT_NE(bar, nullptr);
    const ImGuiID table = bar->GetID("selectedTimeline_playControls");
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    auto find = [&](const char* id, ImVec2& at) {
        const ImGuiID want = ImHashStr("#image", 0, ImHashStr(id, 0, table));
        for (float x = bar->Pos.x + 2.0f; x < bar->Pos.x + bar->Size.x; x += 4.0f)
        {
            at = ImVec2(x, l.controlsOrigin.y + ImGui::GetStyle().CellPadding.y + 0.4f * l.H);
            Mouse(at, false);
            Frame();
            if (GImGui->HoveredId == want || GImGui->HoveredIdPreviousFrame == want) return true;
        }
        return false;
    };
    struct Case
    {
        const char* button;
        double from;  // the playhead before the click
        int32_t state;
        bool running;
        double playhead;  // after the click, -1 for "where it was or beyond"
    } cases[] = {
        {"hTimelinePlay", 2.0, PlayheadMode_Play, true, -1.0},
        {"PlaybackPlayToTheEndOfSection", 2.0, PlayheadMode_PlaySectionThenPause, true, -1.0},
        {"PlaybackPlayToTheEndAndLoop", 2.0, PlayheadMode_LoopSection, true, -1.0},
        {"hTimelinePause", 2.0, PlayheadMode_Pause, false, 2.0},
        {"hTimelineStop", 2.0, PlayheadMode_Stop, false, 2.0},
        {"timelineNextSequenceMark", 2.0, PlayheadMode_Pause, false, 10.0},
        {"timelinePrevSequenceMark", 14.0, PlayheadMode_Pause, false, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        timeline->Pause(false);
        timeline->JumpTo(static_cast<float>(c.from), false);
        Frame();
        ImVec2 at;
        ASSERT_TRUE(find(c.button, at));
        Click(at);
        Frame();
        EXPECT_EQ(timeline->PlayState, c.state);
        EXPECT_EQ(timeline->IsRunning(), c.running);
        if (c.playhead >= 0.0) EXPECT_NEAR(timeline->GetPlayhead(true), c.playhead, 1e-3);
        else EXPECT_GE(timeline->GetPlayhead(true), c.from - 1e-6);
        if (c.state == PlayheadMode_Stop)
        {
            Click(at);
            Frame();
            EXPECT_NEAR(timeline->GetPlayhead(true), 0.0, 1e-6);
        }
    }
    timeline->Pause(false);
}

// J over the lanes opens the jump popup with the keyboard in its first field; Enter there jumps
// as the button does and closes the popup.
TEST_F(TimelineEditorTest, JOpensTheJumpPopupInItsFirstFieldAndEnterJumps)
{
    timeline->JumpTo(1.0f, false);
    Frame();
    Mouse(ImVec2(X(16.0), LaneMiddle(1)), false);
    for (int i = 0; i < 3; ++i) Frame();
    tleditor::State().jumpTimelineTime = 7.0f;
    PressKey('j');
    Frame();
    ASSERT_TRUE(PopupShown());
    ASSERT_NE(GImGui->ActiveId, 0u);  // the first field takes the keys
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_NEAR(timeline->GetPlayhead(true), 7.0, 1e-6);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    CloseMenus();
}

// J opens the jump popup also while the editor is too narrow for the column of the settings,
// zoom and jump buttons, and a J pressed then does not pop the popup open later, once the
// editor is wide again.
TEST_F(TimelineEditorTest, JOpensTheJumpPopupInANarrowEditorToo)
{
    width = 420.0f;
    timeline->JumpTo(1.0f, false);
    Frame();
    Frame();
    ASSERT_EQ(GetTimelineEditorLayout().controlColumns, std::vector<int>{3});
    // The pointer over the lanes, where the editor's keys act.
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    ASSERT_GT(l.visibleWidth, 40.0f);
    Mouse(ImVec2(l.lanesOrigin.x + 20.0f, LaneMiddle(1)), false);
    for (int i = 0; i < 3; ++i) Frame();
    PressKey('j');
    Frame();
    EXPECT_TRUE(PopupShown());
    CloseMenus();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    width = 1600.0f;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << "no request left standing";
}

// The last column of a wide controls bar reads out the current section's fade and volume and
// the timeline's, in per cent, and the timeline's update time; without a current section the
// section's two read 100%.
TEST_F(TimelineEditorTest, TheControlsBarReadsOutTheFadesAndVolumesInPerCent)
{
    ASSERT_FALSE(timeline->Sections.Empty());
    VXSection* section = timeline->Sections.Items()[0];
    section->MasterFade.SetSilently(0.5f);
    section->MasterVol.SetSilently(0.75f);
    timeline->MasterFade.SetSilently(0.25f);
    timeline->MasterVolume.SetSilently(1.0f);
    auto readout = [&] {
        Frame();
        Frame();
        EXPECT_EQ(GetTimelineEditorLayout().controlColumns, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "TimelineControlsArea")) return DrawListGlyphText(*w->DrawList);
        return std::string();
    };
    struct Case
    {
        const char* what;
        bool inSection;
        const char* shown;
    } cases[] = {
        {"in the section", true, "50% 75% 25% 100% "},
        {"before any section", false, "100% 100% 25% 100% "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.inSection) section->Position.SetSilently(glm::vec3(100.0f, 10.0f, 0.0f));
        timeline->JumpTo(1.0f, false);
        manager->Update();
        ASSERT_EQ(timeline->GetCurrentSection() != nullptr, c.inSection);
        const std::string text = readout();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_NE(text.find("ms"), std::string::npos) << text;
    }
}

// A DMX address dragged from the DMX window onto the lanes: onto a layer that is not selected
// it goes to that layer alone (the selection becomes that layer); onto a selected layer it goes
// to every selected layer; onto empty space it becomes the timeline's address. One undo step
// each, and the drag ends.
// A stored timeline may come without lanes (a hand-edited or damaged file) while its layers
// still name lane 0: it is read with one lane, and a DMX address carried over such a layer and
// let go there reaches the layer.
TEST_F(TimelineEditorTest, ATimelineReadWithoutLanesGetsOneAndADropOnItsLayerReachesIt)
{
    VLayer* layer = AddLayer(2.0f, 10.0f, 0);
    ASSERT_NE(layer, nullptr);
    std::string text;
    {
        JsonWriter w(text);
        w.StartObject();
        timeline->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.HasMember("Lanes"));
    doc["Lanes"].SetArray();
    timeline->RemoveLayer(layer);
    timeline->ReadJson(doc);
    ASSERT_EQ(timeline->Lanes.Size(), 1u);
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    layer = timeline->Layers.Items()[0];
    ASSERT_EQ(layer->Lane(), 0);
    Frame();
    Frame();
    Mouse(ImVec2(1700, 900), true);
    Frame();
    DragDropState().dmxUniverse = 3;
    DragDropState().dmxChannel = 101;
    DragDropState().sourceWindow = 23;
    const ImVec2 target(X(6.0), LaneTop(0) + 4.0f);
    for (float k : {0.5f, 1.0f})
    {
        Mouse(ImVec2(1700 + (target.x - 1700) * k, 900 + (target.y - 900) * k), true);
        Frame();
    }
    Mouse(target, false);
    Frame();
    Frame();
    EXPECT_EQ(layer->dmxUniverse, 3);
    EXPECT_EQ(layer->dmxChannel, 101);
}

TEST_F(TimelineEditorTest, ADroppedDmxAddressGoesToTheLayersOrTheTimeline)
{
    struct Case
    {
        const char* name;
        double time;
        int lane;
        std::vector<bool> addressed;  // layers on lanes 0, 1, 2
        bool timelineAddressed;
        const char* label;
    };
    const Case cases[] = {
        {"onto the unselected layer", 5.0, 0, {true, false, false}, false, ""},
        {"onto a selected layer", 5.0, 1, {false, true, true}, false, ""},
        {"onto empty space", 20.0, 0, {false, false, false}, true, "Setting dmx properties"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<VLayer*> layers;
        for (int lane = 0; lane < 3; ++lane) layers.push_back(AddLayer(2.0f, 6.0f, lane));
        for (VLayer* layer : layers) layer->SetDmxAddress(-1, -1);
        timeline->DMX_U.SetSilently(0);
        timeline->DMX_C.SetSilently(0);
        timeline->ClearSelection();
        timeline->SelectElement(layers[1]);
        timeline->SelectElement(layers[2]);
        undo.ClearHistory();
        Frame();
        Frame();
        // Pressed in the DMX window, dragged onto the lanes, released there.
        Mouse(ImVec2(1700, 900), true);
        Frame();
        DragDropState().dmxUniverse = 3;
        DragDropState().dmxChannel = 101;
        DragDropState().sourceWindow = 23;
        const ImVec2 target(X(c.time), LaneMiddle(c.lane));
        for (float k : {0.25f, 0.5f, 1.0f})
        {
            Mouse(ImVec2(1700 + (target.x - 1700) * k, 900 + (target.y - 900) * k), true);
            Frame();
        }
        Mouse(target, false);
        Frame();
        Frame();
        for (size_t i = 0; i < layers.size(); ++i)
        {
            EXPECT_EQ(layers[i]->dmxUniverse, c.addressed[i] ? 3 : -1) << i;
            EXPECT_EQ(layers[i]->dmxChannel, c.addressed[i] ? 101 : -1) << i;
        }
        EXPECT_EQ(timeline->DMX_U.Value(), c.timelineAddressed ? 3 : 0);
        EXPECT_EQ(timeline->DMX_C.Value(), c.timelineAddressed ? 101 : 0);
        if (c.lane == 0 && !c.timelineAddressed)
        {
            EXPECT_TRUE(layers[0]->selected);
            EXPECT_FALSE(layers[1]->selected);
            EXPECT_FALSE(layers[2]->selected);
        }
        ASSERT_EQ(undo.History().size(), 1u);
        if (*c.label)
        {
            EXPECT_EQ(undo.History().back().label, c.label);
        }
        EXPECT_EQ(DragDropState().dmxUniverse, -1);
        ASSERT_TRUE(undo.Undo());
        for (VLayer* layer : layers) EXPECT_EQ(layer->dmxUniverse, -1);
        EXPECT_EQ(timeline->DMX_U.Value(), 0);
        ClearDragPayload();
        for (VLayer* layer : layers) timeline->RemoveLayer(layer);
        undo.ClearHistory();
    }
}

// "Show track names" widens the lane header by a name field per lane; a name typed there is
// the lane's, in one undo step.
TEST_F(TimelineEditorTest, ShownTrackNamesAreEditedInTheHeaderInOneUndoStep)
{
    manager->ShowTrackNames = false;
    Frame();
    const float narrow = GetTimelineEditorLayout().headerWidth;
    manager->ShowTrackNames = true;
    Frame();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    EXPECT_FLOAT_EQ(l.headerWidth - narrow, 96.0f);  // DPIScale 1
    TimelineLane* lane1 = timeline->Lanes.Items()[1];
    undo.ClearHistory();
    // The name field follows the four buttons of the row.
    const ImVec2 field(l.headerOrigin.x + 4.0f * l.B + 48.0f, l.headerOrigin.y + 1.5f * l.B);
    Click(field);
    Frame();
    for (int i = 0; i < 40; ++i)
    {
        ImGui::GetIO().KeysDown[8] = true;
        Frame();
        ImGui::GetIO().KeysDown[8] = false;
        Frame();
    }
    ImGui::GetIO().AddInputCharactersUTF8("Drums");
    Frame();
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_EQ(std::string(lane1->Name.Text()), "Drums");
    EXPECT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_NE(std::string(lane1->Name.Text()), "Drums");
    manager->ShowTrackNames = false;
}

// While a text field has the keyboard, neither copy touches the clipboard: the operator is
// typing, and Ctrl+C belongs to the field. Once the field is left, the same copy goes through.
TEST_F(TimelineEditorTest, NoCopyWhileATextFieldHasTheKeyboard)
{
    VLayer* layer = AddLayer(2.0f, 4.0f, 0);
    manager->ShowTrackNames = true;
    Frame();
    Click(ImVec2(X(3.0), LaneMiddle(0)));
    ASSERT_TRUE(layer->selected);
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImVec2 field(l.headerOrigin.x + 4.0f * l.B + 48.0f, l.headerOrigin.y + 1.5f * l.B);
    struct Case
    {
        const char* name;
        void (TimelineManager::*copy)();
        const char* source;
    };
    const Case cases[] = {
        {"content", &TimelineManager::CopyTimelineContent, "\"TimelineContent\""},
        {"whole timeline", &TimelineManager::CopyTimeline, "\"Timeline\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetClipboardText("held text");
        Click(field);
        Frame();
        ASSERT_TRUE(ImGui::GetIO().WantTextInput);
        vxtest::LogCapture log;
        (manager->*c.copy)();
        EXPECT_TRUE(GetClipboardText() == "held text") << GetClipboardText().substr(0, 80);
        EXPECT_FALSE(log.Contains("Copied to clipboard"));
        PressKey(UiKey_Escape);
        Frame();
        Frame();
        ASSERT_FALSE(ImGui::GetIO().WantTextInput);
        layer->selected = true;
        timeline->SelectElement(layer);
        (manager->*c.copy)();
        EXPECT_NE(GetClipboardText().find(c.source), std::string::npos) << GetClipboardText().substr(0, 80);
        EXPECT_TRUE(log.Contains("Copied to clipboard"));
    }
    manager->ShowTrackNames = false;
}

// "Paste on playhead" in the settings menu: with it on, Ctrl+V places the copied layers at the
// playhead on the lane under the pointer; with it off, at the pointer.
TEST_F(TimelineEditorTest, PasteOnPlayheadPlacesThePasteAtThePlayhead)
{
    VLayer* layer = AddLayer(2.0f, 4.0f, 0);
    Frame();
    Click(ImVec2(X(3.0), LaneMiddle(0)));
    ASSERT_TRUE(layer->selected);
    ImGui::GetIO().KeyCtrl = true;
    PressKey('c');
    ImGui::GetIO().KeyCtrl = false;
    // The setting as the operator sets it.
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 settings(l.controlsOrigin.x + style.CellPadding.x + 0.5f * l.B, l.controlsOrigin.y + style.CellPadding.y + 0.5f * l.B);
    Click(settings);
    Frame();
    ASSERT_TRUE(PopupShown());
    ImVec2 entry;
    ASSERT_TRUE(FindMenuEntry("Paste on playhead", entry));
    Click(entry);
    Frame();
    CloseMenus();
    ASSERT_TRUE(manager->PasteOnPlayhead);

    struct Case
    {
        bool onPlayhead;
        double pointerTime;
        float expectedStart;
    };
    for (const Case& c : {Case{true, 10.0, 20.0f}, Case{false, 10.0, 10.0f}})
    {
        SCOPED_TRACE(c.onPlayhead);
        manager->PasteOnPlayhead = c.onPlayhead;
        timeline->JumpTo(20.0f, false);
        Mouse(ImVec2(X(c.pointerTime), LaneMiddle(2)), false);
        Frame();
        const size_t layers = timeline->Layers.Size();
        ImGui::GetIO().KeyCtrl = true;
        PressKey('v');
        ImGui::GetIO().KeyCtrl = false;
        ASSERT_EQ(timeline->Layers.Size(), layers + 1);
        VLayer* pasted = nullptr;
        for (VLayer* each : timeline->Layers.Items())
            if (each->selected) pasted = each;
        ASSERT_NE(pasted, nullptr);
        EXPECT_NEAR(pasted->Start(), c.expectedStart, 1.0f / 25.0f + 1e-4f);
        EXPECT_EQ(pasted->Lane(), 2);
        ASSERT_TRUE(undo.Undo());
    }
}

// "Insert time" from the time bar's menu over no section: its popup inserts the amount at the
// pointer's time (a layer spanning it grows, later layers and markers move) in one undo step,
// and with "Negative" ticked it takes the time out again.
TEST_F(TimelineEditorTest, TheInsertTimePopupInsertsOrRemovesTimeAtThePointer)
{
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(30.0f, 10.0f, 0.0f));
    VLayer* spanning = AddLayer(8.0f, 4.0f, 0);
    VLayer* later = AddLayer(11.0f, 3.0f, 1);
    VMarker* marker = timeline->AddMarkerAt(10.0);
    ASSERT_NE(marker, nullptr);
    undo.ClearHistory();
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    auto openInsertTime = [&] {
        Click(ImVec2(X(10.0), stripY), 1);
        Frame();
        ImVec2 entry;
        if (!PopupShown() || !FindMenuEntry("Insert time", entry)) return false;
        Click(entry);
        Frame();
        return PopupShown() && tleditor::State().insertTime.open;
    };
    ASSERT_TRUE(openInsertTime());
    EXPECT_NEAR(tleditor::State().insertTime.time, 10.0f, 1.0f / 25.0f + 1e-4f);
    tleditor::State().insertTime.amount = 5.0f;
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
    EXPECT_FLOAT_EQ(spanning->Start(), 8.0f);
    EXPECT_NEAR(spanning->Duration(), 9.0f, 1e-4f);
    EXPECT_NEAR(later->Start(), 16.0f, 1e-4f);
    EXPECT_NEAR(marker->Time(), 15.0f, 1e-4f);
    ASSERT_EQ(undo.History().size(), 1u);

    ASSERT_TRUE(openInsertTime());
    ImGuiWindow* popup = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(popup, nullptr);
    const ImGuiID negative = popup->GetID("Negative");
    bool found = false;
    ImVec2 at;
    for (float y = popup->Pos.y + 2.0f; y < popup->Pos.y + popup->Size.y && !found; y += 3.0f)
    {
        at = ImVec2(popup->Pos.x + 16.0f, y);
        Mouse(at, false);
        Frame();
        found = GImGui->HoveredIdPreviousFrame == negative || GImGui->HoveredId == negative;
    }
    ASSERT_TRUE(found);
    Click(at);
    ASSERT_TRUE(tleditor::State().insertTime.negative);
    tleditor::State().insertTime.amount = 5.0f;
    PressKey(UiKey_Enter);
    Frame();
    EXPECT_NEAR(spanning->Duration(), 4.0f, 1e-4f);
    EXPECT_NEAR(later->Start(), 11.0f, 1e-4f);
    EXPECT_NEAR(marker->Time(), 10.0f, 1e-4f);
    EXPECT_EQ(undo.History().size(), 2u);
}

namespace
{
// Some vertex of the frame's draw lists lies on the vertical line at x in that colour.
bool LineOfColourAt(float x, ImU32 colour)
{
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return false;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (std::fabs(v.pos.x - x) <= 1.0f && v.col == colour) return true;
    return false;
}

class EditorMachine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return MachineRole_Editor; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return "stage"; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return address; }
    int32_t DataConnectionState() const override { return kDataConnectionConnected; }
    bool PlayStateEditing() const override { return true; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string name = "booth", address = "10.0.0.3";
};
}  // namespace

// Whether a vertex of the colour lies in the rectangle.
bool ColourIn(ImVec2 min, ImVec2 max, ImU32 colour)
{
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return false;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == colour && v.pos.x >= min.x && v.pos.x <= max.x && v.pos.y >= min.y && v.pos.y <= max.y)
                return true;
    return false;
}

// A marker's colours tell its state: its own colour for the line and label, the text in the
// palette's text colour; a locked one in the locked colours; a selected one in the selection
// colour, locked or not; a disabled one keeps its own line colour, selected or not, with
// dimmed text.
TEST_F(TimelineEditorTest, AMarkersColoursTellLockedDisabledAndSelected)
{
    VMarker* marker = timeline->AddMarkerAt(30.0);
    ASSERT_NE(marker, nullptr);
    marker->Name.SetText("Cue");
    marker->Color.SetSilently(glm::vec3(0.2f, 0.4f, 0.6f));
    const ImU32 own = ImGui::GetColorU32(ImVec4(0.2f, 0.4f, 0.6f, 1.0f));
    struct Case
    {
        const char* name;
        bool locked, disabled, selected;
        ImU32 line, text;
    } cases[] = {
        {"plain", false, false, false, own, PaletteColorU32(24)},
        {"locked", true, false, false, PaletteColorU32(26), PaletteColorU32(30)},
        {"disabled", false, true, false, own, PaletteColorU32(13)},
        {"selected", false, false, true, PaletteColorU32(3), PaletteColorU32(24)},
        {"locked and selected", true, false, true, PaletteColorU32(3), PaletteColorU32(30)},
        {"disabled and selected", false, true, true, own, PaletteColorU32(13)},
    };
    Mouse(ImVec2(5.0f, 5.0f), false);  // nothing hovered
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        marker->Locked.SetSilently(c.locked);
        marker->Hidden.SetSilently(c.disabled);
        timeline->ClearSelection();
        if (c.selected) timeline->SelectElement(marker);
        Frame();
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float x = X(30.0), top = l.lanesOrigin.y, L = l.L;
        const float p = 2.0f * ImGui::GetStyle().ItemSpacing.y;
        const float w = ImGui::CalcTextSize("Cue").x;
        // The line's quad stands half a pixel below the strip and reaches the lanes' foot.
        EXPECT_TRUE(ColourIn(ImVec2(x - 2.0f, top + L + 0.25f), ImVec2(x + 2.0f, top + l.visibleHeight + 1.0f), c.line))
            << "the line across the lanes";
        EXPECT_TRUE(ColourIn(ImVec2(x, top), ImVec2(x + w + 2.0f * p, top + L), c.line)) << "the label";
        EXPECT_TRUE(ColourIn(ImVec2(x + p - 1.0f, top), ImVec2(x + p + w + 1.0f, top + L), c.text)) << "the text";
    }
}

// While a layer is dragged, the lanes show where it lay when the drag began (its start and its
// end) in their own colour, apart from the lines of the times it snaps to.
TEST_F(TimelineEditorTest, ADraggedLayerShowsWhereItLayWhenTheDragBegan)
{
    AddLayer(4.0f, 6.0f, 0);
    Frame();
    const ImVec2 from(X(7.0), LaneMiddle(0)), to(X(11.0), LaneMiddle(0));
    Mouse(from, false);
    Frame();
    Mouse(from, true);
    Frame();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(ImVec2(from.x + (to.x - from.x) * float(i) / 6.0f, from.y), true);
        Frame();
    }
    ASSERT_TRUE(GetElementDragState().layerDrag);
    EXPECT_TRUE(LineOfColourAt(X(4.0), PaletteColorU32(9))) << "the start at the drag's beginning";
    EXPECT_TRUE(LineOfColourAt(X(10.0), PaletteColorU32(9))) << "the end at the drag's beginning";
    Mouse(to, false);
    Frame();
    Frame();
    EXPECT_FALSE(LineOfColourAt(X(4.0), PaletteColorU32(9))) << "gone once the drag is over";
}

// A scrub of the playhead on an Editor machine asks the Primary to jump; the lanes show the time
// asked for in the Editor's colour, and on any other machine no such line is drawn.
TEST_F(TimelineEditorTest, AScrubOnAnEditorMachineShowsTheTimeItAsksFor)
{
    EditorMachine editor;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    const struct
    {
        const char* machine;
        bool editor;
    } cases[] = {{"an Editor machine", true}, {"a machine outside a cluster", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.machine);
        if (c.editor) MachineEntryList() = {&editor};
        DefaultClusterLink().enabled = c.editor;
        timeline->Stop(true, true);
        Frame();
        const TimelineEditorLayout& l = GetTimelineEditorLayout();
        const float rulerY = l.timeAreaOrigin.y + l.L + l.B * 0.5f;
        Mouse(ImVec2(X(7.0), rulerY), false);
        Frame();
        Mouse(ImVec2(X(7.0), rulerY), true);
        Frame();
        for (double t : {9.0, 11.0, 12.0})
        {
            Mouse(ImVec2(X(t), rulerY), true);
            Frame();
        }
        // The lanes are drawn before the time bar takes the frame's move: held still one frame.
        Frame();
        ASSERT_TRUE(tleditor::State().playheadDrag);
        const double asked = timeline->JumpTimecodeRequest.Value().ToSeconds(25.0f);
        if (c.editor)
        {
            EXPECT_NEAR(asked, 12.0, 0.05) << "the frame under the pointer is asked for";
        }
        EXPECT_EQ(LineOfColourAt(X(asked), PaletteColorU32(4)), c.editor);
        Mouse(ImVec2(X(12.0), rulerY), false);
        Frame();
        Frame();
        EXPECT_FALSE(LineOfColourAt(X(asked), PaletteColorU32(4))) << "gone once the scrub is over";
        DefaultClusterLink().enabled = false;
        MachineEntryList() = saved;
    }
}

// A screen dropped on a lane asks what to make of it; its actions hand the screen to the
// mapping variables of every layer, or of the layers on the lane it was dropped on only, in
// one undo step each.
TEST_F(TimelineEditorTest, TheDropQuestionsAssignActionsReachEveryLayerOrThoseOnTheDropLane)
{
    TimelineAddingHooks& hooks = GetTimelineAddingHooks();
    hooks.actorTypeOf = [](VDragDropItem* item) { return static_cast<DraggedStageObject*>(item)->type; };
    VLayer* onLane = AddLayer(20.0f, 5.0f, 1);
    VLayer* elsewhere = AddLayer(20.0f, 5.0f, 2);
    std::map<VVariable*, VLayer*> owner;
    for (VLayer* layer : {onLane, elsewhere})
    {
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
        VVariable* v = layer->variables->AddVariableOfType(custom, VariableType_Mapping);
        ASSERT_NE(v, nullptr);
        owner[v] = layer;
    }
    const auto savedTake = hooks.takeReference;
    std::vector<VLayer*> took;
    hooks.takeReference = [&](VVariable& v, VDragDropItem*) {
        if (owner.count(&v)) took.push_back(owner[&v]);
        return owner.count(&v) > 0;
    };
    struct Row
    {
        const char* action;
        std::vector<VLayer*> took;
    };
    const Row rows[] = {{"Assign to all layers on this track", {onLane}},
                        {"Assign to all layers", {onLane, elsewhere}}};
    Frame();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.action);
        took.clear();
        DraggedStageObject screen("Screen", 1);
        DropFromOutside(&screen, 23, ImVec2(X(8.0), LaneMiddle(1)));
        Frame();
        ASSERT_TRUE(PopupShown());
        const size_t entries = undo.History().size();
        ImVec2 at;
        ASSERT_TRUE(FindIn(0, row.action, at));
        Mouse(at, true);
        Frame();
        Mouse(at, false);
        Frame();
        Frame();
        std::vector<VLayer*> sorted = took, wanted = row.took;
        std::sort(sorted.begin(), sorted.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(sorted, wanted);
        EXPECT_LE(undo.History().size(), entries + 1);
        EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
        // No layer is made of the screen by an assignment.
        EXPECT_EQ(timeline->Layers.Size(), 2u);
        CloseMenus();
    }
    hooks.takeReference = savedTake;
    hooks.actorTypeOf = nullptr;
}

// An element held still in the outer tenth of the lanes keeps the view scrolling by the edge
// step (8 px at a scale of 1) every frame and rides along with it; a press that never became a
// drag scrolls nothing.
TEST_F(TimelineEditorTest, AnElementHeldAtTheEdgeOfTheLanesKeepsScrollingTheViewUnderIt)
{
    timeline->Sections.Items().front()->Position.SetSilently(glm::vec3(0.0f, 2.0f, 0.0f));
    VXSection* section = timeline->CreateSectionAt(3.0f);
    section->Position.SetSilently(glm::vec3(3.0f, 4.0f, 0.0f));
    timeline->Sections.PushBack(section);
    timeline->SortSections();
    VLayer* layer = AddLayer(8.0f, 4.0f, 0);
    VMarker* marker = timeline->AddMarkerAt(14.0);
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const float labelY = l.lanesOrigin.y + l.L * 0.5f;
    const float stripY = l.timeAreaOrigin.y + l.L * 0.5f;
    struct Case
    {
        const char* what;
        double grab;  // the time pressed
        float y;
        std::function<float()> time;  // the time of the element that moves with the pointer
    };
    const Case cases[] = {
        {"layer body", 10.0, LaneMiddle(0), [&] { return layer->Start(); }},
        {"layer right edge", 12.0 - 0.02, LaneMiddle(0), [&] { return layer->Start() + layer->Duration(); }},
        {"marker label", 14.0 + 6.0 / Pps(), labelY, [&] { return marker->Time(); }},
        {"section body", 5.0, stripY, [&] { return section->Start(); }},
    };
    const float step = 2.0f * l.E;
    for (const Case& c : cases)
    {
        timeline->View->pan.x = -150.0f;
        layer->Position.SetSilently(glm::vec3(8.0f, 0.0f, 0.0f));
        layer->Size.SetSilently(glm::vec3(4.0f, 0.0f, 0.0f));
        marker->Position.SetSilently(glm::vec3(14.0f, 0.0f, 0.0f));
        section->Position.SetSilently(glm::vec3(3.0f, 4.0f, 0.0f));
        timeline->ClearSelection();
        Frame();
        const ImVec2 from(X(c.grab), c.y);
        const float edge = l.lanesOrigin.x + l.visibleWidth * 0.97f;
        Mouse(from, false);
        Frame();
        Mouse(from, true);
        Frame();
        for (int i = 1; i <= 8; ++i)
        {
            Mouse(ImVec2(from.x + (edge - from.x) * float(i) / 8.0f, c.y), true);
            Frame();
        }
        const float pan = timeline->View->pan.x;
        const float time = c.time();
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_FLOAT_EQ(timeline->View->pan.x, pan + 5.0f * step) << c.what;
        // Each frame's step reaches the element in the frame after it.
        EXPECT_NEAR(c.time(), time + 5.0f * step / Pps(), 1.0f * step / Pps() + 0.05f) << c.what;
        Mouse(ImVec2(edge, c.y), false);
        Frame();
        Frame();
    }

    // A press on the layer, now at the edge, held without moving: a click, no scroll.
    timeline->View->pan.x = -150.0f;
    const ImVec2 press(l.lanesOrigin.x + l.visibleWidth * 0.95f, LaneMiddle(0));
    const float under = (press.x - l.lanesOrigin.x + timeline->View->pan.x) / Pps();
    layer->Position.SetSilently(glm::vec3(under - 1.0f, 0.0f, 0.0f));
    Frame();
    Mouse(press, false);
    Frame();
    Mouse(press, true);
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_FLOAT_EQ(timeline->View->pan.x, -150.0f);
    EXPECT_FLOAT_EQ(layer->Start(), under - 1.0f);
    Mouse(press, false);
    Frame();
}

// The "i" at the right end of the lanes' top strip opens the quick tips on the timeline; the
// header's mute button toggles its lane alone or, with Shift, mutes every other lane in one
// step; a timeline's last lane has no way to go.
TEST_F(TimelineEditorTest, TheHeaderOpensQuickTipsMutesLanesAndKeepsTheLastLane)
{
    std::vector<std::string> topics;
    const auto keptOpener = QuickTipsOpener;
    QuickTipsOpener = [&](const char* topic) { topics.push_back(topic); };
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    Click(ImVec2(l.lanesOrigin.x + l.visibleWidth - 23.0f + 9.0f, l.lanesOrigin.y + 9.0f));
    EXPECT_EQ(topics, std::vector<std::string>{"Timeline"});
    QuickTipsOpener = keptOpener;

    // The second button of a row is the mute.
    const ImVec2 mute(l.headerOrigin.x + 2.5f * l.B, l.headerOrigin.y + 1.5f * l.B);
    Click(mute);
    EXPECT_TRUE(timeline->Lanes.Items()[1]->Muted.Value());
    ImGui::GetIO().KeyShift = true;
    Click(mute);
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(std::vector<bool>({timeline->Lanes.Items()[0]->Muted.Value(), timeline->Lanes.Items()[1]->Muted.Value(),
                                 timeline->Lanes.Items()[2]->Muted.Value()}),
              std::vector<bool>({true, false, true}));
    // One undo step puts all three back.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(std::vector<bool>({timeline->Lanes.Items()[0]->Muted.Value(), timeline->Lanes.Items()[1]->Muted.Value(),
                                 timeline->Lanes.Items()[2]->Muted.Value()}),
              std::vector<bool>({false, true, false}));

    while (timeline->Lanes.Size() > 1) timeline->RemoveLane(static_cast<int>(timeline->Lanes.Size()) - 1);
    Frame();
    const ImVec2 remove(l.headerOrigin.x + 4.0f * l.B + 96.0f + 0.5f * l.B, l.headerOrigin.y + 0.5f * l.B);
    Click(remove);
    Frame();
    EXPECT_EQ(timeline->Lanes.Size(), 1u);
    EXPECT_FALSE(PopupShown());
}

// A window too short for the lanes and two controls bars (docked flat under another window)
// shows the controls bar alone; one a little taller shows the lanes too.
TEST_F(TimelineEditorTest, AWindowTooShortForTheLanesShowsOnlyTheControlsBar)
{
    Frame();
    const TimelineEditorLayout& l = GetTimelineEditorLayout();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The window's content height for its outer height: its padding above and below.
    const float limit = 2.0f * style.ItemSpacing.y + 2.0f * l.H + 2.0f * style.WindowPadding.y;
    const struct
    {
        float height;
        bool lanes;
    } cases[] = {{limit - 1.0f, false}, {limit + 40.0f, true}};
    for (const auto& c : cases)
    {
        height = c.height;
        Frame();
        Frame();
        EXPECT_EQ(l.lanesDrawn, c.lanes) << c.height;
        EXPECT_FALSE(l.controlColumns.empty()) << c.height;
    }
}

// A dragged time snaps to the nearest snap point that lies closer than the "Snapping" distance
// (in screen pixels, turned into seconds by the zoom); a point exactly that far away is out of
// reach, and of two points equally near the first one wins.
TEST_F(TimelineEditorTest, ADraggedTimeSnapsOnlyToPointsCloserThanTheSnappingDistance)
{
    const struct
    {
        int pixels;
        float value;
        std::vector<float> points;
        bool snaps;
        float to;
    } cases[] = {
        {16, 8.0f, {10.0f}, false, 0.0f},        // 16 px at 8 px/s: exactly 2 s away
        {16, 8.25f, {10.0f}, true, 10.0f},       // 1.75 s away
        {16, 9.0f, {10.0f, 8.0f}, true, 10.0f},  // equally near: the first
        {8, 9.0f, {10.0f}, false, 0.0f},         // the preference as the start-up hands it over
        {8, 9.5f, {10.0f}, true, 10.0f},
    };
    const int saved = TimeSnappingPixels();
    for (const auto& c : cases)
    {
        SetTimeSnappingPixels(c.pixels);
        GetTimelineEditorPreferences().snappingPixels = c.pixels;
        GetElementDragState().snapPoints = c.points;
        tleditor::Frame f;
        f.manager = manager;
        f.timeline = timeline;
        f.pps = 8.0f;
        float out = 0.0f;
        EXPECT_EQ(tleditor::SnapTime(f, c.value, out), c.snaps) << c.pixels << " px, " << c.value;
        if (c.snaps)
        {
            EXPECT_FLOAT_EQ(out, c.to) << c.pixels << " px, " << c.value;
        }
    }
    GetElementDragState() = ElementDragState{};
    SetTimeSnappingPixels(saved);
}
