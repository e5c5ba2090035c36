// The sections of the MIDI and OSC binding tables in real Dear ImGui frames: a header for every
// timeline and a section for every layer holding bindings, each by its name.
#include "BindingsTestKit.h"

#include "devices/bindings/BindingTables.h"
#include "devices/bindings/BindingTargets.h"
#include "devices/bindings/MidiBinding.h"
#include "devices/bindings/OSCController.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/objects/VProjector.h"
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

// Variables of projectors are bound by their owner: regeneration takes each projector's marked
// variables in stage order, and the "Global variables and viewport objects" header gives every
// projector holding bound variables its own section by name, also when a projector before it
// on the stage holds none.
TEST_F(BindingTablesTest, EveryProjectorHoldingBoundVariablesGetsItsSectionInStageOrder)
{
    struct Stage
    {
        const char* name;
        bool marked;
    };
    const Stage stage[] = {{"Left beamer", false}, {"Centre beamer", true}, {"Right beamer", true}};
    std::vector<VProjector*> projectors;
    for (const Stage& s : stage)
    {
        auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
        projector->Name.SetText(s.name);
        projector->BuildDefaultNodeProgram();
        VVariableList* list = projector->NodeProgram().variables;
        ASSERT_NE(list, nullptr) << s.name;
        VVariableSubList* group = list->GroupList().empty() ? list->CreateSubList("Custom") : list->GroupList()[0];
        ASSERT_NE(group, nullptr) << s.name;
        VVariable* v = list->AddVariableOfType(group, VariableType_Float);
        ASSERT_NE(v, nullptr) << s.name;
        v->Name.SetText("Dimmer");
        v->InputSource.SetSilently(s.marked ? InputSource_Midi | InputSource_Osc : 0);
        scene->AddActor(projector);
        projectors.push_back(projector);
    }

    ASSERT_EQ(midi->Regenerate(), 2);
    ASSERT_EQ(midi->Bindings.Size(), 2u);
    // Controls are numbered in stage order.
    for (size_t i = 0; i < 2; ++i)
    {
        MidiBinding* b = midi->Bindings.Items()[i];
        EXPECT_EQ(StageObjectOfVariable(b->Variable.current), static_cast<VXObject*>(projectors[i + 1]));
        EXPECT_EQ(b->Control.current, static_cast<int32_t>(i));
    }
    ASSERT_EQ(osc->Regenerate(), 2);
    ASSERT_EQ(osc->Bindings.Size(), 2u);
    EXPECT_EQ(osc->Bindings.Items()[0]->Address.current, "/vx/ob/Centrebeamer/Dimmer");
    EXPECT_EQ(osc->Bindings.Items()[1]->Address.current, "/vx/ob/Rightbeamer/Dimmer");

    for (MidiBinding* b : midi->Bindings.Items()) bindings.push_back(b);
    const std::string shown = Frame();
    EXPECT_EQ(shown.find("Left beamer"), std::string::npos) << shown;
    const size_t centre = shown.find("Centre beamer"), right = shown.find("Right beamer");
    ASSERT_NE(centre, std::string::npos) << shown;
    ASSERT_NE(right, std::string::npos) << shown;
    EXPECT_LT(centre, right) << shown;

    // Removing a projector takes its bindings along and leaves the other's.
    NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(projectors[1])));
    ASSERT_EQ(midi->Bindings.Size(), 1u);
    EXPECT_EQ(StageObjectOfVariable(midi->Bindings.Items()[0]->Variable.current), static_cast<VXObject*>(projectors[2]));
    ASSERT_EQ(osc->Bindings.Size(), 1u);
    EXPECT_EQ(osc->Bindings.Items()[0]->Address.current, "/vx/ob/Rightbeamer/Dimmer");
    scene->ActorCollection.items.clear();
}
