// Layer templates as real ".lay" files in a test data folder: saved from a layer and read by jq
// and Python's json, read back into a layer, placed from the context menu's search in real
// Dear ImGui frames, updated by "Update all layers", and hostile files that make no layer.
#include "timeline/editor/ManagerTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "catalogue/LayerWindowSetup.h"
#include "layers/VLayer.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"
#include "timeline/TimelineLane.h"
#include "timeline/editor/LayerTemplateFiles.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/TimelineEditorPointer.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"
#include "timeline/TimelineAdding.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "core/util/JsonWriter.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Python's json refuses NaN and the infinities when told to; "ok" when the file passes.
std::string StrictPython(const fs::path& file)
{
    return vxtest::CommandOutput("python3 -c 'import json,sys\n"
               "def bad(x): raise ValueError(x)\n"
               "json.load(open(sys.argv[1]), parse_constant=bad)\n"
               "print(\"ok\")' '" + file.string() + "'");
}

// Ids differ between a program and its copy: everything else must be the same.
constexpr const char* kWithoutIds =
    "walk(if type == \"object\" then del(.VXId, .ID, .Id, .Private, .Parent, .Window, .Layer, .Sublist, .TemplateName, .Timestamp) else . end)";

class LayerTemplateTest : public managertest::ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        group = AddGroup(1);
        timeline = group->Timelines.Items()[0];
        manager->FocusTimeline(timeline);
        GetLayerTemplates().clear();
        LayerTemplateHooks& hooks = GetLayerTemplateHooks();
        userFolder = folders.DataDir() / "templates" / "user";
        hooks.userFolder = [this] { return userFolder; };
        hooks.versionText = [] { return std::string("4.0.0-test"); };
        GetTimelineEditorPointer() = TimelineEditorPointer{};
    }
    void TearDown() override
    {
        GetLayerTemplateHooks() = LayerTemplateHooks{};
        GetLayerTemplates().clear();
        ManagerTest::TearDown();
    }

    VLayer* AddLayer(float start, int lane)
    {
        undo->BeginTransaction("add");
        VLayer* layer = timeline->CreateLayerAt(nullptr, start, 20.0f, lane);
        undo->EndTransaction(true);
        return layer;
    }
    // What the menu does with a chosen template: one transaction kept only when a layer came.
    bool CreateFromTemplate(const fs::path& path)
    {
        undo->BeginTransaction("Creating layer from template");
        const bool made = manager->CreateLayerFromTemplate(path);
        undo->EndTransaction(made);
        return made;
    }
    // One frame of a window with the timeline's context menu, asked open first when openMenu;
    // whether the menu is open at its end.
    bool MenuFrame(bool openMenu)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Lanes");
        if (openMenu) manager->OpenContextMenu();
        manager->DrawContextMenu();
        const bool open = ImGui::IsPopupOpen("timeline_context_menu");
        ImGui::End();
        ImGui::Render();
        return open;
    }
    static void Write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    vxtest::ScopedAppFolders folders;
    fs::path userFolder;
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
};

TEST_F(LayerTemplateTest, SavedTemplateHasItsKeysInOrderAndReadsBackIdentical)
{
    VLayer* layer = AddLayer(0.0f, 0);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Intro", "fade in"));
    const fs::path file = userFolder / "Intro.lay";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(log.Contains("Template \"Intro.lay\" created"));
    ASSERT_EQ(GetLayerTemplates().size(), 1u);
    EXPECT_EQ(GetLayerTemplates()[0]->name, "Intro");

    EXPECT_EQ(vxtest::Jq("keys_unsorted", file), R"(["Version","VersionTag","Timestamp","Source","Data","Category","Keywords","Shortcut"])");
    EXPECT_EQ(vxtest::Jq(".Data | keys_unsorted | map(select(. != \"VXId\" and . != \"TemplateName\"))", file),
              R"(["Connections","Nodes","Variables","Comments","Dock"])");
    EXPECT_EQ(vxtest::Jq("[.Source, .VersionTag, .Category, .Keywords, .Shortcut]", file),
              R"(["LayerLayouts",202205301300,"","fade in",-1])");
    EXPECT_EQ(vxtest::Jq(".Data.Nodes | length", file), "3");
    EXPECT_EQ(StrictPython(file), "ok");

    // A layer made from the template and saved again holds the same program; and that second
    // file, used and saved once more, comes back identical.
    auto useAndSave = [&](const fs::path& from, const fs::path& to) {
        if (!CreateFromTemplate(from)) return false;
        VLayer* made = timeline->GetSingleSelectedLayer();
        if (!made) return false;
        LayerTemplateSaveRequest request;
        request.path = to;
        request.keywords = "fade in";
        request.keepList = true;
        return SaveLayerTemplate(made, request);
    };
    const fs::path second = folders.DataDir() / "second.lay", third = folders.DataDir() / "third.lay";
    ASSERT_TRUE(useAndSave(file, second));
    ASSERT_TRUE(useAndSave(second, third));
    EXPECT_EQ(vxtest::Jq(std::string(kWithoutIds) + " | .Data.Nodes", file), vxtest::Jq(std::string(kWithoutIds) + " | .Data.Nodes", second));
    EXPECT_EQ(vxtest::Jq(kWithoutIds, second), vxtest::Jq(kWithoutIds, third));
    EXPECT_EQ(StrictPython(third), "ok");
    EXPECT_EQ(GetLayerTemplates().size(), 1u);  // an overwrite keeps the list
}

TEST_F(LayerTemplateTest, AFailedWriteIsNoSuccessAndListsNothing)
{
    VLayer* layer = AddLayer(0.0f, 0);
    // The user folder's place is taken by a file: nothing can be written below it.
    Write(folders.DataDir() / "templates" / "user", "a file");
    EXPECT_FALSE(CreateTemplateFromLayer(layer, "Intro", ""));
    EXPECT_FALSE(log.Contains("created"));
    EXPECT_TRUE(GetLayerTemplates().empty());
    LayerTemplateInfo info;
    info.name = "Intro";
    info.path = folders.DataDir() / "templates" / "user" / "Intro.lay";
    EXPECT_FALSE(manager->OverwriteLayerTemplate(layer, info));
    EXPECT_FALSE(log.Contains("overwritten"));
}

TEST_F(LayerTemplateTest, SearchAndEnterInTheContextMenuCreateALayerFromTheTemplate)
{
    VLayer* source = AddLayer(0.0f, 0);
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Intro", ""));
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Outro", ""));
    const size_t layersBefore = timeline->Layers.Size();
    const size_t historyBefore = undo->History().size();
    GetTimelineEditorPointer().time = 40.0f;
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().onLane = true;

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    io.KeyMap[ImGuiKey_Escape] = UiKey_Escape;
    io.KeyMap[ImGuiKey_Backspace] = 8;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    bool open = true;
    auto frame = [&](bool openMenu) { open = MenuFrame(openMenu); };
    frame(true);
    frame(false);
    frame(false);
    io.AddInputCharactersUTF8("outr");
    frame(false);
    frame(false);
    EXPECT_TRUE(open);
    io.KeysDown[UiKey_Enter] = true;
    frame(false);
    io.KeysDown[UiKey_Enter] = false;
    frame(false);
    frame(false);
    EXPECT_FALSE(open);
    ImGui::DestroyContext(context);

    ASSERT_EQ(timeline->Layers.Size(), layersBefore + 1);
    VLayer* made = nullptr;
    for (VLayer* layer : timeline->Layers.Items())
        if (std::string(layer->Name.Text()) == "Outro") made = layer;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Lane(), 1);
    EXPECT_FLOAT_EQ(made->Start(), 40.0f);
    EXPECT_FLOAT_EQ(made->Duration(), 30.0f);
    EXPECT_TRUE(made->selected);
    EXPECT_EQ(undo->History().size(), historyBefore + 1);
    EXPECT_TRUE(log.Contains("\"Outro\" layer created from \"Outro.lay\" template"));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->Layers.Size(), layersBefore);
}

// The search rows of the context menu are walked with the arrow keys: each press moves one row,
// Down stops at the last row and Up at the first, and Enter makes the highlighted row's layer in
// one undo step.
TEST_F(LayerTemplateTest, TheSearchRowsAreWalkedWithTheArrowKeysAndEnterMakesTheHighlightedOne)
{
    VLayer* source = AddLayer(0.0f, 0);
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Intro", ""));
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Outro", ""));
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Credits", ""));
    const size_t layersBefore = timeline->Layers.Size();
    const size_t historyBefore = undo->History().size();
    GetTimelineEditorPointer().time = 40.0f;
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().onLane = true;

    ImGuiContext* context = CreateHeadlessUiContext();
    ImGuiIO& io = ImGui::GetIO();
    bool open = true;
    auto frame = [&](bool openMenu) { open = MenuFrame(openMenu); };
    auto press = [&](int key) {
        io.KeysDown[key] = true;
        frame(false);
        frame(false);  // held: a second frame moves no further
        io.KeysDown[key] = false;
        frame(false);
    };
    frame(true);
    frame(false);
    frame(false);
    io.AddInputCharactersUTF8("tro");  // Intro and Outro, not Credits
    frame(false);
    frame(false);
    ASSERT_STREQ(manager->TemplateSearchText, "tro");
    struct Step
    {
        int key;
        int highlighted;
    };
    for (const Step& step : {Step{UiKey_Down, 1}, Step{UiKey_Down, 1}, Step{UiKey_Up, 0}, Step{UiKey_Up, 0},
                             Step{UiKey_Down, 1}})
    {
        press(step.key);
        EXPECT_EQ(manager->HighlightedTemplate, step.highlighted) << step.key;
    }
    EXPECT_TRUE(open);
    press(UiKey_Enter);
    frame(false);
    EXPECT_FALSE(open);
    ImGui::DestroyContext(context);

    ASSERT_EQ(timeline->Layers.Size(), layersBefore + 1);
    std::vector<std::string> names;
    for (VLayer* layer : timeline->Layers.Items())
        if (layer != source) names.emplace_back(layer->Name.Text());
    EXPECT_EQ(names, std::vector<std::string>{"Outro"});
    EXPECT_EQ(undo->History().size(), historyBefore + 1);
}

TEST_F(LayerTemplateTest, UpdateAllLayersTouchesOnlyTheFlaggedLayers)
{
    VLayer* source = AddLayer(0.0f, 0);
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Intro", ""));
    const fs::path file = userFolder / "Intro.lay";
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().time = 0.0f;
    ASSERT_TRUE(CreateFromTemplate(file));
    GetTimelineEditorPointer().time = 100.0f;
    ASSERT_TRUE(CreateFromTemplate(file));
    GetTimelineEditorPointer().time = 200.0f;
    ASSERT_TRUE(CreateFromTemplate(file));
    std::vector<VLayer*> made;
    for (VLayer* layer : timeline->Layers.Items())
        if (layer != source) made.push_back(layer);
    ASSERT_EQ(made.size(), 3u);
    std::sort(made.begin(), made.end(), [](VLayer* a, VLayer* b) { return a->Start() < b->Start(); });
    made[0]->newerTemplateAvailable = true;
    made[2]->newerTemplateAvailable = true;
    made[0]->Name.SetText("Renamed");
    const uint32_t untouchedId = static_cast<VXTimelineElement*>(made[1])->VXId();
    const uint32_t flaggedIds[2] = {static_cast<VXTimelineElement*>(made[0])->VXId(),
                                    static_cast<VXTimelineElement*>(made[2])->VXId()};
    timeline->ClearSelection();
    timeline->SelectElement(made[0]);

    const size_t history = undo->History().size();
    UpdateLayerTemplates(manager, timeline, 2);
    EXPECT_TRUE(log.Contains("Updating 2 templates with \"Intro.lay\""));
    EXPECT_EQ(undo->History().size(), history + 1);

    ASSERT_EQ(timeline->Layers.Size(), 4u);
    std::vector<uint32_t> ids;
    bool renamedKept = false;
    for (VLayer* layer : timeline->Layers.Items())
    {
        ids.push_back(static_cast<VXTimelineElement*>(layer)->VXId());
        if (std::string(layer->Name.Text()) == "Renamed" && layer->Start() == 0.0f && layer->Lane() == 1) renamedKept = true;
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), untouchedId), ids.end());
    for (uint32_t id : flaggedIds) EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end());
    EXPECT_TRUE(renamedKept);

    // One undo brings the two old layers back.
    ASSERT_TRUE(undo->Undo());
    ids.clear();
    for (VLayer* layer : timeline->Layers.Items()) ids.push_back(static_cast<VXTimelineElement*>(layer)->VXId());
    EXPECT_EQ(ids.size(), 4u);
    for (uint32_t id : flaggedIds) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
}

// The undo controller knows a template's content is being read: the note's version check runs
// inside the read and sees the mark; once the menu's Enter has made the layer it is gone again,
// also after a file that is given up on.
TEST_F(LayerTemplateTest, TheUndoControllerIsMarkedWhileATemplateChosenInTheMenuIsRead)
{
    VLayer* source = AddLayer(0.0f, 0);
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Intro", ""));
    TemplateVersionCheck saved = GetTemplateVersionCheck();
    int checks = 0, markedChecks = 0;
    GetTemplateVersionCheck() = [&](const std::string&, bool& newer) {
        ++checks;
        if (undo->TemplateLoading()) ++markedChecks;
        newer = false;
        return true;
    };
    GetTimelineEditorPointer().time = 40.0f;
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().onLane = true;
    const size_t layersBefore = timeline->Layers.Size();

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    io.KeyMap[ImGuiKey_Escape] = UiKey_Escape;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    auto frame = [&](bool openMenu) { MenuFrame(openMenu); };
    frame(true);
    frame(false);
    io.AddInputCharactersUTF8("intr");
    frame(false);
    frame(false);
    EXPECT_FALSE(undo->TemplateLoading());
    io.KeysDown[UiKey_Enter] = true;
    frame(false);
    io.KeysDown[UiKey_Enter] = false;
    frame(false);
    ImGui::DestroyContext(context);

    ASSERT_EQ(timeline->Layers.Size(), layersBefore + 1);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(markedChecks, 1);
    EXPECT_FALSE(undo->TemplateLoading());

    // A file that holds no template ends the read early: the mark goes with it.
    const fs::path foreign = userFolder / "foreign.lay";
    Write(foreign, R"({"Source": "Timeline", "Data": [{}]})");
    EXPECT_FALSE(CreateFromTemplate(foreign));
    EXPECT_FALSE(undo->TemplateLoading());
    const fs::path broken = userFolder / "broken.lay";
    Write(broken, R"({"Source": "LayerLayouts", "Data": {"Nodes": [{"VXType": "nonsense"}]}})");
    CreateFromTemplate(broken);
    EXPECT_FALSE(undo->TemplateLoading());
    GetTemplateVersionCheck() = saved;
}

TEST_F(LayerTemplateTest, HostileTemplateFilesMakeNoLayerLogALineAndLeaveNoUndoStep)
{
    std::string huge = R"({"Source": "LayerLayouts", "Data": {"Nodes": [)";
    for (size_t i = 0; i <= kMaxLayerTemplateElements; ++i) huge += i ? ",{}" : "{}";
    huge += "]}}";
    struct Case
    {
        const char* name;
        std::string text;
        const char* line;
    };
    const Case cases[] = {
        {"malformed", R"({"Source": "LayerLayouts", "Data": {)", "Failed to parse template from file"},
        {"foreign", R"({"Source": "Timeline", "Data": [{}]})", "holds no layer template"},
        {"no data", R"({"Source": "LayerLayouts"})", "holds no layer template"},
        {"nan", R"({"Source": "LayerLayouts", "Data": {"Dock": [NaN, 1]}})", "Failed to parse template from file"},
        {"huge", huge, "holds more \"Nodes\""},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        const fs::path file = userFolder / (std::string(c.name) + ".lay");
        Write(file, c.text);
        const size_t layers = timeline->Layers.Size();
        const size_t history = undo->History().size();
        EXPECT_FALSE(CreateFromTemplate(file)) << c.name;
        EXPECT_EQ(timeline->Layers.Size(), layers) << c.name;
        EXPECT_EQ(undo->History().size(), history) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << c.name << "\n" << log.Text();
    }
    // A missing file is a read failure.
    log.Reset();
    EXPECT_FALSE(CreateFromTemplate(userFolder / "missing.lay"));
    EXPECT_TRUE(log.Contains("Failed to read template from file"));
}

TEST_F(LayerTemplateTest, ADockBeyondTheViewsRangeIsIgnoredAndAnOrdinaryOneIsTheView)
{
    // The view holds floats: a dock that JSON carries as a finite double but no float can
    // hold leaves the view where it was, with the warning; one in range becomes the view.
    struct Case
    {
        const char* dock;
        bool taken;
        glm::vec2 pan;
    };
    const Case cases[] = {
        {"[120.5, -40]", true, {120.5f, -40.0f}},
        {"[1e300, 2]", false, {}},
        {"[3, -1e39]", false, {}},
        {"[\"1\", 2]", false, {}},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        const fs::path file = userFolder / "dock.lay";
        Write(file, std::string(R"({"Source": "LayerLayouts", "Data": {"Dock": )") + c.dock + "}}");
        VLayer* layer = ReadLayerTemplate(manager, file);
        ASSERT_NE(layer, nullptr) << c.dock;
        ASSERT_NE(layer->view, nullptr);
        const glm::vec2 pan = layer->view->pan;
        EXPECT_TRUE(std::isfinite(pan.x) && std::isfinite(pan.y)) << c.dock << ": " << pan.x << ", " << pan.y;
        if (c.taken)
        {
            EXPECT_FLOAT_EQ(pan.x, c.pan.x) << c.dock;
            EXPECT_FLOAT_EQ(pan.y, c.pan.y) << c.dock;
        }
        else
            EXPECT_TRUE(log.Contains("\"Dock\" is not two numbers")) << c.dock << "\n" << log.Text();
        RemoveObject(static_cast<VXTimelineElement*>(layer));
    }
}

// Two groups of a layer may share a label (two "Custom" groups, the groups of two nodes of one
// kind): an update gives each old group's values to the new group of that label at the same
// place among its namesakes.
TEST_F(LayerTemplateTest, UpdatingALayerKeepsTheValuesOfEachOfTwoGroupsOfOneLabel)
{
    VLayer* source = AddLayer(0.0f, 0);
    ASSERT_NE(source->variables, nullptr);
    VVariableSubList* first = source->variables->FindGroup("Custom");
    ASSERT_NE(first, nullptr);
    VVariableSubList* second = source->variables->CreateSubList("Custom");
    ASSERT_NE(second, nullptr);
    for (VVariableSubList* group : {first, second})
    {
        ASSERT_NE(source->variables->AddVariableOfType(group, VariableType_Float), nullptr);
        VVariable* typed = source->variables->AddVariableOfType(group, VariableType_Float);
        ASSERT_NE(typed, nullptr);
        typed->Name.SetText("Level");
    }
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Twin", ""));
    const fs::path file = userFolder / "Twin.lay";
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().time = 0.0f;
    ASSERT_TRUE(CreateFromTemplate(file));

    auto madeLayer = [&]() -> VLayer* {
        for (VLayer* layer : timeline->Layers.Items())
            if (layer != source) return layer;
        return nullptr;
    };
    auto customGroups = [](VLayer* layer) {
        std::vector<VVariableSubList*> out;
        for (VVariableSubList* g : layer->variables->GroupList())
            if (std::string(g->LabelText()) == "Custom") out.push_back(g);
        return out;
    };
    VLayer* made = madeLayer();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->variables, nullptr);
    std::vector<VVariableSubList*> groups = customGroups(made);
    ASSERT_EQ(groups.size(), 2u);
    const float values[2] = {0.25f, 0.75f};
    for (size_t i = 0; i < 2; ++i)
    {
        auto* v = dynamic_cast<VFloatVariable*>(groups[i]->FindVariable("Float 0"));
        ASSERT_NE(v, nullptr);
        v->SetValue(values[i], true);
        auto* level = dynamic_cast<VFloatVariable*>(groups[i]->FindVariable("Level"));
        ASSERT_NE(level, nullptr);
        level->SetValue(values[1 - i], true);
    }
    made->newerTemplateAvailable = true;
    timeline->ClearSelection();
    timeline->SelectElement(made);

    UpdateLayerTemplates(manager, timeline, 1);
    EXPECT_TRUE(log.Contains("Updating 1 template with \"Twin.lay\""));
    VLayer* fresh = madeLayer();
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, made);
    ASSERT_NE(fresh->variables, nullptr);
    groups = customGroups(fresh);
    ASSERT_EQ(groups.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        auto* v = dynamic_cast<VFloatVariable*>(groups[i]->FindVariable("Float 0"));
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->Value(), values[i]) << "group " << i;
        auto* level = dynamic_cast<VFloatVariable*>(groups[i]->FindVariable("Level"));
        ASSERT_NE(level, nullptr);
        EXPECT_FLOAT_EQ(level->Value(), values[1 - i]) << "group " << i;
    }
}

// A variable is found by its name and its type together: a group holding a Float "Level" and
// an Integer "Level" keeps both values through an update.
TEST_F(LayerTemplateTest, UpdatingALayerFindsEachVariableByNameAndType)
{
    VLayer* source = AddLayer(0.0f, 0);
    ASSERT_NE(source->variables, nullptr);
    VVariableSubList* custom = source->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    for (int32_t type : {VariableType_Float, VariableType_Integer})
    {
        VVariable* v = source->variables->AddVariableOfType(custom, type);
        ASSERT_NE(v, nullptr);
        v->Name.SetText("Level");
    }
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Levels", ""));
    GetTimelineEditorPointer().lane = 1.0f;
    ASSERT_TRUE(CreateFromTemplate(userFolder / "Levels.lay"));
    auto madeLayer = [&]() -> VLayer* {
        for (VLayer* layer : timeline->Layers.Items())
            if (layer != source) return layer;
        return nullptr;
    };
    auto levels = [](VLayer* layer, VFloatVariable*& f, VIntegerVariable*& i) {
        f = nullptr;
        i = nullptr;
        VVariableSubList* group = layer && layer->variables ? layer->variables->FindGroup("Custom") : nullptr;
        if (!group) return;
        for (VVariable* v : group->Variables())
            if (std::string(v->Name.Text()) == "Level")
            {
                if (auto* asFloat = dynamic_cast<VFloatVariable*>(v)) f = asFloat;
                if (auto* asInteger = dynamic_cast<VIntegerVariable*>(v)) i = asInteger;
            }
    };
    VLayer* made = madeLayer();
    VFloatVariable* f = nullptr;
    VIntegerVariable* i = nullptr;
    levels(made, f, i);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(i, nullptr);
    f->SetValue(0.5f, true);
    i->SetValue(7, true);
    made->newerTemplateAvailable = true;
    timeline->ClearSelection();
    timeline->SelectElement(made);

    UpdateLayerTemplates(manager, timeline, 1);
    VLayer* fresh = madeLayer();
    ASSERT_NE(fresh, made);
    levels(fresh, f, i);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_FLOAT_EQ(f->Value(), 0.5f);
    EXPECT_EQ(i->Value(), 7);
}

TEST_F(LayerTemplateTest, TemplatesByWordsListEachOnceInOrder)
{
    for (const char* name : {"Intro video", "Outro", "Video wall"})
    {
        auto info = std::make_unique<LayerTemplateInfo>();
        info->name = name;
        GetLayerTemplates().push_back(std::move(info));
    }
    std::vector<const LayerTemplateInfo*> found;
    ASSERT_TRUE(FindTemplatesByWords({"video", "intro"}, found));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->name, "Intro video");
    EXPECT_EQ(found[1]->name, "Video wall");
    found.clear();
    EXPECT_FALSE(FindTemplatesByWords({"none"}, found));
}
} // namespace

namespace
{
// A blank before, after or between the words of a template search is no word of its own: only
// the words typed choose the templates, as many blanks as there are.
TEST_F(LayerTemplateTest, BlanksInTheTemplateSearchMatchNoTemplateByThemselves)
{
    for (const char* name : {"Intro", "Outro", "Credits"})
    {
        auto info = std::make_unique<LayerTemplateInfo>();
        info->name = name;
        GetLayerTemplates().push_back(std::move(info));
    }
    struct Case
    {
        const char* search;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"tro", {"Intro", "Outro"}},
        {" tro", {"Intro", "Outro"}},
        {"tro ", {"Intro", "Outro"}},
        {"in  out", {"Intro", "Outro"}},
        {" ", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.search + "\"");
        ScoreLayerTemplates(c.search);
        std::vector<std::string> shown;
        for (const auto& info : GetLayerTemplates())
            if (info->searchScore != 0) shown.push_back(info->name);
        EXPECT_EQ(shown, c.shown);
    }
    ScoreLayerTemplates("in  out");
    EXPECT_EQ(GetLayerTemplates()[0]->searchScore, 1);  // "in" alone
}

// Typed into the context menu with a blank first, the search still offers only the matching
// template, and Enter makes its layer.
TEST_F(LayerTemplateTest, ASearchStartingWithABlankMakesTheTemplateItNames)
{
    VLayer* source = AddLayer(0.0f, 0);
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Intro", ""));
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Credits", ""));
    GetTimelineEditorPointer().time = 40.0f;
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().onLane = true;

    ImGuiContext* context = CreateHeadlessUiContext();
    ImGuiIO& io = ImGui::GetIO();
    bool open = true;
    auto frame = [&](bool openMenu) { open = MenuFrame(openMenu); };
    frame(true);
    frame(false);
    frame(false);
    io.AddInputCharactersUTF8(" cre");
    frame(false);
    frame(false);
    io.KeysDown[UiKey_Enter] = true;
    frame(false);
    io.KeysDown[UiKey_Enter] = false;
    frame(false);
    frame(false);
    EXPECT_FALSE(open);
    ImGui::DestroyContext(context);

    std::vector<std::string> made;
    for (VLayer* layer : timeline->Layers.Items())
        if (layer != source) made.emplace_back(layer->Name.Text());
    EXPECT_EQ(made, std::vector<std::string>{"Credits"});
}
} // namespace

namespace
{
// A layer read from a template is named after the file (at most 31 bytes of it) and keeps the
// whole file name, and the file's time when it has one, as its template note; the file's own
// numbering holds while it is read, 0 without "VersionTag", and ends with the read, also when
// the file holds no template.
TEST_F(LayerTemplateTest, ATemplatesLayerIsNamedAfterItsFileAndKeepsItsNote)
{
    std::vector<std::string> reads;
    int open = 0;
    LayerTemplateHooks& hooks = GetLayerTemplateHooks();
    hooks.beginVersionedRead = [&](int64_t tag, const std::string&) {
        reads.push_back(std::to_string(tag));
        ++open;
    };
    hooks.endVersionedRead = [&] { --open; };
    struct Case
    {
        const char* file;
        const char* text;
        const char* name;  // null: no layer
        const char* note;
        const char* tag;
    };
    const Case cases[] = {
        {"A very long template name that goes on.lay",
         R"({"Source": "LayerLayouts", "VersionTag": 202205301300, "Timestamp": "01. Jan 27, 10:00:00", "Data": {}})",
         "A very long template name that ", "Template: A very long template name that goes on.lay\nUpdated: 01. Jan 27, 10:00:00",
         "202205301300"},
        {"Plain.lay", R"({"Source": "LayerLayouts", "Data": {}})", "Plain", "Template: Plain.lay", "0"},
        {"Clipboard.lay", R"({"Source": "Timeline", "Data": {}})", nullptr, nullptr, "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        reads.clear();
        const fs::path path = userFolder / c.file;
        Write(path, c.text);
        VLayer* layer = ReadLayerTemplate(manager, path);
        EXPECT_EQ(reads, std::vector<std::string>{c.tag});
        EXPECT_EQ(open, 0);
        if (!c.name)
        {
            EXPECT_EQ(layer, nullptr);
            continue;
        }
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->Name.Text(), c.name);
        EXPECT_EQ(layer->sourceTemplateName, c.note);
        RemoveObject(static_cast<VXTimelineElement*>(layer));
    }
}
} // namespace

namespace
{
// A template's "Start" and "Duration" that show no appearance (mode -1) read back as plain
// float fields; the layer's other built-ins keep what the file says.
TEST_F(LayerTemplateTest, ATemplatesStartAndDurationWithoutAnAppearanceReadBackAsFloats)
{
    VLayer* layer = AddLayer(0.0f, 0);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->variables && !layer->variables->GroupList().empty());
    auto builtIn = [](VLayer& l, const char* name) {
        return dynamic_cast<VFloatVariable*>(l.variables->GroupList()[0]->FindVariable(name));
    };
    for (const char* name : {"Start", "Duration", "Fade in [s]"})
    {
        VFloatVariable* v = builtIn(*layer, name);
        ASSERT_NE(v, nullptr) << name;
        v->Pin()->mode.SetSilently(-1);
    }
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Times", ""));
    const fs::path file = userFolder / "Times.lay";
    VLayer* read = ReadLayerTemplate(manager, file);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->variables && !read->variables->GroupList().empty());
    const struct
    {
        const char* name;
        int32_t mode;
    } expected[] = {{"Start", 0}, {"Duration", 0}, {"Fade in [s]", -1}};
    for (const auto& e : expected)
    {
        VFloatVariable* v = builtIn(*read, e.name);
        ASSERT_NE(v, nullptr) << e.name;
        EXPECT_EQ(v->Pin()->mode.Value(), e.mode) << e.name;
    }
    RemoveObject(static_cast<VXTimelineElement*>(read));
}
} // namespace

// A variable selected in its table is saved into a template as not selected, so that a layer
// made from it does not start with a selection the operator never made; the project keeps it.
TEST_F(LayerTemplateTest, ATemplateHoldsItsVariablesUnselected)
{
    VLayer* layer = AddLayer(0.0f, 0);
    ASSERT_NE(layer->variables, nullptr);
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    VVariable* v = layer->variables->AddVariableOfType(custom, VariableType_Float);
    ASSERT_NE(v, nullptr);
    v->Name.SetText("Picked");
    v->Selected = true;
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Picked", ""));
    EXPECT_EQ(vxtest::Jq("[.. | objects | select(.Name? == \"Picked\") | .Data.Selected]", userFolder / "Picked.lay"),
              "[false]");
    std::string project;
    JsonWriter w(project, JsonWriter::CompactStyle());
    v->WriteData(w);
    EXPECT_NE(project.find("\"Selected\":true"), std::string::npos) << project;
}

// "Update this layer" is one undo step each way: undo brings the old layer back and redo the
// updated one, each with the name, place and variable values the layer had.
TEST_F(LayerTemplateTest, AnUpdatedLayerKeepsItsNamePlaceAndValuesThroughUndoAndRedo)
{
    VLayer* source = AddLayer(0.0f, 0);
    VVariableSubList* custom = source->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(source->variables->AddVariableOfType(custom, VariableType_Float), nullptr);
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Intro", ""));
    const fs::path file = userFolder / "Intro.lay";
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().time = 50.0f;
    ASSERT_TRUE(CreateFromTemplate(file));
    VLayer* made = nullptr;
    for (VLayer* layer : timeline->Layers.Items())
        if (layer != source) made = layer;
    ASSERT_NE(made, nullptr);
    auto* v = dynamic_cast<VFloatVariable*>(made->variables->FindGroup("Custom")->FindVariable("Float 0"));
    ASSERT_NE(v, nullptr);
    v->SetValue(0.625f, true);
    made->Name.SetText("Mine");
    made->newerTemplateAvailable = true;
    timeline->ClearSelection();
    timeline->SelectElement(made);
    UpdateLayerTemplates(manager, timeline, 1);
    auto check = [&](const char* when) {
        ASSERT_EQ(timeline->Layers.Size(), 2u) << when;
        VLayer* now = nullptr;
        for (VLayer* layer : timeline->Layers.Items())
            if (layer != source) now = layer;
        ASSERT_NE(now, nullptr) << when;
        EXPECT_STREQ(now->Name.Text(), "Mine") << when;
        EXPECT_FLOAT_EQ(now->Start(), 50.0f) << when;
        EXPECT_EQ(now->Lane(), 1) << when;
        ASSERT_NE(now->variables, nullptr) << when;
        VVariableSubList* g = now->variables->FindGroup("Custom");
        ASSERT_NE(g, nullptr) << when;
        auto* f = dynamic_cast<VFloatVariable*>(g->FindVariable("Float 0"));
        ASSERT_NE(f, nullptr) << when;
        EXPECT_FLOAT_EQ(f->Value(), 0.625f) << when;
        EXPECT_FALSE(now->sourceTemplateName.empty()) << when;
    };
    check("after update");
    ASSERT_TRUE(undo->Undo());
    check("after undo");
    ASSERT_TRUE(undo->Redo());
    check("after redo");
    ASSERT_TRUE(undo->Undo());
    check("after second undo");
}

namespace
{
// An asset as the lanes receive it: an object that is dragged as item kind 1.
struct DroppedClip : VXObject, VDragDropItem
{
    explicit DroppedClip(uint32_t id) : VXObject(id, VXType_Asset), VDragDropItem(1) {}
    std::string GetDragLabel() override { return "Opening.mov"; }
    void WriteJson(JsonWriter& w) override { w.Member("Name", GetDragLabel()); }
};
}

// A template chosen for a dropped clip: the first asset variable that takes the clip's kind
// holds it (the second of the same kind stays empty), the layer lies where the drop put it, and
// undo and redo of the creation keep both.
TEST_F(LayerTemplateTest, ADroppedClipGoesToTheFirstAssetVariableThatTakesItThroughUndoAndRedo)
{
    GetTimelineAddingHooks().takeReference = TakeDroppedReference;
    GetTimelineAddingHooks().assetKindOf = [](VDragDropItem*) { return 2; };
    VLayer* source = AddLayer(0.0f, 0);
    VVariableSubList* group = source->variables->FindGroup("Custom");
    ASSERT_NE(group, nullptr);
    for (const char* n : {"first", "second"})
    {
        VVariable* v = source->variables->AddVariableOfType(group, VariableType_Asset);
        ASSERT_NE(v, nullptr);
        v->Name.SetText(n);
    }
    ASSERT_TRUE(CreateTemplateFromLayer(source, "Clip", ""));
    DroppedClip* clip = CreateObject<DroppedClip>(AllocateObjectId(nullptr));
    LayerDropRecord drop;
    drop.asset = clip;
    drop.start = 40.0f;
    drop.duration = 10.0f;
    drop.lane = 1;
    undo->BeginTransaction("Creating layer from template");
    ASSERT_TRUE(manager->CreateLayerFromTemplate(userFolder / "Clip.lay", drop));
    undo->EndTransaction(true);
    auto check = [&](const char* when) {
        VLayer* made = nullptr;
        for (VLayer* layer : timeline->Layers.Items())
            if (layer != source) made = layer;
        ASSERT_NE(made, nullptr) << when;
        VVariableSubList* g = made->variables->FindGroup("Custom");
        ASSERT_NE(g, nullptr) << when;
        auto* first = dynamic_cast<VAssetVariable*>(g->FindVariable("first"));
        auto* second = dynamic_cast<VAssetVariable*>(g->FindVariable("second"));
        ASSERT_TRUE(first && second) << when;
        EXPECT_EQ(first->Asset(), clip) << when;
        EXPECT_EQ(second->Asset(), nullptr) << when;
        EXPECT_FLOAT_EQ(made->Start(), 40.0f) << when;
        EXPECT_FLOAT_EQ(made->Duration(), 10.0f) << when;
        EXPECT_EQ(made->Lane(), 1) << when;
    };
    check("made");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->Layers.Size(), 1u);
    ASSERT_TRUE(undo->Redo());
    check("redo");
    GetTimelineAddingHooks().takeReference = nullptr;
    GetTimelineAddingHooks().assetKindOf = nullptr;
}

// A template holds no curves: a layer made from it gives each of its variables the curves of
// its kind, so that every one of them can still follow a curve of the new layer.
TEST_F(LayerTemplateTest, ALayerFromATemplateGivesEachVariableTheCurvesOfItsKind)
{
    VLayer* layer = AddLayer(0.0f, 0);
    ASSERT_NE(layer->variables, nullptr);
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    const struct
    {
        int32_t type;
        const char* name;
        size_t curves;
        int32_t curveType;
    } kinds[] = {
        {VariableType_Float, "Level", 1, VariableType_Float},     {VariableType_Integer, "Count", 1, VariableType_Integer},
        {VariableType_Boolean, "Switch", 1, VariableType_Boolean}, {VariableType_Color, "Tint", 4, VariableType_Float},
        {VariableType_Vec2, "Spot", 2, VariableType_Float},
    };
    for (const auto& k : kinds)
    {
        VVariable* v = layer->variables->AddVariableOfType(custom, k.type);
        ASSERT_NE(v, nullptr) << k.name;
        v->Name.SetText(k.name);
        ASSERT_TRUE(v->curveSet && v->curveSet->curves.size() == k.curves) << k.name << ": a new variable's curves";
    }
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Curves", ""));
    ASSERT_TRUE(CreateFromTemplate(userFolder / "Curves.lay"));
    VLayer* made = timeline->GetSingleSelectedLayer();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, layer);
    for (const auto& k : kinds)
    {
        VVariable* v = made->variables->FindVariable(k.name);
        ASSERT_NE(v, nullptr) << k.name;
        ASSERT_TRUE(v->curveSet) << k.name;
        EXPECT_EQ(v->curveSet->curves.size(), k.curves) << k.name;
        if (V1Curve* c = v->CurveAt(0))
        {
            EXPECT_EQ(c->type, k.curveType) << k.name;
            ASSERT_FALSE(c->Points.keys.empty()) << k.name;
        }
    }
    // The Boolean's curve starts half way up, as a new Boolean's does.
    if (V1Curve* c = made->variables->FindVariable("Switch")->CurveAt(0))
    {
        EXPECT_DOUBLE_EQ(c->Points.keys.front()->value, 0.5);
    }
}

// A template saved before the layer had fade variables gets them when it is read into a
// running project, each with an id of its own that finds it, as every variable of the layer has.
TEST_F(LayerTemplateTest, AnOlderTemplateWithoutFadeVariablesGivesThemIdsOfTheirOwn)
{
    VLayer* layer = AddLayer(0.0f, 0);
    ASSERT_NE(layer->variables, nullptr);
    ASSERT_TRUE(CreateTemplateFromLayer(layer, "Older", ""));
    const fs::path file = userFolder / "Older.lay";
    const std::string older = vxtest::CommandOutput(
        "jq -c 'walk(if type == \"object\" and (.Vars | type) == \"array\" then .Vars |= map(select(.Name != \"Fade in "
        "[s]\" and .Name != \"Fade out [s]\")) else . end)' '" + file.string() + "'");
    ASSERT_EQ(older.find("Fade out [s]"), std::string::npos) << older;
    ASSERT_NE(older.find("Duration"), std::string::npos) << older;
    Write(file, older);
    ASSERT_TRUE(CreateFromTemplate(file));
    VLayer* made = timeline->GetSingleSelectedLayer();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, layer);
    ASSERT_TRUE(made->variables && !made->variables->GroupList().empty());
    std::vector<uint32_t> ids;
    for (const char* name : {"Fade in [s]", "Fade out [s]"})
    {
        VVariable* v = made->variables->GroupList()[0]->FindVariable(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_NE(v->VXId(), kPendingObjectId) << name;
        EXPECT_EQ(FindObjectById(v->VXId()), static_cast<VXObject*>(v)) << name;
        ids.push_back(v->VXId());
    }
    EXPECT_NE(ids[0], ids[1]);
    // The curves its variables are given as the template is read have ids of their own too.
    size_t curves = 0;
    for (VVariableSubList* group : made->variables->GroupList())
        for (VVariable* v : group->Vars.Items())
            if (v && v->curveSet)
                for (V1Curve* c : v->curveSet->curves)
                {
                    ++curves;
                    EXPECT_NE(c->VXId(), kPendingObjectId) << v->Name.Text();
                    EXPECT_EQ(FindObjectById(c->VXId()), static_cast<VXObject*>(c)) << v->Name.Text();
                }
    EXPECT_GT(curves, 0u);
}
