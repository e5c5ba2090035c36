// The sections of the MIDI and OSC binding tables in real Dear ImGui frames: a header for every
// timeline and a section for every layer holding bindings, each by its name.
#include "BindingsTestKit.h"

#include "devices/bindings/BindingTables.h"
#include "devices/bindings/MidiBinding.h"
#include "layers/VLayer.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/VXTimeline.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

using namespace bindtest;

namespace
{
class BindingTablesTest : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        BindingsTest::TearDown();
    }
    // One frame of the headers in a window at the top-left corner; the text it drew.
    std::string Frame()
    {
        return DrawnWindowText("Bindings", ImVec2(600, 500), [this] { DrawBindingTimelineHeaders(bindings, layout); });
    }
    // Open unless toggled closed: headers and sections start open.
    static bool IsOpen(ImGuiID id) { return ImGui::FindWindowByName("Bindings")->StateStorage.GetInt(id, 1) != 0; }
    BindingTableLayout layout;
    std::vector<DataBind*> bindings;
};
}  // namespace

// Timeline and layer names are the operator's: a timeline's header and a layer's section show
// one holding "##" whole, and two that agree up to it are two, each opening and closing on its own.
TEST_F(BindingTablesTest, NamesHoldingLabelMarkupAreShownWholeAndApart)
{
    TimelineManager* manager = GetTimelineManager();
    ASSERT_NE(manager, nullptr);
    manager->CreateGroup();
    VXTimeline* left = manager->AllTimelines().back();
    manager->CreateGroup();
    VXTimeline* right = manager->AllTimelines().back();
    ASSERT_NE(left, right);
    left->Name.SetText("Show##left");
    right->Name.SetText("Show##right");
    std::vector<VLayer*> layers;
    for (const char* name : {"Layer##left", "Layer##right"})
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), left, 0.0f, 10.0f, 0.0f);
        left->Layers.Items().push_back(layer);
        layer->Name.SetText(name);
        layer->CreateNewLayerVariables();
        VVariable* v = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
        ASSERT_NE(v, nullptr);
        v->InputSource.SetSilently(InputSource_Midi);
        layers.push_back(layer);
    }
    ASSERT_EQ(midi->Regenerate(), 2);
    for (MidiBinding* b : midi->Bindings.Items()) bindings.push_back(b);

    const auto window = [] { return ImGui::FindWindowByName("Bindings")->ID; };
    const auto under = [](const auto& scope, ImGuiID seed) { return ImHashData(&scope, sizeof scope, seed); };
    const int none = 0;
    const struct
    {
        const char* what;
        const char* leftName;
        const char* rightName;
        std::function<ImGuiID()> leftId, rightId;
    } cases[] = {
        // A timeline's header: a name header (ui/Buttons.h NameCollapsingHeader) under its id.
        {"timeline header", "Show##left", "Show##right",
         [&] { return ImHashStr("##name", 0, under(static_cast<int>(left->VXId()), window())); },
         [&] { return ImHashStr("##name", 0, under(static_cast<int>(right->VXId()), window())); }},
        // A layer's section: a name node (NameTreeNode) in the scopes of its timeline and layer.
        {"layer section", "Layer##left", "Layer##right",
         [&] { return ImHashStr("##name", 0, under(none, under(layers[0], under(left, window())))); },
         [&] { return ImHashStr("##name", 0, under(none, under(layers[1], under(left, window())))); }},
    };
    const std::string shown = Frame();
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& c : cases)
    {
        EXPECT_NE(shown.find(c.leftName), std::string::npos) << c.what << ": " << shown;
        EXPECT_NE(shown.find(c.rightName), std::string::npos) << c.what << ": " << shown;
        float y = -1.0f;
        for (float at = 2.0f; at < 500.0f && y < 0.0f; at += 2.0f)
        {
            io.MousePos = ImVec2(40.0f, at);
            Frame();
            Frame();
            if (GImGui->HoveredId == c.rightId()) y = at + 1.0f;
        }
        ASSERT_GE(y, 0.0f) << "the second one was not found: " << c.what;
        io.MousePos = ImVec2(40.0f, y);
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        EXPECT_FALSE(IsOpen(c.rightId())) << c.what;
        EXPECT_TRUE(IsOpen(c.leftId())) << c.what;
    }
}
