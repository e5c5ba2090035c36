// The 3D model's and the prop's inspectors and the model's content menu in real Dear ImGui
// frames on a real stage: the Sources section names the asset, its file and the linked mesh
// actor; the render-mode combo is one undo step and offers a point cloud nothing to change;
// "Reload 3D model" reads the model again and is disabled for a placeholder; a prop's gradient
// and mirror switch; a primitive's shape parameters and render mode; a canvas's name and
// "Disabled"; a curved video screen's render-mode menu.
#include "stage/objects/ObjectsTestKit.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "ui/ProgramFaces.h"
#include "ui/ScopedFlags.h"
#include "ui/UiStyle.h"

#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/LogCapture.h"
#include "core/util/TextConversion.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProp.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/Canvas.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/objects/VVideoScreen.h"
#include "support/TestFolders.h"

#include <imgui_internal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace objectstest;
namespace fs = std::filesystem;

namespace
{
const fs::path kInspectedCloud = "/usr/share/assimp/models/PLY/points.ply";
const char* kInspectedSquare =
    "o Square\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

class ModelInspectorTest : public uitest::PanelHarness<ObjectsTest>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterModelKind();
        BuildObjectRenderModeList();  // the mode names, as start-up builds them
        // The keys the text fields read, as the platform layer maps them.
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
        io.KeyMap[ImGuiKey_Escape] = UiKey_Escape;
        io.KeyMap[ImGuiKey_A] = 'A';
        UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
        std::ofstream(folder.Path() / "square.obj") << kInspectedSquare;
    }
    void TearDown() override
    {
        UnregisterModelKind();
        ObjectRenderModeList.clear();
        UpwardCast<VAsset>::fn = nullptr;
        ObjectsTest::TearDown();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 900), [this] {
            if (panel) panel();
        });
    }

    VBatchAsset* LoadedAsset(const fs::path& path)
    {
        VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(path);
        asset->Name.SetText(path.stem().string().c_str());
        asset->Load(AssetState_MetadataQueued);
        for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        asset->PollLoad();
        return asset;
    }
    static void RunUntilLoaded(VBatch& model)
    {
        if (!model.MeshBuilt) model.LoadPending = true;
        for (int i = 0; i < 6000; ++i)
        {
            model.UpdateFrame();
            if (model.LoadStateNow() == ModelLoadState_Idle && !model.LoadPending && !model.ReloadRequested) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    VBatch* PlacedModel(VBatchAsset* asset)
    {
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
        EXPECT_TRUE(AddStageObject(model));
        RunUntilLoaded(*model);
        EXPECT_TRUE(model->MeshBuilt);
        return model;
    }
    // The text of one inspector frame, as Dear ImGui logs it.
    std::string InspectorText(VBatch& model)
    {
        std::string text;
        PanelFrame(ImVec2(420, 900), [&] {
            ImGui::LogToBuffer();
            model.DrawInspector();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    // The y of the model's render-mode combo in its inspector.
    float ComboY(VBatch& model)
    {
        panel = [&model] { model.DrawInspector(); };
        return FindItemUnder(static_cast<int>(model.VXId()), "Render mode##render", 200.0f, 900.0f);
    }
    // The entries of the open popup list, top to bottom; disabled entries are seen by their
    // text only, so they are counted from the popup window's own items.
    std::vector<std::pair<ImGuiID, float>> OpenCombo(VBatch& model)
    {
        const float y = ComboY(model);
        EXPECT_GE(y, 0.0f);
        Click(200.0f, y + 1.0f);
        Redraw();
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        if (!popup || !popup->Active) return {};
        return PopupEntriesDown(popup->Pos.x + 10.0f, popup->Pos.y, popup->Pos.y + popup->Size.y);
    }

    HeadlessImGui imgui{ImVec2(1280, 900)};
    vxtest::TempFolder folder;
    std::function<void()> panel;
};
}  // namespace

TEST_F(ModelInspectorTest, TheSourcesSectionNamesTheAssetItsFileAndTheLinkedMeshActor)
{
    VBatch* model = PlacedModel(LoadedAsset(folder.Path() / "square.obj"));
    std::string text = InspectorText(*model);
    size_t at = 0;
    const std::vector<std::string> lines = {"Content", "Resolution", "Sources", "Source asset: square",
                                            "Path: " + PathToUtf8(folder.Path() / "square.obj"), "Base material color"};
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << "\"" << line << "\" after position " << at << " in:\n" << text;
        if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(text.find("UE MeshActorID"), std::string::npos) << "no linked actor, no line";
    EXPECT_EQ(text.find("controlled by nodes"), std::string::npos);

    model->UEActorID = "StaticMeshActor_12";
    model->ContentState = ContentState_Nodes;
    text = InspectorText(*model);
    EXPECT_NE(text.find("UE MeshActorID: StaticMeshActor_12"), std::string::npos) << text;
    EXPECT_NE(text.find("This object's texture is controlled by nodes"), std::string::npos) << text;

    // Hovering the id shows it again in the larger face, with room round it.
    UseProgramFaces();
    panel = [model] { model->DrawSourcesSection(); };
    ImGuiWindow* tip = nullptr;
    for (float y = 2.0f; y < 200.0f && !tip; y += 2.0f)
    {
        Mouse(60.0f, y, false);
        Redraw();
        Redraw();
        ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        if (w && w->Active) tip = w;
    }
    ASSERT_NE(tip, nullptr) << "no tooltip over the sources section";
    EXPECT_FLOAT_EQ(tip->WindowPadding.x, 8.0f * UiScale);
    EXPECT_FLOAT_EQ(tip->WindowPadding.y, 8.0f * UiScale);
    ASSERT_GT(UiFont(UiFont_Main)->FontSize, UiFont(UiFont_Default)->FontSize);
    const ImVec2 id = UiFont(UiFont_Main)->CalcTextSizeA(UiFont(UiFont_Main)->FontSize, FLT_MAX, 0.0f, "StaticMeshActor_12");
    EXPECT_NEAR(tip->ContentSize.x, id.x, 1.0f) << "the id in the larger face";
    EXPECT_NEAR(tip->ContentSize.y, id.y, 1.0f);
    panel = nullptr;

    // Without an asset the section says so and shows no path.
    auto* bare = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    ASSERT_TRUE(AddStageObject(bare));
    text = InspectorText(*bare);
    EXPECT_NE(text.find("Source asset: None"), std::string::npos) << text;
    EXPECT_EQ(text.find("Path: "), std::string::npos) << text;
}

TEST_F(ModelInspectorTest, TheRenderModeComboIsOneUndoStepAndAPointCloudCannotChangeIt)
{
    VBatch* model = PlacedModel(LoadedAsset(folder.Path() / "square.obj"));
    ASSERT_EQ(model->RenderMode.current, ObjectRenderMode_Unshaded);
    const auto entries = OpenCombo(*model);
    ASSERT_EQ(entries.size(), 3u) << "Shaded, Unshaded, Wireframe";
    const float threeRows = ImGui::FindWindowByName("##Combo_00")->Size.y;
    undo->ClearHistory();
    Click(20.0f, entries[2].second + 1.0f);
    EXPECT_EQ(model->RenderMode.current, ObjectRenderMode_Wireframe);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(model->RenderMode.current, ObjectRenderMode_Unshaded);

    // A point cloud keeps its mode: the list holds only the first mode, and it cannot be picked.
    auto* cloud = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    ASSERT_TRUE(AddStageObject(cloud));
    cloud->SetOverrideModelPath(kInspectedCloud);
    RunUntilLoaded(*cloud);
    ASSERT_TRUE(cloud->IsPointCloud());
    std::string text = InspectorText(*cloud);
    EXPECT_NE(text.find("Unshaded"), std::string::npos) << "the preview shows the current mode:\n" << text;
    const float y = ComboY(*cloud);
    ASSERT_GE(y, 0.0f);
    Click(200.0f, y + 1.0f);
    Redraw();
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    // One row in the list where a model of triangles has three.
    EXPECT_LT(popup->Size.y, threeRows * 0.6f) << "the list holds the first mode only";
    undo->ClearHistory();
    Click(popup->Pos.x + 10.0f, popup->Pos.y + popup->Size.y * 0.5f);
    EXPECT_EQ(cloud->RenderMode.current, ObjectRenderMode_Unshaded);
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(ModelInspectorTest, ReloadInTheContentMenuReadsTheModelAgainAndIsDisabledForAPlaceholder)
{
    VBatchAsset* asset = LoadedAsset(folder.Path() / "square.obj");
    VBatch* model = PlacedModel(asset);
    VBatch* shown = model;
    panel = [&shown] {
        if (ImGui::BeginMenu("Object", true))
        {
            shown->DrawContentContextMenu();
            ImGui::EndMenu();
        }
    };
    // The menu's items top to bottom: "Render mode", "Reload 3D model", the override items,
    // "Export texture".
    const auto reloadAt = [&]() -> ImVec2 {
        Click(20.0f, 12.0f);
        Redraw();
        ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
        if (!menu || !menu->Active) return ImVec2(-1, -1);
        const ImGuiID wanted = ImHashStr("Reload 3D model", 0, menu->ID);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 2.0f)
        {
            Mouse(menu->Pos.x + 20.0f, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId == wanted) return ImVec2(menu->Pos.x + 20.0f, y + 1.0f);
        }
        return ImVec2(menu->Pos.x + 20.0f, -1.0f);
    };
    ImVec2 at = reloadAt();
    ASSERT_GE(at.y, 0.0f) << "the menu offers \"Reload 3D model\"";
    Click(at.x, at.y);
    EXPECT_FALSE(model->MeshBuilt) << "the old mesh goes";
    EXPECT_TRUE(model->LoadPending);
    RunUntilLoaded(*model);
    EXPECT_TRUE(model->MeshBuilt) << "and the file is read again";
    EXPECT_FALSE(model->Placeholder);

    // A model without a file is a placeholder cube: the item is there but does nothing.
    auto* bare = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    ASSERT_TRUE(AddStageObject(bare));
    bare->LoadPending = true;
    bare->UpdateFrame();
    ASSERT_TRUE(bare->Placeholder);
    bare->LoadPending = false;
    shown = bare;
    Mouse(0, 0, false);
    for (int i = 0; i < 3; ++i) Redraw();
    at = reloadAt();
    ASSERT_GE(at.y, 0.0f) << "the item is shown";
    vxtest::LogCapture log;
    Click(at.x, at.y);
    EXPECT_FALSE(log.Contains("Asset file not set")) << "the click reached no reload: " << log.Text();
    EXPECT_FALSE(bare->LoadPending);
    EXPECT_TRUE(bare->Placeholder);
}

// A prop's rendering section: "Gradient low/high" is one undo step per drag and stays within
// 0 to 1; "Mirror" turns the figure without an undo record.
TEST_F(ModelInspectorTest, APropsGradientIsOneUndoStepAndMirrorIsAPlainSwitch)
{
    RegisterPropKind();
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), nullptr, false);
    ASSERT_TRUE(AddStageObject(prop));
    ASSERT_EQ(prop->Range.current, glm::vec2(0.5f, 0.5f));
    panel = [prop] { prop->DrawInspector(); };
    const int owner = static_cast<int>(prop->VXId());

    const float mirror = FindItemUnder(owner, "Mirror", 14.0f, 900.0f);
    ASSERT_GE(mirror, 0.0f) << "the section shows \"Mirror\"";
    undo->ClearHistory();
    Click(14.0f, mirror + 1.0f);
    EXPECT_TRUE(prop->Mirrored);
    EXPECT_TRUE(undo->History().empty()) << "a plain switch";
    Click(14.0f, mirror + 1.0f);
    EXPECT_FALSE(prop->Mirrored);

    // The low end, dragged far to the right: clamped at 1, one step for the whole drag.
    // The gradient pair is the row above "Mirror".
    const float gradient = mirror - ImGui::GetFrameHeightWithSpacing();
    ASSERT_GE(gradient, 0.0f);
    Mouse(30.0f, gradient + 1.0f, false);
    Redraw();
    Mouse(30.0f, gradient + 1.0f, true);
    Redraw();
    for (int i = 1; i <= 10; ++i)
    {
        Mouse(30.0f + 40.0f * i, gradient + 1.0f, true);
        Redraw();
    }
    Mouse(430.0f, gradient + 1.0f, false);
    Redraw();
    Redraw();
    EXPECT_GT(prop->Range.current.x, 0.5f);
    EXPECT_LE(prop->Range.current.x, 1.0f);
    EXPECT_EQ(undo->History().size(), 1u) << "the whole drag is one step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(prop->Range.current.x, 0.5f);

    // The high end, dragged far to the left: held at 0 by its own bound, as the low end is by its.
    const std::vector<float> fields = ItemsAcross(gradient + 1.0f, 410.0f, 4.0f);
    ASSERT_GE(fields.size(), 2u) << "the pair shows two fields";
    const float high = fields[1];
    Mouse(high, gradient + 1.0f, false);
    Redraw();
    Mouse(high, gradient + 1.0f, true);
    Redraw();
    for (int i = 1; i <= 10; ++i)
    {
        Mouse(high - 40.0f * i, gradient + 1.0f, true);
        Redraw();
    }
    Mouse(2.0f, gradient + 1.0f, false);
    Redraw();
    Redraw();
    EXPECT_FLOAT_EQ(prop->Range.current.y, 0.0f);
    EXPECT_FLOAT_EQ(prop->Range.current.x, 0.5f);
    RemoveObject(prop);
    UnregisterPropKind();
}

// A primitive's inspector: the "Mesh" section offers the parameters of its shape; dragging one
// rebuilds the mesh at the next frame and is one undo step; the render-mode combo, also in the
// content menu, offers the three modes.
TEST_F(ModelInspectorTest, APrimitivesMeshSectionEditsItsShapeAndItsRenderModeIsOneStep)
{
    struct Shape
    {
        int32_t type;
        std::vector<std::string> fields;
        std::vector<std::string> absent;
    };
    const Shape shapes[] = {
        {PrimitiveType_Plane, {"Subdivisions X", "Subdivisions Y"}, {"Radius", "Subdivisions Z"}},
        {PrimitiveType_Cube, {"Subdivisions", "Subdivisions X", "Subdivisions Y", "Subdivisions Z"}, {"Radius"}},
        {PrimitiveType_Sphere, {"Subdivisions", "Radius"}, {"Subdivisions X", "Base radius"}},
        {PrimitiveType_Cone,
         {"Subdivisions axis", "Subdivisions cap", "Subdivisions height", "Base radius", "Apex radius"},
         {"Subdivisions X"}},
    };
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.type);
        auto* p = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), shape.type);
        ASSERT_TRUE(AddStageObject(p));
        std::string text;
        PanelFrame(ImVec2(420, 900), [&] {
            ImGui::LogToBuffer();
            p->DrawInspector();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        const size_t mesh = text.find("Mesh");
        ASSERT_NE(mesh, std::string::npos) << text;
        size_t at = mesh;
        for (const std::string& field : shape.fields)
        {
            const size_t found = text.find(field, at);
            EXPECT_NE(found, std::string::npos) << "\"" << field << "\" in:\n" << text;
            if (found != std::string::npos) at = found + field.size();
        }
        for (const std::string& field : shape.absent)
            EXPECT_EQ(text.find(field + "\n", mesh), std::string::npos) << "\"" << field << "\" in:\n" << text;
        RemoveObject(p);
    }

    // A plane's x subdivisions, dragged: more triangles at the next frame, one undo step.
    auto* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    ASSERT_TRUE(AddStageObject(plane));
    const size_t triangles = plane->Mesh->TriangleCount();
    panel = [plane] { plane->DrawInspector(); };
    const int owner = static_cast<int>(plane->VXId());
    const float y = FindItemUnder(owner, "Subdivisions X", 30.0f, 900.0f);
    ASSERT_GE(y, 0.0f);
    undo->ClearHistory();
    Mouse(30.0f, y + 1.0f, false);
    Redraw();
    Mouse(30.0f, y + 1.0f, true);
    Redraw();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(30.0f + 4.0f * i, y + 1.0f, true);
        Redraw();
    }
    Mouse(54.0f, y + 1.0f, false);
    Redraw();
    Redraw();
    EXPECT_GT(plane->Sub0.current, 1);
    EXPECT_EQ(undo->History().size(), 1u) << "the whole drag is one step";
    plane->UpdateFrame();
    EXPECT_GT(plane->Mesh->TriangleCount(), triangles) << "rebuilt at the next frame";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(plane->Sub0.current, 1);
    plane->UpdateFrame();
    EXPECT_EQ(plane->Mesh->TriangleCount(), triangles);

    // The render mode: three entries, Wireframe picked as one step.
    const float combo = FindItemUnder(owner, "Render mode##render", 200.0f, 900.0f);
    ASSERT_GE(combo, 0.0f);
    Click(200.0f, combo + 1.0f);
    Redraw();
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(popup && popup->Active);
    const auto entries = PopupEntriesDown(popup->Pos.x + 10.0f, popup->Pos.y, popup->Pos.y + popup->Size.y);
    ASSERT_EQ(entries.size(), 3u);
    undo->ClearHistory();
    Click(popup->Pos.x + 10.0f, entries[2].second + 1.0f);
    EXPECT_EQ(plane->RenderMode.current, ObjectRenderMode_Wireframe);
    EXPECT_EQ(undo->History().size(), 1u);
}

// A canvas's inspector: its name is typed in "Name" as one undo step; "Disabled" is one step
// and turns the canvas black at the next frame.
TEST_F(ModelInspectorTest, ACanvasIsRenamedAndDisabledInItsInspector)
{
    auto* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    canvas->Name.SetText("Canvas 1");
    root->AddActor(canvas);
    panel = [canvas] { canvas->DrawInspector(); };
    const int owner = static_cast<int>(canvas->VXId());

    const float name = FindItemUnder(owner, "Name", 100.0f, 900.0f);
    ASSERT_GE(name, 0.0f) << "the General section shows \"Name\"";
    undo->ClearHistory();
    RetypeAt(100.0f, name + 1.0f, "Wall left");
    Mouse(700.0f, 890.0f, false);
    Redraw();
    EXPECT_STREQ(canvas->Name.Text(), "Wall left");
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(canvas->Name.Text(), "Canvas 1");

    const float disabled = FindItemUnder(owner, "Disabled", 14.0f, 900.0f);
    ASSERT_GE(disabled, 0.0f);
    undo->ClearHistory();
    Click(14.0f, disabled + 1.0f);
    EXPECT_TRUE(canvas->Disabled.current);
    EXPECT_EQ(undo->History().size(), 1u);
    canvas->RenderTextureToContent(SolidTexture(8, 8, {1, 0, 0, 1}));
    canvas->UpdateFrame();
    const NodeTextureRef content = canvas->GetContentTexture();
    ASSERT_TRUE(content);
    const vxtest::Pixels8 px = vxtest::ReadTexture8(content->GetId(), content->GetWidth(), content->GetHeight());
    EXPECT_EQ(px.At(4, 4), (std::array<int, 4>{0, 0, 0, 255})) << "black, the draw ignored";
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(canvas->Disabled.current);
}

// A canvas showing its identification card (the "ID" override, which prints its name) shows
// the new name from the frame after it is typed in its inspector's "Name": the card is drawn
// once and kept, so the rename has to let go of it.
TEST_F(ModelInspectorTest, ACanvasIdCardShowsTheNameTypedInItsInspector)
{
    // The override reads its owner's settings through the output maps' classes, as at start-up.
    RegisterOutputClasses();
    ScopeExit unregister([] { UnregisterOutputClasses(); });
    auto* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(320, 180));
    canvas->Name.SetText("Canvas 1");
    canvas->Color.SetSilently(glm::vec3(1.0f, 0.0f, 1.0f));
    root->AddActor(canvas);
    canvas->Override.Set(ContentOverride_ID);
    panel = [canvas] { canvas->DrawInspector(); };
    const int owner = static_cast<int>(canvas->VXId());
    auto picture = [canvas] {
        canvas->ResetFrameContent();
        canvas->UpdateFrame();
        const NodeTextureRef content = canvas->GetContentTexture();
        EXPECT_TRUE(content);
        return content ? vxtest::ReadTexture8(content->GetId(), content->GetWidth(), content->GetHeight())
                       : vxtest::Pixels8{};
    };
    const vxtest::Pixels8 before = picture();
    ASSERT_EQ(before.width, 320);
    EXPECT_EQ(before.AtTop(0, 0), (std::array<int, 4>{255, 0, 255, 255})) << "the card's frame";
    ASSERT_EQ(picture().data, before.data) << "the card is the same picture from frame to frame";

    const float name = FindItemUnder(owner, "Name", 100.0f, 900.0f);
    ASSERT_GE(name, 0.0f);
    RetypeAt(100.0f, name + 1.0f, "Wall left");
    Mouse(700.0f, 890.0f, false);
    Redraw();
    ASSERT_STREQ(canvas->Name.Text(), "Wall left");
    const vxtest::Pixels8 after = picture();
    EXPECT_EQ(after.AtTop(0, 0), (std::array<int, 4>{255, 0, 255, 255}));
    EXPECT_NE(after.data, before.data) << "the card still shows the old name";
}

// A curved video screen's content menu has a "Render mode" sub-menu whose pick is one undo
// step; a flat screen's menu has none.
TEST_F(ModelInspectorTest, ACurvedScreensContentMenuSetsItsRenderModeAndAFlatOnesHasNone)
{
    for (const bool curved : {false, true})
    {
        SCOPED_TRACE(curved ? "curved" : "flat");
        auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 36),
                                                           curved ? VideoScreenShape_Curved : VideoScreenShape_Flat);
        ASSERT_TRUE(AddStageObject(screen));
        panel = [screen] {
            if (ImGui::BeginMenu("Object", true))
            {
                screen->DrawContentContextMenu();
                ImGui::EndMenu();
            }
        };
        Mouse(0, 0, false);
        for (int i = 0; i < 3; ++i) Redraw();
        Click(20.0f, 12.0f);
        Redraw();
        ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
        ASSERT_TRUE(menu && menu->Active);
        const ImGuiID wanted = ImHashStr("Render mode", 0, menu->ID);
        float at = -1.0f;
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y && at < 0.0f; y += 2.0f)
        {
            Mouse(menu->Pos.x + 20.0f, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId == wanted) at = y;
        }
        if (!curved)
        {
            EXPECT_LT(at, 0.0f) << "no render-mode sub-menu on a flat screen";
            Click(600.0f, 600.0f);  // closes the menu
            RemoveObject(screen);
            continue;
        }
        ASSERT_GE(at, 0.0f) << "the sub-menu is offered";
        for (int i = 0; i < 4; ++i) Redraw();  // hovering opens it
        ImGuiWindow* sub = ImGui::FindWindowByName("##Menu_01");
        ASSERT_TRUE(sub && sub->Active);
        const ImGuiID wire = ImHashStr("Wireframe", 0, sub->ID);
        float wireAt = -1.0f;
        for (float y = sub->Pos.y + 2.0f; y < sub->Pos.y + sub->Size.y && wireAt < 0.0f; y += 2.0f)
        {
            Mouse(sub->Pos.x + 20.0f, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId == wire) wireAt = y;
        }
        ASSERT_GE(wireAt, 0.0f);
        undo->ClearHistory();
        Click(sub->Pos.x + 20.0f, wireAt);
        EXPECT_EQ(screen->RenderMode.current, ObjectRenderMode_Wireframe);
        EXPECT_EQ(undo->History().size(), 1u);
    }
}

// The content texture keeps its size while the resolution field is dragged and takes the new
// size once, when the drag ends; the whole drag is one undo step, and undoing it gives the
// texture its old size back.
TEST_F(ModelInspectorTest, TheResolutionFieldResizesTheContentWhenTheDragEndsAsOneUndoStep)
{
    VBatch* model = PlacedModel(LoadedAsset(folder.Path() / "square.obj"));
    ASSERT_NE(model, nullptr);
    model->Resolution.SetSilently({640, 360});
    model->OnOwnPropertyChanged(PropId_BatchResolution);
    const auto size = [&] {
        const NodeTextureRef t = model->GetContentTexture();
        return t ? glm::ivec2(t->GetWidth(), t->GetHeight()) : glm::ivec2(-1);
    };
    ASSERT_EQ(size(), glm::ivec2(640, 360));
    panel = [model] {
        ImGui::SetNextItemWidth(200.0f);
        model->DrawResolutionField("Resolution");
    };
    const size_t steps = undo->History().size();
    const float x = 30.0f, y = ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() * 0.5f;
    Mouse(x, y, false);
    Redraw();
    Mouse(x, y, true);
    Redraw();
    for (int i = 1; i <= 8; ++i)
    {
        Mouse(x + 5.0f * i, y, true);
        Redraw();
        model->UpdateFrame();
        if (i >= 2)
        {
            EXPECT_GT(model->Resolution.current.x, 640) << "the field follows the drag (step " << i << ")";
            EXPECT_EQ(size(), glm::ivec2(640, 360)) << "no new texture while dragging (step " << i << ")";
        }
    }
    Mouse(x + 40.0f, y, false);
    Redraw();
    Redraw();
    model->UpdateFrame();
    const glm::ivec2 edited = model->Resolution.current;
    EXPECT_GT(edited.x, 640);
    EXPECT_EQ(edited.y, 360);
    EXPECT_EQ(size(), edited) << "the texture takes the new size when the drag ends";
    EXPECT_EQ(undo->History().size(), steps + 1) << "the whole drag is one step";

    ASSERT_TRUE(undo->Undo());
    model->UpdateFrame();
    EXPECT_EQ(model->Resolution.current, glm::ivec2(640, 360));
    EXPECT_EQ(size(), glm::ivec2(640, 360));
}
