// A layer's built-in "Name" variable, bound to the layer's own name: the variable's text and the
// row of the layer's variables panel (real Dear ImGui frames; the node window's side panel and
// the Properties window draw the same panel) show the layer's name however the layer came to
// be, and typing into the row renames the layer in one undo step; the "Start" and "Duration" rows
// move and lengthen the layer the same way.
#include "layers/LayerTestKit.h"

#include "graph/pins/TimecodePins.h"
#include "variables/VFloatVariable.h"
#include "variables/VStringVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>

using namespace layertest;

namespace
{
constexpr float kWidth = 640.0f;
constexpr float kHeight = 500.0f;
constexpr float kIconX = 14.0f;
constexpr uint32_t kLayerId = 7010;

class LayerNameVariableTest : public uitest::PanelHarness<LayerTest>
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1000);
        timeline = MakeTimeline();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        LayerTest::TearDown();
    }

public:
    void Redraw() override
    {
        PanelFrame(ImVec2(kWidth, kHeight),
                   [this] { drawn = TextDrawnBy([this] { layer->variables->DrawWindow(layer, false); }); });
    }

    // A layer as the timeline editor makes one: named, then given its built-in variables.
    VLayer* NewLayer(const char* name)
    {
        VLayer* made = MakeLayer(timeline, 0.0f, 10.0f, kLayerId);
        made->Name.SetText(name);
        made->CreateNewLayerVariables();
        return made;
    }
    // The layer's record as a project save writes it.
    static std::string Record(VLayer& of)
    {
        std::string out;
        JsonWriter w(out);
        w.StartObject();
        of.WriteJson(w);
        w.EndObject();
        return out;
    }
    static void Read(VLayer& into, const std::string& record)
    {
        rapidjson::Document doc;
        doc.Parse(record.c_str());
        ASSERT_FALSE(doc.HasParseError());
        into.ReadJson(doc);
    }
    // A layer named `name` saved, removed and read back from its record, as a project load
    // makes it.
    VLayer* LoadedLayer(const char* name)
    {
        VLayer* saved = NewLayer(name);
        const std::string record = Record(*saved);
        RemoveObject(saved);
        VLayer* loaded = MakeLayer(timeline, 0.0f, 0.0f, kLayerId);
        loaded->Name.SetText("");
        Read(*loaded, record);
        return loaded;
    }
    VStringVariable* NameVariable() const
    {
        const auto& groups = layer->variables->GroupList();
        if (groups.empty() || groups[0]->Variables().empty()) return nullptr;
        return dynamic_cast<VStringVariable*>(groups[0]->Variables()[0]);
    }
    // What the panel shows in the Name row's value field.
    static std::string NameRow(const std::string& name) { return "| Name | { " + name + " } |"; }
    // The y of each row from the top: the search box, the "General" header, then "Name".
    std::vector<float> Rows()
    {
        std::vector<float> ys;
        for (const auto& [id, y] : ItemsDown(kIconX, 0.0f, kHeight - 20.0f)) ys.push_back(y + 3.0f);
        return ys;
    }
    void Press(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        Redraw();
        io.KeysDown[key] = false;
        Redraw();
    }

    TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    std::string drawn;
};

class LayerNameRow;
struct NameCase
{
    const char* what;
    // Leaves a layer that is called "Layer 1" in the fixture's `layer`.
    std::function<void(LayerNameRow&)> make;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class LayerNameRow : public LayerNameVariableTest, public ::testing::WithParamInterface<NameCase>
{
};
} // namespace

TEST_P(LayerNameRow, TheNameVariableAndItsRowShowTheLayersName)
{
    GetParam().make(*this);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->variables, nullptr);
    EXPECT_STREQ(layer->Name.Text(), "Layer 1");
    VStringVariable* name = NameVariable();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->NameText(), "Name");
    EXPECT_EQ(name->Text(), "Layer 1");
    Redraw();
    Redraw();
    EXPECT_NE(drawn.find(NameRow("Layer 1")), std::string::npos) << drawn;
}

INSTANTIATE_TEST_SUITE_P(
    Layers, LayerNameRow,
    ::testing::Values(NameCase{"MadeInTheProgram", [](LayerNameRow& t) { t.layer = t.NewLayer("Layer 1"); }},
                      NameCase{"ReadFromASavedProject", [](LayerNameRow& t) { t.layer = t.LoadedLayer("Layer 1"); }},
                      // Renamed in place, as the timeline's properties panel edits the name.
                      NameCase{"RenamedAfterLoading",
                               [](LayerNameRow& t) {
                                   t.layer = t.LoadedLayer("Before");
                                   t.layer->Name.SetAndCommit("Layer 1");
                               }},
                      // Its record read into it again while its built-ins are bound.
                      NameCase{"ReadAgain",
                               [](LayerNameRow& t) {
                                   t.layer = t.NewLayer("Layer 1");
                                   t.Read(*t.layer, t.Record(*t.layer));
                               }}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

TEST_F(LayerNameVariableTest, TypingIntoTheNameRowRenamesTheLayerInOneUndoStep)
{
    layer = NewLayer("Layer 1");
    Redraw();
    const std::vector<float> rows = Rows();
    // Search, [General], Name, ...
    ASSERT_GE(rows.size(), 3u);
    const float nameY = rows[2];
    const std::vector<float> items = ItemsAcross(nameY, kWidth, 2.0f);
    // The icon, then the value field.
    ASSERT_GE(items.size(), 2u);
    const size_t history = undo->History().size();
    // A click in the field past the end of its text puts the cursor after the text.
    Click(items[1] + 90.0f, nameY);
    for (int i = 0; i < 7; ++i) Press(8);
    TypeAndEnter("Stage left");
    EXPECT_STREQ(layer->Name.Text(), "Stage left");
    EXPECT_EQ(NameVariable()->Text(), "Stage left");
    EXPECT_NE(drawn.find(NameRow("Stage left")), std::string::npos) << drawn;
    EXPECT_EQ(undo->History().size(), history + 1);

    ASSERT_TRUE(undo->Undo());
    Redraw();
    EXPECT_STREQ(layer->Name.Text(), "Layer 1");
    EXPECT_NE(drawn.find(NameRow("Layer 1")), std::string::npos) << drawn;
    ASSERT_TRUE(undo->Redo());
    Redraw();
    EXPECT_STREQ(layer->Name.Text(), "Stage left");
    EXPECT_NE(drawn.find(NameRow("Stage left")), std::string::npos) << drawn;
}

// The "Name" variable holds at most 31 bytes of the layer's name, cut before a character that
// does not fit whole. A longer name (the multi-object editor's "Name" row takes 95) comes back
// whole from a saved project: the variable's shorter copy is no rename.
// The built-in "Start" and "Duration" rows of a layer's variables panel edit the layer's own
// times: a number typed into the row moves or lengthens the layer in one undo step, which undo
// takes back.
TEST_F(LayerNameVariableTest, TypingIntoTheStartAndDurationRowsMovesTheLayerInOneUndoStep)
{
    struct Case
    {
        const char* row;
        float (VLayer::*time)() const;
        float before;
    };
    const Case cases[] = {{"Start", &VLayer::Start, 0.0f}, {"Duration", &VLayer::Duration, 10.0f}};
    // Seconds in one field; the time as hours, minutes, seconds and frames is the pin's own test.
    struct SecondsShown
    {
        bool hmsf = gTimecodePinsUseHmsf;
        SecondsShown() { gTimecodePinsUseHmsf = false; }
        ~SecondsShown() { gTimecodePinsUseHmsf = hmsf; }
    } seconds;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        layer = NewLayer("Layer 1");
        const auto& general = layer->variables->GroupList()[0]->Variables();
        const auto at = std::find_if(general.begin(), general.end(),
                                     [&](VVariable* v) { return std::strcmp(v->NameText(), c.row) == 0; });
        ASSERT_NE(at, general.end());
        ASSERT_NE(dynamic_cast<VFloatVariable*>(*at), nullptr);
        Redraw();
        const std::vector<float> rows = Rows();
        // Search, [General], then the group's variables in order.
        const size_t index = 2 + static_cast<size_t>(at - general.begin());
        ASSERT_GT(rows.size(), index);
        const std::vector<float> items = ItemsAcross(rows[index], kWidth, 2.0f);
        ASSERT_GE(items.size(), 2u) << "the icon, then the value field";
        undo->ClearHistory();
        // A double click turns the drag field into a text field, its text selected.
        Click(items[1] + 10.0f, rows[index]);
        Click(items[1] + 10.0f, rows[index]);
        Redraw();
        ImGui::GetIO().KeyCtrl = true;
        Press('A');
        ImGui::GetIO().KeyCtrl = false;
        TypeAndEnter("12");
        EXPECT_FLOAT_EQ((layer->*c.time)(), 12.0f);
        EXPECT_EQ(undo->Position(), 1) << "one undo step";
        ASSERT_TRUE(undo->Undo());
        EXPECT_FLOAT_EQ((layer->*c.time)(), c.before);
        RemoveObject(layer);
        layer = nullptr;
    }
}

TEST_F(LayerNameVariableTest, ALongLayerNameSurvivesASaveAndItsVariableHoldsWholeCharacters)
{
    const struct
    {
        std::string name;
        std::string inVariable;
    } cases[] = {
        {"A very long layer name of forty letters", "A very long layer name of forty"},
        {std::string(31, 'x') + "\xC3\xA9yz", std::string(31, 'x')},
        {std::string(30, 'x') + "\xC3\xA9yz", std::string(30, 'x')},
        {std::string(31, 'y'), std::string(31, 'y')},
    };
    for (const auto& c : cases)
    {
        layer = LoadedLayer("Short");
        layer->Name.SetAndCommit(c.name);
        EXPECT_EQ(NameVariable()->Text(), c.inVariable);
        const std::string record = Record(*layer);
        RemoveObject(layer);
        layer = MakeLayer(timeline, 0.0f, 0.0f, kLayerId);
        layer->Name.SetText("");
        Read(*layer, record);
        EXPECT_EQ(std::string(layer->Name.Text()), c.name);
        EXPECT_EQ(NameVariable()->Text(), c.inVariable);
        RemoveObject(layer);
    }
    // A new layer's long name is cut to the variable's 31 bytes on a whole character.
    layer = NewLayer((std::string(30, 'x') + "\xC3\xA9yz").c_str());
    EXPECT_EQ(std::string(layer->Name.Text()), std::string(30, 'x'));
    EXPECT_EQ(NameVariable()->Text(), std::string(30, 'x'));
    RemoveObject(layer);

    // A name edited through the variable still renames the layer when it is read back.
    layer = LoadedLayer("Short");
    NameVariable()->SetText("Renamed", false);
    const std::string record = Record(*layer);
    RemoveObject(layer);
    layer = MakeLayer(timeline, 0.0f, 0.0f, kLayerId);
    Read(*layer, record);
    EXPECT_STREQ(layer->Name.Text(), "Renamed");
}
