// A group's "Add variable:" menu in real Dear ImGui frames, over the vocabulary's variable types
// and asset kinds as the start-up builds them: a type item adds that variable as one undo step;
// "Asset" is a submenu of asset kinds, each adding an asset variable of that kind; the
// "VX Object" submenu follows "Viewport object" and adds a reference of the chosen kind.
#include "variables/VariablesTestKit.h"

#include "ui/HeadlessImGui.h"
#include "ui/PopupInputKit.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariableSubList.h"

#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr const char* kMenu = "local_variables_context_menu";

class AddVariableMenuTest : public vartest::VariablesTest, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        VariablesTest::SetUp();
        BuildVariableTypeList();
        BuildAssetKindList();
        group = Custom();
        ASSERT_NE(group, nullptr);
    }
    void TearDown() override
    {
        VariableTypeList.clear();
        AssetKindList.clear();
        VariablesTest::TearDown();
    }
    void Frame() override
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Variables", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            if (openMenu) ImGui::OpenPopup(kMenu);
            openMenu = false;
            global->DrawAddVariableMenu(group);
            ImGui::End();
        });
    }
    // Opens the menu at the pointer and takes the items in turn (a submenu opens on hover).
    bool Choose(const std::vector<const char*>& path)
    {
        Mouse(ImVec2(20, 20));
        openMenu = true;
        Frame();
        Frame();
        for (size_t i = 0; i < path.size(); ++i)
            if (!ChooseInTopPopup(path[i], i + 1 == path.size())) return false;
        return true;
    }
    // The first y at which the pointer, moved down the menu window, finds each of these items
    // of that menu; -1 for one it never finds.
    std::vector<float> ItemTops(ImGuiWindow* menu, const std::vector<const char*>& labels)
    {
        std::vector<float> tops;
        for (const char* label : labels)
        {
            const ImGuiID id = ImHashStr(label, 0, menu->ID);
            float top = -1.0f;
            const ImRect rect = menu->Rect();
            for (float y = rect.Min.y + 1.0f; y < rect.Max.y && top < 0.0f; y += 2.0f)
            {
                Mouse(ImVec2(rect.Min.x + 24.0f, y));
                Frame();
                if (GImGui->HoveredId == id) top = y;
            }
            tops.push_back(top);
        }
        return tops;
    }

    HeadlessImGui ui{ImVec2(1280, 800)};
    VVariableSubList* group = nullptr;
    bool openMenu = false;
};
}  // namespace

TEST_F(AddVariableMenuTest, EachEntryAddsItsVariableAsOneUndoStep)
{
    struct Case
    {
        std::vector<const char*> path;
        int32_t type;
        int32_t assetKind;   // asset variables: the kind they stand for
        int32_t objectKind;  // VX Object variables: the kind they offer
        const char* name;
    };
    const Case cases[] = {
        {{"Float"}, VariableType_Float, -1, -1, "Float"},
        {{"Asset", "Audio"}, VariableType_Asset, 8, -1, "Audio"},
        {{"Asset", "Notch block"}, VariableType_Asset, 32, -1, "Notch"},
        {{"VX Object", "Marker"}, VariableType_VXObject, -1, 30, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.back());
        const size_t before = group->Variables().size();
        const size_t history = undo->History().size();
        ASSERT_TRUE(Choose(c.path));
        Frame();
        ASSERT_EQ(group->Variables().size(), before + 1);
        VVariable* made = group->Variables().back();
        EXPECT_EQ(made->dataType, c.type);
        if (c.assetKind >= 0)
        {
            auto* asset = dynamic_cast<VAssetVariable*>(made);
            ASSERT_NE(asset, nullptr);
            EXPECT_EQ(asset->AssetKind(), c.assetKind);
        }
        if (c.objectKind >= 0)
        {
            auto* object = dynamic_cast<VXObjectVariable*>(made);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->KindFilter(), c.objectKind);
        }
        if (c.name)
        {
            EXPECT_EQ(std::string(made->Name.Text()).rfind(c.name, 0), 0u) << made->Name.Text();
        }
        EXPECT_FALSE(PopupOpen(kMenu)) << "the menu closes with the choice";
        ASSERT_EQ(undo->History().size(), history + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(group->Variables().size(), before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(group->Variables().size(), before + 1);
    }
}

TEST_F(AddVariableMenuTest, TheReferenceSubmenuFollowsTheStageObjectsAndAssetsAreASubmenuOfKinds)
{
    const size_t before = group->Variables().size();
    Mouse(ImVec2(20, 20));
    openMenu = true;
    Frame();
    Frame();
    Frame();
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    const std::vector<float> tops = ItemTops(menu, {"Mapping", "Viewport object", "VX Object", "Device", "Asset", "Event"});
    for (size_t i = 0; i < tops.size(); ++i) ASSERT_GE(tops[i], 0.0f) << i;
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_LT(tops[i - 1], tops[i]) << i;
    // Hovering "Asset" opens the kinds; taking none adds nothing.
    ASSERT_GE(ItemTops(menu, {"Asset"}).front(), 0.0f);
    Frame();
    Frame();
    ImGuiWindow* kindsMenu = TopPopup();
    ASSERT_NE(kindsMenu, nullptr);
    ASSERT_NE(kindsMenu, menu);
    std::vector<float> kinds =
        ItemTops(kindsMenu, {"Videos", "3D model", "Audio", "Notch block", "Unreal", "TouchDesigner component"});
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_GE(kinds[i], 0.0f) << i;
    for (size_t i = 1; i < kinds.size(); ++i) EXPECT_LT(kinds[i - 1], kinds[i]) << i;
    EXPECT_EQ(group->Variables().size(), before);
}

// While the menu is open a type's key adds a variable of that type and closes the menu (a digit
// also from the keypad); with Ctrl held the key adds nothing and the menu stays.
TEST_F(AddVariableMenuTest, AShortcutKeyAddsItsTypeUnlessCtrlIsHeld)
{
    ImGuiIO& io = ImGui::GetIO();
    auto open = [&] {
        Mouse(ImVec2(20, 20));
        openMenu = true;
        Frame();
        Frame();
        return PopupOpen(kMenu);
    };
    auto press = [&](int key) {
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
    };
    ASSERT_TRUE(open());
    const size_t before = group->Variables().size();
    io.KeyCtrl = true;
    press('f');
    io.KeyCtrl = false;
    EXPECT_EQ(group->Variables().size(), before) << "Ctrl held: no variable";
    EXPECT_TRUE(PopupOpen(kMenu));

    const struct
    {
        int key;
        int32_t type;
    } cases[] = {{'f', VariableType_Float}, {'2', VariableType_Vec2}, {256 + 3, VariableType_Vec3}, {'e', VariableType_Event}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(open());
        const size_t count = group->Variables().size();
        press(c.key);
        ASSERT_EQ(group->Variables().size(), count + 1);
        EXPECT_EQ(group->Variables().back()->dataType, c.type);
        EXPECT_FALSE(PopupOpen(kMenu)) << "the key closes the menu";
    }
}
