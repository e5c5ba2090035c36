// The add-node menu over the real catalogue in real Dear ImGui frames: Shift + A on a node
// canvas opens it, typed words narrow it, Enter picks the highlighted row and the real logic
// makers build the node; a wire released on empty canvas narrows the menu to the types that
// take its pin. The filter rules and the row labels are checked as tables.
#include "ui/UiTestKit.h"
#include "ui/ImGuiTextCapture.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/VLayerWindow.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "logicdata/LogicRegistration.h"
#include "ui/KeyboardState.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace
{
constexpr int32_t kLifelinePin = 9;
constexpr int32_t kAddType = 17;

// A node canvas that owns the add-node popup the way node windows do: it draws the menu while
// the popup is open and makes the picked node.
struct MenuCanvas : VScrollableNodesWindow
{
    void DrawCanvas(const glm::vec2&, const glm::vec2&, ImDrawList*) override
    {
        if (!ImGui::BeginPopup("layer_window_context_menu")) return;
        ++menuDraws;
        int32_t from = -1, to = -1;
        VDragDropItem* reference = nullptr;
        result = DrawAddNodeMenu(*this, nodeKindMask, pins, from, to, -1, reference);
        if (result >= 0)
        {
            picked = {from, to};
            made = CreateNodeOfType(result, nullptr, menuPosition);
            ImGui::CloseCurrentPopup();
        }
        else if (result == -2)
        {
            referenced = reference;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    void GetPinFilter(int& dataType, bool& fromOutput, int& objectKind) override
    {
        dataType = filterType;
        fromOutput = filterFromOutput;
        objectKind = -1;
    }
    bool IsConnectionDragActive() override { return filterType != 0; }

    int filterType = 0;
    bool filterFromOutput = false;
    NodeMenuPinPair pins;
    int menuDraws = 0;
    int result = -1;
    std::pair<int32_t, int32_t> picked{-9, -9};
    VLayerNode* made = nullptr;  // the master list owns it
    VDragDropItem* referenced = nullptr;
};

struct StageItem : VDragDropItem
{
    explicit StageItem(std::string name = "Screen 1") : VDragDropItem(0), label(std::move(name)) {}
    std::string GetDragLabel() override { return label; }
    std::string label;
};

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class AddNodeMenuTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        CreateNodeMenuState();
        SetUndoController(&undo);
        ClearLayerNodeMakers();
        registrar.Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar.Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        canvas.open = true;
        canvas.nodeKindMask = NodeEditorMask_Layer;
        canvas.splitRatio = canvas.rememberedSplit = 1.0f;
        MouseTo(400, 300);
        Step();
        Step();
    }
    void TearDown() override
    {
        GetNodeMenuLinks().selectedStageObjects = nullptr;
        ClearLayerNodeMakers();
        DestroyNodeMenuState();
        SetUndoController(nullptr);
        GetSelectionDrag() = SelectionDrag{};
        CurrentWindow = nullptr;
        IsControlDown = IsShiftDown = IsAltDown = false;
        // As at exit: the nodes go first, then the type records their pins read as they go.
        ReleaseAllObjects();
        UnregisterNodeCatalogue();
        FreeNodeCatalogue();
        UiFrameTest::TearDown();
    }
    void Step()
    {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1000, 640), ImGuiCond_Always);
        if (canvas.Begin("Canvas", ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        {
            canvas.DrawBody(0);
            ImGui::End();
        }
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        for (int i = 0; i < 5; ++i) io.MouseDown[i] = mouseHeld[i];
    }
    void PressKey(int code)
    {
        Key(code, true);
        Step();
        Key(code, false);
        Step();
    }
    void OpenWithShiftA()
    {
        ImGui::GetIO().KeyShift = true;
        Step();
        PressKey(97);
        ImGui::GetIO().KeyShift = false;
        Step();
        Step();
    }
    std::string EntryText(int32_t typeId)
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntry(typeId);
        return e ? Lower(e->Name + " " + e->Tags) : std::string();
    }
    int VisibleCount()
    {
        int n = 0;
        for (const auto& root : NodeCategoryRoots) n += CountVisibleNodeEntries(*root, NodeEditorMask_Layer);
        return n;
    }
    void Search(const char* text)
    {
        std::snprintf(GetNodeMenuState()->searchText, sizeof GetNodeMenuState()->searchText, "%s", text);
        BuildNodeMenu(canvas, NodeEditorMask_Layer);
    }

    UndoController undo;
    Registrar registrar;
    MenuCanvas canvas;
};

TEST_F(AddNodeMenuTest, ShiftAThenTypedWordsAndEnterMakeTheNode)
{
    ASSERT_TRUE(NodeMenuBuilder) << "the catalogue binds the canvas's menu builder";
    OpenWithShiftA();
    ASSERT_GT(canvas.menuDraws, 0) << "Shift + A opened the popup";
    EXPECT_TRUE(GetNodeMenuState()->searchFocused) << "the search field takes the keyboard focus";
    const int browseRows = GetNodeMenuState()->rowCounter;

    Type("sum");
    Step();
    Step();
    EXPECT_STREQ(GetNodeMenuState()->searchText, "sum");
    EXPECT_EQ(GetNodeMenuState()->highlightedRow, 0);
    EXPECT_GT(GetNodeMenuState()->rowCounter, 0);
    EXPECT_NE(GetNodeMenuState()->rowCounter, browseRows) << "the search narrowed the rows drawn";
    EXPECT_TRUE(FindNodeCatalogueEntry(kAddType)->ShownInMenu) << "\"sum\" is one of Add's search words";

    PressKey(UiKey_Enter);
    // The first row drawn is Add's first conversion, Integer to Integer.
    ASSERT_EQ(canvas.result, kAddType) << "Enter picked the highlighted row";
    EXPECT_EQ(canvas.picked, std::make_pair(2, 2));
    ASSERT_NE(canvas.made, nullptr) << "the picked type was made by its maker";
    EXPECT_EQ(canvas.made->TypeId(), kAddType);
}

TEST_F(AddNodeMenuTest, TypedAddPicksTheFirstEntryThatNamesIt)
{
    OpenWithShiftA();
    Type("add");
    Step();
    Step();
    PressKey(UiKey_Enter);
    ASSERT_GE(canvas.result, 0);
    // Texture processing comes before Math, and "Texture blend" carries "add" among its tags.
    EXPECT_EQ(canvas.result, 29);
    EXPECT_NE(EntryText(canvas.result).find("add"), std::string::npos);
    EXPECT_EQ(canvas.picked, std::make_pair(0, 0)) << "a row without conversions answers the filter's type";
}

TEST_F(AddNodeMenuTest, AWireFromALifelineOutputOffersOnlyTypesThatTakeIt)
{
    // A wire released on empty canvas from Tick's "Run" output: the menu lists the types with a
    // lifeline input, opened at once. The node editor hands a wire from an output over as the
    // input type the new node must take, with no output type.
    canvas.filterType = kLifelinePin;
    canvas.filterFromOutput = true;
    canvas.pins = {-1, kLifelinePin, 0};
    OpenWithShiftA();
    ASSERT_GT(canvas.menuDraws, 0);
    EXPECT_FALSE(FindNodeCatalogueEntry(kAddType)->ShownInMenu) << "Add has no lifeline input";
    int offered = 0;
    for (const auto& e : NodeCatalogue)
        if (e->ShownInMenu)
        {
            ++offered;
            EXPECT_NE(std::find(e->InputTypes.begin(), e->InputTypes.end(), kLifelinePin), e->InputTypes.end())
                << e->Name;
        }
    EXPECT_GT(offered, 0);
    EXPECT_GT(GetNodeMenuState()->rowCounter, 0) << "the categories open by themselves while a wire is dragged";

    PressKey(UiKey_Enter);
    ASSERT_GE(canvas.result, 0);
    const NodeCatalogueEntry* chosen = FindNodeCatalogueEntry(canvas.result);
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(std::find(chosen->InputTypes.begin(), chosen->InputTypes.end(), kLifelinePin), chosen->InputTypes.end());
    EXPECT_EQ(canvas.picked.first, kLifelinePin) << "the picked row takes the wire's type";
}

// The node window's own pin filter: a wire dragged from Tick's "Run" output and released on
// empty canvas (the menu opened for it) narrows the menu to the types with a lifeline input.
TEST_F(AddNodeMenuTest, ALayerWindowsReleasedWireFiltersByItsPinType)
{
    VLayerWindow window;
    VLayerNode* tick = CreateNodeOfType(1, &window, glm::vec2(0.0f));
    ASSERT_NE(tick, nullptr);
    ASSERT_TRUE(window.AddNode(tick));
    VNodeInputOutput* run = tick->OutLife;
    if (!run && !tick->outputs.empty()) run = tick->outputs.front();
    ASSERT_NE(run, nullptr);
    window.wireDrag = std::make_shared<VXDummyConnectionFarm>();
    WireDragEntry entry;
    entry.source = run;
    window.wireDrag->entries.push_back(entry);
    window.wireDrag->menuOpened = true;
    BuildNodeMenu(window, NodeEditorMask_Layer);
    int offered = 0;
    for (const auto& e : NodeCatalogue)
        if (e->ShownInMenu)
        {
            ++offered;
            EXPECT_NE(std::find(e->InputTypes.begin(), e->InputTypes.end(), kLifelinePin), e->InputTypes.end())
                << e->Name;
        }
    EXPECT_GT(offered, 0);
    EXPECT_FALSE(FindNodeCatalogueEntry(kAddType)->ShownInMenu);
    window.wireDrag.reset();
}

TEST_F(AddNodeMenuTest, AHighlightedRowBeyondTheRowsPicksNothing)
{
    OpenWithShiftA();
    Type("add");
    Step();
    GetNodeMenuState()->highlightedRow = 10000;
    PressKey(UiKey_Enter);
    EXPECT_EQ(canvas.result, -1);
    EXPECT_EQ(canvas.made, nullptr);
}

TEST_F(AddNodeMenuTest, CreateReferenceReturnsMinusTwoWithTheItem)
{
    StageItem item;
    GetNodeMenuLinks().selectedStageObjects = [&] { return std::vector<VDragDropItem*>{&item}; };
    OpenWithShiftA();
    // Hover the submenu, then click its one item.
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr);
    bool clicked = false;
    for (int attempt = 0; attempt < 40 && !clicked; ++attempt)
    {
        // Walk down the popup until the submenu opens, then into it.
        MouseTo(popup->Pos.x + 30, popup->Pos.y + 8 + attempt * 4.0f);
        Step();
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_ChildMenu))
            {
                MouseTo(w->Pos.x + 20, w->Pos.y + 12);
                Step();
                MouseDown(true);
                Step();
                MouseDown(false);
                Step();
                clicked = true;
                break;
            }
    }
    ASSERT_TRUE(clicked) << "the \"Create reference\" submenu opened";
    EXPECT_EQ(canvas.result, -2);
    EXPECT_EQ(canvas.referenced, &item);
    EXPECT_EQ(canvas.made, nullptr);
}

// The stage objects' names are the operator's: shown whole in "Create reference", also with a
// "##" in them, so that two objects whose names differ only after it can be told apart.
TEST_F(AddNodeMenuTest, CreateReferenceShowsTheObjectsNamesWhole)
{
    StageItem left("Stage ##left"), right("Stage ##right");
    GetNodeMenuLinks().selectedStageObjects = [&] { return std::vector<VDragDropItem*>{&left, &right}; };
    OpenWithShiftA();
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr);
    ImGuiWindow* submenu = nullptr;
    for (int attempt = 0; attempt < 40 && !submenu; ++attempt)
    {
        MouseTo(popup->Pos.x + 30, popup->Pos.y + 8 + attempt * 4.0f);
        Step();
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_ChildMenu)) submenu = w;
    }
    ASSERT_NE(submenu, nullptr) << "the \"Create reference\" submenu opened";
    // Into the submenu, on its second row.
    MouseTo(submenu->Pos.x + 20, submenu->Pos.y + 4);
    Step();
    Step();
    const std::string letters = LettersDrawnInWindow(submenu);
    EXPECT_NE(letters.find("Stage##left"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Stage##right"), std::string::npos) << letters;
    const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
    MouseTo(submenu->Pos.x + 20, submenu->Pos.y + submenu->WindowPadding.y + rowHeight * 1.5f);
    Step();
    MouseDown(true);
    Step();
    MouseDown(false);
    Step();
    EXPECT_EQ(canvas.result, -2);
    EXPECT_EQ(canvas.referenced, &right);
}

TEST_F(AddNodeMenuTest, SearchWordsFilterAsTheMenuReadsThem)
{
    Search("");
    const int all = VisibleCount();
    Search("to");
    EXPECT_EQ(VisibleCount(), all) << "\"to\" alone drops every word";
    Search("from");
    EXPECT_EQ(VisibleCount(), all);
    Search("float");
    const int floats = VisibleCount();
    EXPECT_LT(floats, all);
    Search("float to");
    EXPECT_EQ(VisibleCount(), floats);
    Search("float  ");
    EXPECT_EQ(VisibleCount(), floats) << "empty words match anything";

    // An entry whose name matches but none of whose conversions does keeps every conversion
    // hidden, so the menu shows them all.
    Search("add");
    const NodeCatalogueEntry* add = FindNodeCatalogueEntry(kAddType);
    EXPECT_TRUE(add->ShownInMenu);
    for (const auto& e : NodeCatalogue)
        if (e->ShownInMenu)
        {
            // Every visible entry matched through its name, tags, category or a conversion.
            EXPECT_TRUE(e->EditorMask & NodeEditorMask_Layer) << e->Name;
            EXPECT_FALSE(e->Has(NodeCatalogueFlags_Hidden) || e->Has(NodeCatalogueFlags_Deprecated)) << e->Name;
        }
    Search("add integer");
    int shownConversions = 0;
    for (const NodeTypeConversion& c : add->Conversions) shownConversions += c.Shown;
    EXPECT_EQ(shownConversions, 1) << "only the conversion naming Integer";
}

// The category of the menu tree at a path of names, or null.
const NodeCatalogueCategory* CategoryAt(std::initializer_list<const char*> path)
{
    const std::vector<std::unique_ptr<NodeCatalogueCategory>>* level = &NodeCategoryRoots;
    const NodeCatalogueCategory* found = nullptr;
    for (const char* name : path)
    {
        found = nullptr;
        for (const auto& c : *level)
            if (c->Name == name) found = c.get();
        if (!found) return nullptr;
        level = &found->Children;
    }
    return found;
}

// The sub-categories that a window's menu shows under a category, and the entries it lists
// there directly.
std::vector<std::string> ShownChildren(const NodeCatalogueCategory& c, int32_t mask)
{
    std::vector<std::string> names;
    for (const auto& child : c.Children)
        if (CountVisibleNodeEntries(*child, mask) > 0) names.push_back(child->Name);
    return names;
}
std::vector<int32_t> ShownEntries(const NodeCatalogueCategory& c, int32_t mask)
{
    std::vector<int32_t> ids;
    for (const NodeCatalogueEntry* e : c.Entries)
        if (e->ShownInMenu && (e->EditorMask & mask) != 0) ids.push_back(e->TypeId);
    return ids;
}

TEST_F(AddNodeMenuTest, EachWindowsMenuShowsOnlyTheCategoriesThatHoldItsEntries)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> path;
        int32_t mask;
        std::vector<std::string> children;
        std::vector<int32_t> entries;
    } cases[] = {
        {"devices window, Content I/O", {"Content I/O"}, NodeEditorMask_Devices, {"Video", "Audio"}, {}},
        {"layer editor, Data I/O", {"Data I/O"}, NodeEditorMask_Layer,
         {"UDP", "TCP", "OSC", "Unreal Engine", "DMX", "MIDI"}, {35, 185, 186, 24}},
        {"devices window, Data I/O", {"Data I/O"}, NodeEditorMask_Devices,
         {"UDP", "TCP", "TUIO", "OSC", "Unreal Engine", "MIDI"}, {10024}},
        {"devices window, Video", {"Content I/O", "Video"}, NodeEditorMask_Devices,
         {"NDI", "SPOUT", "Deltacast", "Blackmagic", "DirectShow capture"}, {}},
        // Set audio (32) is deprecated: nodes read from files keep working, the menu offers none.
        {"layer editor, Audio", {"Content I/O", "Audio"}, NodeEditorMask_Layer, {}, {30, 31}},
        {"devices window, Audio", {"Content I/O", "Audio"}, NodeEditorMask_Devices, {}, {10004, 10005}},
    };
    Search("");
    BuildNodeMenu(canvas, NodeEditorMask_Devices);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BuildNodeMenu(canvas, c.mask);
        const NodeCatalogueCategory* category = CategoryAt(c.path);
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(ShownChildren(*category, c.mask), c.children);
        EXPECT_EQ(ShownEntries(*category, c.mask), c.entries);
    }

    // Launched with "-omit 7": both Deltacast devices are hidden, and so is their category.
    CatalogueBuildOptions omitDeltacast;
    omitDeltacast.omittedDeviceFamilies = 1u << 7;
    ASSERT_TRUE(BuildNodeCatalogue(omitDeltacast));
    BuildNodeMenu(canvas, NodeEditorMask_Devices);
    const NodeCatalogueCategory* video = CategoryAt({"Content I/O", "Video"});
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(ShownChildren(*video, NodeEditorMask_Devices),
              (std::vector<std::string>{"NDI", "SPOUT", "Blackmagic", "DirectShow capture"}));
    ASSERT_TRUE(BuildNodeCatalogue({}));
}

TEST_F(AddNodeMenuTest, ACategoryNameFindsEveryEntryBelowItAndNothingElse)
{
    Search("trackers");
    const NodeCatalogueCategory* trackers = CategoryAt({"Trackers"});
    ASSERT_NE(trackers, nullptr);
    const int below = CountVisibleNodeEntries(*trackers, NodeEditorMask_Layer);
    EXPECT_EQ(VisibleCount(), below) << "nothing outside the category";
    // Every layer entry of the category and its sub-categories, the sender Send PSN included.
    std::vector<const NodeCatalogueCategory*> open{trackers};
    int layerEntries = 0;
    while (!open.empty())
    {
        const NodeCatalogueCategory* c = open.back();
        open.pop_back();
        for (const auto& child : c->Children) open.push_back(child.get());
        for (const NodeCatalogueEntry* e : c->Entries)
            if (NodeCatalogueEntryOffered(*e, NodeEditorMask_Layer)) ++layerEntries;
    }
    EXPECT_EQ(below, layerEntries);
    EXPECT_TRUE(FindNodeCatalogueEntry(107)->ShownInMenu) << "Send PSN";
    EXPECT_TRUE(FindNodeCatalogueEntry(65)->ShownInMenu) << "Read tracker";
    EXPECT_GT(below, 10);
}

TEST_F(AddNodeMenuTest, EarlyAccessEntriesOnlyWithTheSwitch)
{
    for (bool on : {false, true})
    {
        CatalogueBuildOptions options;
        options.earlyAccess = on;
        ASSERT_TRUE(BuildNodeCatalogue(options));
        FindNodeCatalogueEntry(kAddType)->Flags |= NodeCatalogueFlags_EarlyAccess;
        Search("");
        EXPECT_EQ(FindNodeCatalogueEntry(kAddType)->ShownInMenu, on);
    }
    FindNodeCatalogueEntry(kAddType)->Flags = NodeCatalogueFlags_Hidden;
    Search("add");
    EXPECT_FALSE(FindNodeCatalogueEntry(kAddType)->ShownInMenu) << "hidden entries never appear";
}

TEST(AddNodeMenuRules, ConversionMatchesPinTable)
{
    struct Row
    {
        int32_t from, to, outputType, inputType, kind;
        bool matches;
    } rows[] = {
        {1, 2, -1, -1, -1, true},    // the Devices window: every conversion
        {1, 2, 2, -1, -1, true},     // the new node must output 2
        {1, 2, 3, -1, -1, false},
        {1, 2, -1, 4, -1, false},    // the input must be the conversion's source
        {16, 32, -1, 16, 1, true},   // a video screen's properties
        {16, 32, -1, 16, 3, false},
        {16, 54, -1, 16, 9, true},   // the name of any stage object
        {16, 44, -1, 16, 9, false},
        {19, 44, -1, 19, 2, true},   // video of a video asset
        {19, 44, -1, 19, 8, false},
        {19, 45, -1, 19, 8, true},
        {19, 59, -1, 19, 64, true},  // the asset's name
        {23, 31, -1, 23, 5, true},   // a video output
        {23, 28, -1, 23, 19, true},  // a timeline
        {23, 28, -1, 23, 29, false},
        {23, 89, -1, 23, 0, true},
        {23, 0, -1, 23, 31, true},
        {23, 44, -1, 23, 31, false},
        {1, 2, -1, 1, 7, true},      // other input types take any kind
    };
    for (const Row& r : rows)
        EXPECT_EQ(ConversionMatchesPin(NodeTypeConversion{r.from, r.to}, {r.outputType, r.inputType, 0}, r.kind),
                  r.matches)
            << r.from << "->" << r.to << " pins " << r.outputType << "," << r.inputType << " kind " << r.kind;
}

TEST(AddNodeMenuRules, ConversionRowLabels)
{
    BuildPinDataTypeTable();
    auto name = [](int32_t id) { return FindPinDataType(id)->name; };
    EXPECT_EQ(ConversionRowLabel(161, 23, 28), "from " + name(28));
    EXPECT_EQ(ConversionRowLabel(162, 23, 28), name(28));
    EXPECT_EQ(ConversionRowLabel(20, 23, 7), "from " + name(31));
    EXPECT_EQ(ConversionRowLabel(20, 19, 7), "from " + name(19));
    EXPECT_EQ(ConversionRowLabel(17, 2, 2), name(2));
    EXPECT_EQ(ConversionRowLabel(10, 0, 4), "to " + name(4));
    EXPECT_EQ(ConversionRowLabel(10, -1, 4), "from " + name(4));
    EXPECT_EQ(ConversionRowLabel(10, 1, 23), "from " + name(1));
    EXPECT_EQ(ConversionRowLabel(10, 1, -1), "to " + name(1));
    EXPECT_EQ(ConversionRowLabel(10, 1, 4), "from " + name(1) + " to " + name(4));
}
}  // namespace

// "play audio" typed after Shift + A picks the Play audio node with its first source type, the
// audio buffer; the node's maker then types its "Audio" pin with it.
TEST_F(AddNodeMenuTest, TypedPlayAudioPicksThePlayAudioNodeWithAnAudioSource)
{
    OpenWithShiftA();
    Type("play audio");
    Step();
    Step();
    PressKey(UiKey_Enter);
    ASSERT_EQ(canvas.result, 30);
    EXPECT_EQ(canvas.picked.first, 15);
}

// The Convert node's list names a pair the pin matrix carries nothing for (an asset to its
// text); a node made for it is refused, so the menu offers neither the item nor, for a dragged
// Asset output, the Convert node at all.
// A wire from a device, canvas, stage object, object or mapping output released on empty canvas:
// the menu offers the Convert node for the pictures and sound it carries from them, as a drop of
// such a wire on a picture, image or sound input inserts one.
TEST_F(AddNodeMenuTest, ConvertIsOfferedForThePicturesAndSoundItCarriesFromReferences)
{
    constexpr int32_t kConvert = 10, kTexture = 7, kOpenCV = 8, kAudio = 15, kViewportObject = 16, kCanvas = 17,
                      kDevice = 18, kObject = 23, kMapping = 89;
    const NodeCatalogueEntry* convert = FindNodeCatalogueEntry(kConvert);
    ASSERT_NE(convert, nullptr);
    struct Case
    {
        const char* what;
        int32_t from;
        std::vector<int32_t> to;
    } cases[] = {
        {"a device", kDevice, {kTexture, kOpenCV, kAudio}}, {"a canvas", kCanvas, {kTexture}},
        {"a stage object", kViewportObject, {kTexture}},   {"an object", kObject, {kTexture}},
        {"a mapping", kMapping, {kTexture}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        canvas.filterType = c.from;
        canvas.filterFromOutput = true;
        Search("");
        EXPECT_TRUE(convert->ShownInMenu);
        std::vector<int32_t> shown;
        for (const NodeTypeConversion& pair : convert->Conversions)
            if (pair.Shown && pair.From == c.from) shown.push_back(pair.To);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.to);
    }
    canvas.filterType = 0;
    canvas.filterFromOutput = false;
}

TEST_F(AddNodeMenuTest, ConvertOffersOnlyThePairsItCanBeMadeFor)
{
    constexpr int32_t kConvert = 10, kAssetPin = 19, kStringPin = 4;
    const NodeCatalogueEntry* convert = FindNodeCatalogueEntry(kConvert);
    ASSERT_NE(convert, nullptr);
    ASSERT_EQ(convert->Conversions.size(), 29u);
    struct Case
    {
        const char* what;
        const char* search;
        int filterType;
        bool convertShown;
        size_t pairsShown;
    } cases[] = {
        {"no wire, no search", "", 0, true, 28},
        {"searched by its name", "convert", 0, true, 28},
        {"a String input dragged", "", kStringPin, true, 28},
        {"an Asset output dragged", "", kAssetPin, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        canvas.filterType = c.filterType;
        canvas.filterFromOutput = c.filterType == kAssetPin;
        Search(c.search);
        EXPECT_EQ(convert->ShownInMenu, c.convertShown);
        size_t shown = 0;
        for (const NodeTypeConversion& pair : convert->Conversions)
        {
            shown += pair.Shown;
            if (pair.From == kAssetPin)
            {
                EXPECT_FALSE(pair.Shown);
            }
        }
        EXPECT_EQ(shown, c.pairsShown);
    }
    canvas.filterType = 0;
    canvas.filterFromOutput = false;
}
