// The "Encoding" dropdown of a variable's DMX settings in real Dear ImGui frames: the four
// encodings by name, and for the references to stage objects, canvases, devices, assets and
// mappings only "16 bit" can be chosen (the others are shown, but cannot be picked).
#include "variables/VariablesTestKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "ui/PopupInputKit.h"
#include "ui/UiTestKit.h"
#include "variables/VVariableSubList.h"

#include <imgui_internal.h>

#include <string>

namespace
{
class DmxEncodingComboTest : public vartest::VariablesTest, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        VariablesTest::SetUp();
        context = CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        VariablesTest::TearDown();
    }
    void Frame() override
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("DMX settings", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        if (variable) variable->DrawDmxEncodingCombo();
        if (!TopPopup())
        {
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            comboCentre = ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
            preview = GImGui->LastItemData.ID;
        }
        ImGui::End();
        ImGui::Render();
    }
    // Opens the dropdown and clicks the entry; false when the entry is not in it.
    bool Choose(const char* label)
    {
        Frame();
        Click(comboCentre, 0);
        if (!TopPopup()) return false;
        const bool chosen = ChooseInTopPopup(label);
        // A refused choice leaves the dropdown open: a click elsewhere closes it.
        if (TopPopup()) Click(ImVec2(1000, 700), 0);
        return chosen;
    }

    ImGuiContext* context = nullptr;
    VVariable* variable = nullptr;
    ImVec2 comboCentre{-1, -1};
    ImGuiID preview = 0;
};

TEST_F(DmxEncodingComboTest, ReferencesTakeOnlySixteenBitsOtherTypesEveryEncoding)
{
    struct Case
    {
        int32_t type;
        bool onlySixteen;
    };
    const Case cases[] = {
        {VariableType_Float, false},          {VariableType_Integer, false}, {VariableType_Color, false},
        {VariableType_ViewportObject, true}, {VariableType_Canvas, true},   {VariableType_Device, true},
        {VariableType_Asset, true},           {VariableType_Mapping, true},
    };
    VVariableSubList* group = Custom();
    ASSERT_NE(group, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        variable = group->CreateVariable(c.type);
        ASSERT_NE(variable, nullptr);
        group->Vars.items.push_back(variable);
        variable->VarSize.SetSilently(BitDepth_16Bit);
        // Every entry is offered by its name in the vocabulary's table; only some can be taken.
        for (int encoding : {BitDepth_32Bit, BitDepth_8Bit, BitDepth_24Bit, BitDepth_16Bit})
        {
            SCOPED_TRACE(encoding);
            const char* label = LabelAt(BitDepthLabels, encoding);
            ASSERT_NE(label, nullptr);
            const int32_t before = variable->VarSize.Value();
            const bool allowed = !c.onlySixteen || encoding == BitDepth_16Bit;
            // A disabled entry is still there to point at; clicking it changes nothing.
            EXPECT_TRUE(Choose(label));
            EXPECT_EQ(variable->VarSize.Value(), allowed ? encoding : before);
        }
        variable = nullptr;
    }
}

// A stored encoding outside the four shows as the first; the dropdown still opens and offers them.
TEST_F(DmxEncodingComboTest, AnEncodingOutsideTheTableShowsAsEightBits)
{
    VVariableSubList* group = Custom();
    ASSERT_NE(group, nullptr);
    variable = group->CreateVariable(VariableType_Float);
    ASSERT_NE(variable, nullptr);
    group->Vars.items.push_back(variable);
    variable->VarSize.SetSilently(9);
    const std::string text = DrawnWindowText("DMX settings", ImVec2(400, 200), [&] { variable->DrawDmxEncodingCombo(); });
    EXPECT_NE(text.find("8 bit"), std::string::npos) << text;
    EXPECT_TRUE(Choose("24 bit"));
    EXPECT_EQ(variable->VarSize.Value(), BitDepth_24Bit);
}
}  // namespace
