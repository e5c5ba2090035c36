// The "Layer connections" window in real Dear ImGui frames with synthetic mouse input, drawn by
// the body the variables' registration hands to the window registry, over the real timeline
// manager, its timelines and layers with their variable lists, the scene root's connection list
// and the undo history: each end's timeline, layer and variable combos, the on/off switch and the
// bin, each one undo step.
#include "catalogue/NodeCatalogue.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "layers/VLayer.h"
#include "stage/SceneRoot.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/ManagerTestKit.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/PopupInputKit.h"
#include "ui/UiTestKit.h"
#include "ui/WindowRegistry.h"
#include "variables/LayerConnections.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>

namespace lcwindowtest
{
constexpr const char* kWindowName = "Layer connections";

class LayerConnectionsWindowTest : public ::testing::Test, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        context = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1400, 800);
        BuildWindowRegistry();
        SetProjectTimecodeRate(25.0f);
        registrar = managertest::RunTimelineRegistrations();
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
        // The window bodies reach the registry as the start-up hands them over.
        for (const Registrar::WindowEntry& entry : registrar->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
        ASSERT_TRUE(HasRegistryWindowDrawer(Window_LayerConnections));
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());

        group = manager->MakeGroup("Group");
        show = group->CreateTimeline("Show");
        spare = group->CreateTimeline("Spare");
        group->Timelines.PushBack(show);
        group->Timelines.PushBack(spare);
        manager->Groups.PushBack(group);
        manager->FocusTimeline(show);
        a = Layer(show, "A", 0);
        b = Layer(show, "B", 1);
        c = Layer(spare, "C", 0);
        levelA = Float(a, "level");
        levelB = Float(b, "level");
        speedB = Float(b, "speed");
        levelA->SetValue(7.0f, true);
        undo.ClearHistory();
    }
    void TearDown() override
    {
        RemoveAllLayerConnections();
        SetSceneRoot(nullptr);
        scene.reset();
        for (int i = 0; i < kWindowCount; ++i) SetRegistryWindowDrawer(i, nullptr);
        registrar.reset();
        ReleaseAllObjects();
        FreeNodeCatalogue();
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
    }

    VLayer* Layer(VXTimeline* timeline, const char* name, int lane)
    {
        VLayer* layer = timeline->CreateLayerAt(nullptr, 0.0f, 10.0f, lane);
        layer->Name.SetText(name);
        timeline->ClearSelection();
        return layer;
    }
    VFloatVariable* Float(VLayer* layer, const char* name)
    {
        auto* v = dynamic_cast<VFloatVariable*>(
            layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float));
        if (v) v->Name.SetText(name);
        return v;
    }
    VXLayerConnection* AddConnection()
    {
        VXLayerConnection* connection = CreateObjectWithNewId<VXLayerConnection>();
        scene->LayerConnectionCollection.PushBack(connection);
        return connection;
    }
    const std::vector<VXLayerConnection*>& Connections() { return scene->LayerConnectionCollection.Items(); }
    // The steps that undo can take back now (a new step after an undo replaces the ones undone).
    size_t History() { return static_cast<size_t>(std::max(0, undo.Position())); }

    // One frame in the program's order: the layers' step (their variables, then the
    // connections), then the window drawn by its registered body; with `capture` the text the
    // window and its open combo drew.
    void Frame() override
    {
        manager->UpdateLayers();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 400));
        ImGui::Begin(kWindowName, nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings);
        // The open combo is a window of its own, whose end stops the logging: the text logged
        // up to there is handed over as a copy to the clipboard, which the test takes.
        if (capture)
        {
            drawnText.clear();
            ImGuiIO& io = ImGui::GetIO();
            io.ClipboardUserData = &drawnText;
            io.SetClipboardTextFn = [](void* target, const char* text) { *static_cast<std::string*>(target) += text; };
            ImGui::LogToClipboard();
        }
        DrawRegistryWindowBody(Window_LayerConnections);
        if (capture && GImGui->LogEnabled) ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
    }

    // Ids of what a row draws: the row's scope is the connection inside the content table.
    ImGuiWindow* Window() { return ImGui::FindWindowByName(kWindowName); }
    ImGuiID TableId() { return ImHashStr("layerconnectionstable.content", 0, Window()->ID); }
    ImGuiID CellId(VXLayerConnection* connection, const char* label)
    {
        const void* row = connection;
        return ImHashStr(label, 0, ImHashData(&row, sizeof row, TableId()));
    }
    // An object's entry in an open combo: a name row (ui/Buttons.h NameSelectable) under its id.
    static ImGuiID ItemIdIn(ImGuiWindow* popup, VXObject* item)
    {
        const int id = static_cast<int>(item->VXId());
        return ImHashStr("##name", 0, ImHashData(&id, sizeof id, popup->ID));
    }
    float ColumnX(int column)
    {
        ImGuiTable* table = ImGui::TableFindByID(TableId());
        return table ? (table->Columns[column].MinX + table->Columns[column].MaxX) * 0.5f : -1.0f;
    }
    // The height of the connection's row: found by moving the pointer down its first combo's
    // column.
    float RowY(VXLayerConnection* connection)
    {
        Frame();
        const ImGuiID wanted = CellId(connection, "###srctml");
        const float x = ColumnX(0);
        for (float y = 2.0f; y < 400.0f; y += 2.0f)
        {
            Mouse(ImVec2(x, y));
            Frame();
            if (GImGui->HoveredId == wanted) return y;
        }
        return -1.0f;
    }
    // Clicks the cell of the row (column 0 to 7) and reports whether a combo opened.
    bool ClickCell(VXLayerConnection* connection, int column)
    {
        const float y = RowY(connection);
        if (y < 0.0f) return false;
        Click(ImVec2(ColumnX(column), y), 0);
        return true;
    }
    // The text the open combo lists (with the window's own), one frame drawn with capture.
    std::string OpenComboText()
    {
        capture = true;
        Frame();
        capture = false;
        return drawnText;
    }
    // "None" or the item of that object in the open combo, chosen.
    bool ChooseNone()
    {
        ImGuiWindow* popup = TopPopup();
        return popup && ChooseInCombo(ImHashStr("None", 0, popup->ID));
    }
    bool ChooseItem(VXObject* item)
    {
        ImGuiWindow* popup = TopPopup();
        return popup && ChooseInCombo(ItemIdIn(popup, item));
    }
    // Moves the pointer down the open combo, scrolling it a page at a time, until the item is
    // under it, and clicks it; false when the combo does not list it.
    bool ChooseInCombo(ImGuiID id)
    {
        for (int page = 0; page < 30; ++page)
        {
            Frame();
            Frame();
            ImGuiWindow* popup = TopPopup();
            if (!popup) return false;
            const ImRect visible = popup->InnerRect;
            for (float y = visible.Min.y + 1.0f; y < visible.Max.y; y += 2.0f)
            {
                const ImVec2 at(visible.Min.x + 24.0f, y);
                Mouse(at);
                Frame();
                if (GImGui->HoveredId != id) continue;
                Mouse(at, 0, true);
                Frame();
                Mouse(at, 0, false);
                Frame();
                return true;
            }
            if (popup->Scroll.y >= popup->ScrollMax.y) return false;
            popup->Scroll.y = std::min(popup->ScrollMax.y, popup->Scroll.y + visible.GetHeight() * 0.5f);
        }
        return false;
    }
    // The open combo scrolled to its end.
    void ScrollComboToEnd()
    {
        Frame();
        if (ImGuiWindow* popup = TopPopup()) popup->Scroll.y = popup->ScrollMax.y;
        Frame();
    }
    // Where the pointer, moved down the open combo, first finds the item of that object ("None"
    // for no object); -1 when the combo does not list it.
    float ItemY(VXObject* item, const char* label)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return -1.0f;
        const ImGuiID id = item ? ItemIdIn(popup, item) : ImHashStr(label, 0, popup->ID);
        ImVec2 at;
        return HoverInTopPopup(id, at) ? at.y : -1.0f;
    }
    static VXObject* AsObject(VXTimeline* t) { return t; }
    static VXObject* AsObject(VLayer* l) { return l->LayerObject(); }

    UndoController undo;
    ImGuiContext* context = nullptr;
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
    std::unique_ptr<SceneRoot> scene;
    VXTimelineGroup* group = nullptr;
    VXTimeline* show = nullptr;
    VXTimeline* spare = nullptr;
    VLayer* a = nullptr;
    VLayer* b = nullptr;
    VLayer* c = nullptr;
    VFloatVariable* levelA = nullptr;
    VFloatVariable* levelB = nullptr;
    VFloatVariable* speedB = nullptr;
    bool capture = false;
    std::string drawnText;
};

// The six combos of a row, end by end: the timeline lists every timeline, the layer the chosen
// timeline's layers, the variable the chosen layer's groups with their variables; each choice is
// one undo step, a timeline choice empties the end's layer and variable and a layer choice its
// variable.
TEST_F(LayerConnectionsWindowTest, EachEndIsFilledTimelineLayerVariableOneUndoStepEach)
{
    struct End
    {
        const char* name;
        int firstColumn;
        VXKindRefProperty VXLayerConnection::*timeline;
        VXKindRefProperty VXLayerConnection::*layer;
        VXLayerVariableRefProperty VXLayerConnection::*variable;
        VLayer* chosenLayer;
        VFloatVariable* chosenVariable;
    };
    const End ends[] = {
        {"source", 0, &VXLayerConnection::srcTimeline, &VXLayerConnection::srcLayer, &VXLayerConnection::srcVariable, a,
         levelA},
        {"destination", 3, &VXLayerConnection::dstTimeline, &VXLayerConnection::dstLayer,
         &VXLayerConnection::dstVariable, b, speedB},
    };
    VXLayerConnection* connection = AddConnection();
    undo.ClearHistory();
    for (const End& end : ends)
    {
        SCOPED_TRACE(end.name);
        auto& timeline = connection->*end.timeline;
        auto& layer = connection->*end.layer;
        auto& variable = connection->*end.variable;

        // Timeline: "None" and every timeline of the manager's groups, in order.
        size_t history = History();
        ASSERT_TRUE(ClickCell(connection, end.firstColumn));
        ASSERT_NE(TopPopup(), nullptr) << "the timeline combo opens";
        const float noneY = ItemY(nullptr, "None");
        const float showY = ItemY(AsObject(show), "Show");
        const float spareY = ItemY(AsObject(spare), "Spare");
        ASSERT_GE(noneY, 0.0f);
        EXPECT_LT(noneY, showY);
        EXPECT_LT(showY, spareY);
        ASSERT_TRUE(ChooseItem(AsObject(show)));
        EXPECT_EQ(timeline.Value(), AsObject(show));
        EXPECT_EQ(History(), history + 1);

        // Layer: the layers of that timeline only.
        history = History();
        ASSERT_TRUE(ClickCell(connection, end.firstColumn + 1));
        ASSERT_NE(TopPopup(), nullptr) << "the layer combo opens once a timeline is chosen";
        EXPECT_GE(ItemY(AsObject(a), "A"), 0.0f);
        EXPECT_GE(ItemY(AsObject(b), "B"), 0.0f);
        EXPECT_LT(ItemY(AsObject(c), "C"), 0.0f) << "a layer of another timeline is not offered";
        ASSERT_TRUE(ChooseItem(AsObject(end.chosenLayer)));
        EXPECT_EQ(layer.Value(), AsObject(end.chosenLayer));
        EXPECT_EQ(History(), history + 1);

        // Variable: each group's label, then its variables (the combo scrolls).
        history = History();
        ASSERT_TRUE(ClickCell(connection, end.firstColumn + 2));
        ASSERT_NE(TopPopup(), nullptr) << "the variable combo opens once a layer is chosen";
        const std::string top = OpenComboText();
        const size_t general = top.find("General");
        ASSERT_NE(general, std::string::npos) << "[" << top << "]";
        EXPECT_LT(general, top.find("Edit color", general)) << top;
        EXPECT_NE(top.find("Edit color", general), std::string::npos) << top;
        ScrollComboToEnd();
        const std::string bottom = OpenComboText();
        const size_t custom = bottom.find("Custom");
        ASSERT_NE(custom, std::string::npos) << bottom;
        EXPECT_NE(bottom.find(end.chosenVariable->Name.Text(), custom), std::string::npos) << bottom;
        ASSERT_TRUE(ChooseItem(static_cast<VVariable*>(end.chosenVariable)));
        EXPECT_EQ(variable.Value(), end.chosenVariable);
        EXPECT_EQ(History(), history + 1);

        // Another layer empties the variable; another timeline empties both, one step each.
        ASSERT_TRUE(ClickCell(connection, end.firstColumn + 1));
        ASSERT_TRUE(ChooseNone());
        EXPECT_EQ(layer.Value(), nullptr);
        EXPECT_EQ(variable.Value(), nullptr);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(layer.Value(), AsObject(end.chosenLayer));
        EXPECT_EQ(variable.Value(), end.chosenVariable);
        history = History();
        ASSERT_TRUE(ClickCell(connection, end.firstColumn));
        ASSERT_TRUE(ChooseItem(AsObject(spare)));
        EXPECT_EQ(timeline.Value(), AsObject(spare));
        EXPECT_EQ(layer.Value(), nullptr);
        EXPECT_EQ(variable.Value(), nullptr);
        EXPECT_EQ(History(), history + 1);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(timeline.Value(), AsObject(show));
        EXPECT_EQ(layer.Value(), AsObject(end.chosenLayer));
        EXPECT_EQ(variable.Value(), end.chosenVariable);
    }
    // Both ends filled: the connection is complete, but still switched off.
    EXPECT_FALSE(connection->Enabled.Value());
    Frame();
    EXPECT_STREQ(GetLayerConnectionStatus(*connection).text, "Disabled");
    EXPECT_NE(speedB->Value(), 7.0f);
}

// Choosing "None" as an end's timeline empties its layer and variable in one undo step; undo
// restores all three.
TEST_F(LayerConnectionsWindowTest, NoneAsTheTimelineEmptiesTheEndAndUndoRestoresIt)
{
    VXLayerConnection* connection = AddConnection();
    connection->srcTimeline.SetSilently(AsObject(show));
    connection->srcLayer.SetSilently(AsObject(a));
    connection->srcVariable.SetSilently(levelA);
    InvalidateLayerConnectionIndex();
    const size_t history = History();
    ASSERT_TRUE(ClickCell(connection, 0));
    ASSERT_TRUE(ChooseNone());
    EXPECT_EQ(connection->srcTimeline.Value(), nullptr);
    EXPECT_EQ(connection->srcLayer.Value(), nullptr);
    EXPECT_EQ(connection->srcVariable.Value(), nullptr);
    EXPECT_EQ(History(), history + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(connection->srcTimeline.Value(), AsObject(show));
    EXPECT_EQ(connection->srcLayer.Value(), AsObject(a));
    EXPECT_EQ(connection->srcVariable.Value(), levelA);
}

// Choosing again the timeline or the layer an end already has (a click on the marked entry,
// as one closes a combo) keeps the end as it is and makes no undo step; only another choice
// empties the links after it.
TEST_F(LayerConnectionsWindowTest, ChoosingTheTimelineOrLayerAnEndHasKeepsTheEnd)
{
    VXLayerConnection* connection = AddConnection();
    connection->srcTimeline.SetSilently(AsObject(show));
    connection->srcLayer.SetSilently(AsObject(a));
    connection->srcVariable.SetSilently(levelA);
    InvalidateLayerConnectionIndex();
    const size_t history = History();
    const struct
    {
        int column;
        VXObject* chosen;
    } cases[] = {{0, AsObject(show)}, {1, AsObject(a)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(ClickCell(connection, c.column));
        ASSERT_TRUE(ChooseItem(c.chosen));
        Frame();
        EXPECT_EQ(connection->srcTimeline.Value(), AsObject(show));
        EXPECT_EQ(connection->srcLayer.Value(), AsObject(a));
        EXPECT_EQ(connection->srcVariable.Value(), levelA);
        EXPECT_EQ(History(), history);
    }
}

// An end's layer combo stays shut while it has no timeline, its variable combo while it has no
// layer.
TEST_F(LayerConnectionsWindowTest, LayerAndVariableCombosWaitForTheLinkBeforeThem)
{
    VXLayerConnection* connection = AddConnection();
    for (int column : {1, 2, 4, 5})
    {
        SCOPED_TRACE(column);
        ASSERT_TRUE(ClickCell(connection, column));
        Frame();
        EXPECT_EQ(TopPopup(), nullptr);
    }
    connection->dstTimeline.SetSilently(AsObject(show));
    ASSERT_TRUE(ClickCell(connection, 5));
    Frame();
    EXPECT_EQ(TopPopup(), nullptr) << "no layer yet: the variable combo stays shut";
    ASSERT_TRUE(ClickCell(connection, 4));
    EXPECT_NE(TopPopup(), nullptr) << "a timeline: the layer combo opens";
}

// The eye switches the connection on and off, one undo step each; while on, the destination
// follows its source and the row shows the green "Enabled"; off, it keeps its value.
TEST_F(LayerConnectionsWindowTest, TheEyeSwitchesTheConnectionOnAndOff)
{
    VXLayerConnection* connection = AddConnection();
    connection->srcTimeline.SetSilently(AsObject(show));
    connection->srcLayer.SetSilently(AsObject(a));
    connection->srcVariable.SetSilently(levelA);
    connection->dstTimeline.SetSilently(AsObject(show));
    connection->dstLayer.SetSilently(AsObject(b));
    connection->dstVariable.SetSilently(levelB);
    InvalidateLayerConnectionIndex();
    levelB->SetValue(1.0f, true);
    Frame();
    EXPECT_EQ(levelB->Value(), 1.0f) << "switched off, nothing is copied";
    EXPECT_STREQ(GetLayerConnectionStatus(*connection).text, "Disabled");

    size_t history = History();
    ASSERT_TRUE(ClickCell(connection, 6));
    EXPECT_TRUE(connection->Enabled.Value());
    EXPECT_EQ(History(), history + 1);
    EXPECT_EQ(manager->PostLoadCountdown, 2) << "the layers' machine lists are rebuilt two frames later";
    Frame();
    Frame();
    EXPECT_EQ(manager->PostLoadCountdown, -1) << "and then rebuilt";
    EXPECT_EQ(levelB->Value(), 7.0f);
    const LayerConnectionStatus on = GetLayerConnectionStatus(*connection);
    EXPECT_STREQ(on.text, "Enabled");
    EXPECT_EQ(on.colour, 3);

    ASSERT_TRUE(undo.Undo());
    EXPECT_FALSE(connection->Enabled.Value());
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(connection->Enabled.Value());

    history = History();
    ASSERT_TRUE(ClickCell(connection, 6));
    EXPECT_FALSE(connection->Enabled.Value());
    EXPECT_EQ(History(), history + 1);
    levelA->SetValue(9.0f, true);
    Frame();
    Frame();
    EXPECT_EQ(levelB->Value(), 7.0f) << "switched off again, the destination keeps its value";
    EXPECT_STREQ(GetLayerConnectionStatus(*connection).text, "Disabled");
}

// The bin takes its row's connection out of the list and out of the object model in one undo
// step; undo puts it back at its place with its ends, redo takes it again.
TEST_F(LayerConnectionsWindowTest, TheBinRemovesItsRowInOneUndoStep)
{
    VXLayerConnection* first = AddConnection();
    first->srcTimeline.SetSilently(AsObject(show));
    first->srcLayer.SetSilently(AsObject(a));
    first->srcVariable.SetSilently(levelA);
    VXLayerConnection* second = AddConnection();
    undo.ClearHistory();
    const uint32_t firstId = first->VXId();

    ASSERT_TRUE(ClickCell(first, 7));
    EXPECT_EQ(manager->PostLoadCountdown, 2) << "the layers' machine lists are rebuilt two frames later";
    ASSERT_EQ(Connections().size(), 1u);
    EXPECT_EQ(Connections()[0], second);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
    EXPECT_EQ(History(), 1u);
    Frame();

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(Connections().size(), 2u);
    VXLayerConnection* back = Connections()[0];
    EXPECT_EQ(back->VXId(), firstId);
    EXPECT_EQ(back->srcTimeline.Value(), AsObject(show));
    EXPECT_EQ(back->srcLayer.Value(), AsObject(a));
    EXPECT_EQ(back->srcVariable.Value(), levelA);
    EXPECT_EQ(Connections()[1], second);
    Frame();

    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(Connections().size(), 1u);
    EXPECT_EQ(Connections()[0], second);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
}
} // namespace lcwindowtest
