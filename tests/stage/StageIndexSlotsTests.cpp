// The timelines' index manager over the real stage: assets and stage objects take indices by
// the numbers in their names, the window shows them in real Dear ImGui frames, the numbered
// collections name the banks, and "Empty" gives every index back.
#include "stage/StageTestKit.h"

#include "assets/PresenceAssets.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/NodeTexture.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/StageDmxIndex.h"
#include "timeline/editor/AssetIndexTable.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <epoxy/gl.h>

namespace
{
class IndexManagerTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        manager = CreateTimelineManager();
        imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1300, 3000);
        io.DeltaTime = 1.0f / 60.0f;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(imgui);
        root->DispersedAssets.items.clear();
        DestroyTimelineManager();
        StageTest::TearDown();
    }
    VAsset* AddVideo(const char* name)
    {
        VAsset* asset = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path(), 2);
        asset->Name.SetText(name);
        asset->Type = 2;
        root->DispersedAssets.items.push_back(asset);
        return asset;
    }
    std::string Window(float width = 1200.0f)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 2900));
        ImGui::Begin("INDEX MANAGER");
        ImGui::LogToBuffer();
        DrawAssetIndexManager();
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        return text;
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // The centre of slot m's tile, found by moving the pointer over the window until its
    // button is hovered.
    ImVec2 SlotCentre(int m)
    {
        Window();
        ImGuiWindow* window = ImGui::FindWindowByName("INDEX MANAGER");
        if (!window) return ImVec2(-1, -1);
        const ImGuiID slot = ImHashData(&m, sizeof m, window->ID);
        const ImGuiID wanted = ImHashStr("btn", 0, slot);
        ImGuiIO& io = ImGui::GetIO();
        for (float y = 40.0f; y < 2900.0f; y += 20.0f)
            for (float x = 10.0f; x < 1200.0f; x += 30.0f)
            {
                io.MousePos = ImVec2(x, y);
                Window();
                if (GImGui->HoveredId == wanted) return ImVec2(x, y);
            }
        return ImVec2(-1, -1);
    }
    void MouseAt(ImVec2 p, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        io.MouseDown[0] = down;
        Window();
    }

    // Opens the settings button's menu (the first item of the window's header) and clicks the
    // entry; false when either is not found.
    bool ChooseSetting(const char* label)
    {
        ImGuiWindow* window = ImGui::FindWindowByName("INDEX MANAGER");
        if (!window) return false;
        ImVec2 button(-1.0f, -1.0f);
        const ImVec2 top = window->ContentRegionRect.Min;
        for (float y = top.y; y < top.y + 60.0f && button.x < 0.0f; y += 2.0f)
            for (float x = top.x; x < top.x + 60.0f && button.x < 0.0f; x += 2.0f)
            {
                MouseAt(ImVec2(x, y), false);
                if (GImGui->HoveredId != 0 && GImGui->HoveredWindow == window) button = ImVec2(x, y);
            }
        if (button.x < 0.0f) return false;
        MouseAt(button, false);
        MouseAt(button, true);
        MouseAt(button, false);
        Window();
        // The menu is open and drawn.
        if (GImGui->OpenPopupStack.Size != 1 || !GImGui->OpenPopupStack[0].Window) return false;
        ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
        if (!menu) return false;
        const ImGuiID id = menu->GetID(label);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 3.0f)
        {
            const ImVec2 at(menu->Pos.x + 24.0f, y);
            MouseAt(at, false);
            if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id)
            {
                MouseAt(at, true);
                MouseAt(at, false);
                Window();
                return true;
            }
        }
        return false;
    }

    TimelineManager* manager = nullptr;
    ImGuiContext* imgui = nullptr;
};

TEST_F(IndexManagerTest, AutofillGivesNumberedAssetsTheirSlotsAndTheGridShowsThem)
{
    VAsset* intro = AddVideo("003_Intro_long_name");
    VAsset* plain = AddVideo("Plain");
    VAsset* high = AddVideo("999_TooHigh");
    plain->DMXIndex.SetSilently(3);  // taken by a numbered item: it gives the slot up

    undo->BeginTransaction("");
    AutofillCollectionIndices(manager, 19, 2, false);
    undo->EndTransaction(true);
    EXPECT_EQ(intro->DMXIndex.current, 3);
    EXPECT_EQ(plain->DMXIndex.current, -1);
    EXPECT_EQ(high->DMXIndex.current, -1);  // above 255: no slot

    // Empty slots only: the unnumbered asset takes the first free slot, the numbered one stays.
    AutofillCollectionIndices(manager, 19, 2, true);
    EXPECT_EQ(intro->DMXIndex.current, 3);
    EXPECT_EQ(plain->DMXIndex.current, 0);

    const std::string text = Window();
    EXPECT_TRUE(Has(text, "0 [0:255]")) << text;
    EXPECT_TRUE(Has(text, "3 (3)")) << text;
    EXPECT_TRUE(Has(text, "255 (255)")) << text;
    // Names longer than 12 characters are cut.
    EXPECT_TRUE(Has(text, "003_Intro_lo...")) << text;
    EXPECT_TRUE(Has(text, "Plain")) << text;

    EmptyCollectionIndices(19, 2);
    EXPECT_EQ(intro->DMXIndex.current, -1);
    EXPECT_EQ(plain->DMXIndex.current, -1);
    // Narrower than one tile: no grid.
    EXPECT_FALSE(Has(Window(60.0f), "0 (0)"));
}

TEST_F(IndexManagerTest, DraggingASlotSwapsTwoObjectsAndADroppedAssetTakesTheSlot)
{
    VAsset* a = AddVideo("A");
    VAsset* b = AddVideo("B");
    VAsset* c = AddVideo("C");
    a->DMXIndex.SetSilently(3);
    b->DMXIndex.SetSilently(5);
    const ImVec2 from = SlotCentre(3), to = SlotCentre(5), empty = SlotCentre(7);
    ASSERT_GE(from.x, 0.0f);
    ASSERT_GE(to.x, 0.0f);
    ASSERT_GE(empty.x, 0.0f);

    const size_t history = undo->History().size();
    MouseAt(from, false);
    MouseAt(from, true);
    MouseAt(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2 + 1), true);
    MouseAt(to, true);
    MouseAt(to, false);
    MouseAt(to, false);
    EXPECT_EQ(a->DMXIndex.current, 5);
    EXPECT_EQ(b->DMXIndex.current, 3);
    EXPECT_EQ(undo->History().size(), history + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->DMXIndex.current, 3);
    EXPECT_EQ(b->DMXIndex.current, 5);

    // An asset dragged in from elsewhere onto an empty slot takes it; one of another kind is
    // refused.
    c->Type = 8;
    SetDragPayload(c);
    MouseAt(empty, false);
    MouseAt(empty, true);
    MouseAt(empty, false);
    EXPECT_EQ(c->DMXIndex.current, -1);
    c->Type = 2;
    MouseAt(empty, true);
    MouseAt(empty, false);
    EXPECT_EQ(c->DMXIndex.current, 7);
    ClearDragPayload();
}

TEST_F(IndexManagerTest, MappingObjectsFillEmptySlotsAndNumberedCollectionsNameTheBanks)
{
    stagetest::TestObject* projector = Add(4, glm::vec3(0.0f), "Projector");
    stagetest::TestObject* primitive = Add(11, glm::vec3(0.0f), "Cube");
    AutofillCollectionIndices(manager, 89, 0, true);
    EXPECT_EQ(projector->DMXIndex.current, 0);
    EXPECT_EQ(primitive->DMXIndex.current, -1);  // not a mapping kind

    VXAssetCollection* videos = CreateObjectWithNewId<VXAssetCollection>();
    videos->Name.SetText("Videos");
    VXAssetCollection* folder = CreateObjectWithNewId<VXAssetCollection>();
    folder->Name.SetText("007_Intro");
    folder->Parent.SetSilently(videos);
    VXAssetCollection* unnumbered = CreateObjectWithNewId<VXAssetCollection>();
    unnumbered->Name.SetText("07_Short");
    unnumbered->Parent.SetSilently(videos);
    RegisterAssetIndex(manager, *folder, true);
    RegisterAssetIndex(manager, *unnumbered, true);
    EXPECT_EQ(manager->IndexTable[0][7], "Intro");
    int named = 0;
    for (const std::string& n : manager->IndexTable[0]) named += n.empty() ? 0 : 1;
    EXPECT_EQ(named, 1);  // a two-digit prefix is no number

    manager->IndexManagerBank = 7;
    std::string text = Window();
    EXPECT_TRUE(Has(text, "7 Intro [1792:2047]")) << text;
    RegisterAssetIndex(manager, *folder, false);
    text = Window();
    EXPECT_TRUE(Has(text, "7 [1792:2047]")) << text;

    manager->IndexCollectionType = 89;
    manager->IndexManagerBank = 0;
    text = Window();
    EXPECT_TRUE(Has(text, "Mapping")) << text;
    EXPECT_TRUE(Has(text, "Projector")) << text;
}

TEST_F(IndexManagerTest, MappingsFillOnlySlotsNoObjectOfTheMappingLookupHolds)
{
    // The mapping lookups search every stage object: an index a primitive holds is not free
    // for a mapping, or a DMX selector of that index would pick the primitive.
    stagetest::TestObject* primitive = Add(11, glm::vec3(0.0f), "Cube");
    primitive->DMXIndex.SetSilently(0);
    stagetest::TestObject* projector = Add(4, glm::vec3(0.0f), "Projector");
    AutofillCollectionIndices(manager, 89, 0, true);
    EXPECT_EQ(primitive->DMXIndex.current, 0);
    EXPECT_EQ(projector->DMXIndex.current, 1);
    EXPECT_EQ(FindByDmxIndex(*root, 1, DmxObjectKind_Mapping, 0), projector);
    EXPECT_EQ(FindByDmxIndex(*root, 0, DmxObjectKind_Mapping, 0), primitive);

    // Nor does "Autofill" give a mapping the number in its name when a primitive holds it.
    stagetest::TestObject* screen = Add(3, glm::vec3(0.0f), "000_Screen");
    stagetest::TestObject* canvas = Add(3, glm::vec3(0.0f), "002_Wall");
    AutofillCollectionIndices(manager, 89, 0, false);
    EXPECT_EQ(screen->DMXIndex.current, -1);
    EXPECT_EQ(canvas->DMXIndex.current, 2);
    EXPECT_EQ(primitive->DMXIndex.current, 0);
    EXPECT_EQ(FindByDmxIndex(*root, 0, DmxObjectKind_Mapping, 0), primitive);
}
} // namespace

namespace
{
// A projector whose content is a real texture of the headless context.
class PicturedObject : public stagetest::TestObject
{
public:
    PicturedObject(uint32_t id, const glm::vec3& position) : TestObject(id, position, 4) {}
    std::shared_ptr<NodeTexture> GetContentTexture() override { return picture; }
    std::shared_ptr<NodeTexture> picture;
};

TEST_F(IndexManagerTest, ATileShowsItsObjectsPictureUpsideUpAtTheTilesWidth)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    auto* pictured = CreateObjectWithNewId<PicturedObject>(glm::vec3(0.0f));
    pictured->Name.SetText("Pictured");
    ASSERT_TRUE(root->AddActor(pictured));
    pictured->picture = NodeTexture::Create(160, 90, GL_RGBA8);
    ASSERT_NE(pictured->picture, nullptr);
    pictured->DMXIndex.SetSilently(2);
    stagetest::TestObject* plain = Add(4, glm::vec3(0.0f), "Plain");
    plain->DMXIndex.SetSilently(3);
    manager->IndexCollectionType = 89;
    Window();
    ImGuiWindow* window = ImGui::FindWindowByName("INDEX MANAGER");
    ASSERT_NE(window, nullptr);
    const ImDrawList& list = *window->DrawList;
    const auto id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pictured->picture->GetId()));
    int commands = 0;
    for (const ImDrawCmd& cmd : list.CmdBuffer)
    {
        if (cmd.TextureId != id) continue;
        ++commands;
        ASSERT_EQ(cmd.ElemCount, 6u);
        // The quad at the tile's full width (96) in the picture's 16:9, its top row taking
        // the texture's last row: GL pictures start at the bottom.
        const ImDrawVert& topLeft = list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset]];
        const ImDrawVert& bottomRight = list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset + 2]];
        EXPECT_NEAR(bottomRight.pos.x - topLeft.pos.x, 96.0f, 0.01f);
        EXPECT_NEAR(bottomRight.pos.y - topLeft.pos.y, 54.0f, 0.01f);
        EXPECT_FLOAT_EQ(topLeft.uv.y, 1.0f);
        EXPECT_FLOAT_EQ(bottomRight.uv.y, 0.0f);
        // Clipped to the thumbnail area, 96 / 1.5 high.
        EXPECT_NEAR(cmd.ClipRect.w - cmd.ClipRect.y, 64.0f, 0.01f);
    }
    // One tile has a picture; the other draws the icon from the atlas.
    EXPECT_EQ(commands, 1);
    pictured->picture.reset();
    gl.Destroy();
}
}  // namespace

// A right click on a slot that holds an object opens its menu; "Remove" gives the object's index
// back in one undo step.
TEST_F(IndexManagerTest, RemoveInASlotsMenuGivesTheIndexBack)
{
    VAsset* a = AddVideo("A");
    a->DMXIndex.SetSilently(4);
    const ImVec2 slot = SlotCentre(4);
    ASSERT_GE(slot.x, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    const size_t history = undo->History().size();
    io.MousePos = slot;
    Window();
    io.MouseDown[1] = true;
    Window();
    io.MouseDown[1] = false;
    Window();
    Window();
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
    ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const ImGuiID id = menu->GetID("Remove");
    bool found = false;
    ImVec2 at;
    for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && !found; y += 3.0f)
    {
        at = ImVec2(menu->Pos.x + 24.0f, y);
        MouseAt(at, false);
        found = GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id;
    }
    ASSERT_TRUE(found);
    MouseAt(at, true);
    MouseAt(at, false);
    Window();
    EXPECT_EQ(a->DMXIndex.current, -1);
    EXPECT_EQ(undo->History().size(), history + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->DMXIndex.current, 4);
}

// The settings button's menu acts on the chosen collection: "Autofill" files the numbered
// assets under their numbers, "Empty" gives every index back, one undo step each.
TEST_F(IndexManagerTest, TheSettingsMenuAutofillsAndEmptiesTheChosenCollection)
{
    VAsset* intro = AddVideo("003_Intro");
    VAsset* plain = AddVideo("Plain");
    manager->IndexCollectionType = 19;
    manager->IndexKind = 2;
    Window();
    const size_t history = undo->History().size();
    ASSERT_TRUE(ChooseSetting("Autofill"));
    EXPECT_EQ(intro->DMXIndex.current, 3);
    EXPECT_EQ(plain->DMXIndex.current, -1);
    EXPECT_EQ(undo->History().size(), history + 1);
    ASSERT_TRUE(ChooseSetting("Empty"));
    EXPECT_EQ(intro->DMXIndex.current, -1);
    EXPECT_EQ(undo->History().size(), history + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(intro->DMXIndex.current, 3);
}

// "Autofill empty slots" hands out the free indices of the whole range, bank after bank: with
// every slot of the first bank held, the assets without an index take the next free ones of
// the second, skipping one that an asset already holds there.
TEST_F(IndexManagerTest, AutofillingEmptySlotsGoesOnIntoTheNextBank)
{
    for (int i = 0; i < 256; ++i) AddVideo(("Held " + std::to_string(i)).c_str())->DMXIndex.SetSilently(i);
    AddVideo("Next bank")->DMXIndex.SetSilently(257);
    VAsset* first = AddVideo("First");
    VAsset* second = AddVideo("Second");
    manager->IndexCollectionType = 19;
    manager->IndexKind = 2;
    Window();
    ASSERT_TRUE(ChooseSetting("Autofill empty slots"));
    EXPECT_EQ(first->DMXIndex.current, 256);
    EXPECT_EQ(second->DMXIndex.current, 258);
}
