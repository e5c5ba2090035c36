// Where a layer's node window first opens, in real Dear ImGui frames laid out as the main window
// draws them (menu bar, the Basic workspace's dock space with the viewport in its central node,
// the floating window arrangement): for main windows from 1280 x 720 up the window lies inside
// the main window below its menu bar, and a Render texture node with all its pins, where a
// stored program keeps it, shows whole on its canvas.
#include "TextureTestKit.h"
#include "layers/LayerTestKit.h"
#include "texnodes/RenderTextureNode.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/dock/DockLayer.h"
#include "ui/workspace/BuiltinLayouts.h"
#include "ui/workspace/FloatingWindowArrangement.h"
#include "ui/workspace/WorkspaceLayout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <ostream>

namespace
{
struct MainWindowSize
{
    int width, height;
};
void PrintTo(const MainWindowSize& s, std::ostream* out) { *out << s.width << "x" << s.height; }

class NodeWindowFirstPlacement : public layertest::LayerTest, public ::testing::WithParamInterface<MainWindowSize>
{
protected:
    void SetUp() override
    {
        layertest::LayerTest::SetUp();
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
        BuildWindowRegistry();
        context = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(float(GetParam().width), float(GetParam().height));
        dock = std::make_unique<DockLayer>(context);
        std::string ini;
        std::vector<int> opened;
        int columns = 0;
        WorkspaceUiState state;
        ASSERT_TRUE(ParseWorkspaceXml(BuiltinLayoutBasic(), ini, opened, columns, state));
        ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
        ConnectWindowArrangement(controller);
        controller.collapseUndocked = true;
    }
    void TearDown() override
    {
        WindowArrangementSignal = nullptr;
        CurrentWindow = nullptr;
        layertest::LayerTest::TearDown();
        dock.reset();
        ImGui::DestroyContext(context);
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    // One frame of the main window: its menu bar, the dock space with the viewport, then the
    // node window when it is open; the arrangement after the drawing.
    void Frame()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        if (ImGui::BeginMainMenuBar())
        {
            ImGui::MenuItem("FILE");
            ImGui::EndMainMenuBar();
        }
        dock->MainDockSpace();
        const char* viewport = RegistryEntry(Window_Viewport)->title.c_str();
        if (dock->Begin(viewport)) ImGui::TextUnformatted(viewport);
        dock->End();
        if (layer) layer->Draw();
        ImGui::Render();
        ArrangeFloatingWindows(controller, dock.get());
    }

    vxapp::EglHeadlessContext gl;
    ImGuiContext* context = nullptr;
    std::unique_ptr<DockLayer> dock;
    VXWindowController controller;
    VLayer* layer = nullptr;
};
} // namespace

TEST_P(NodeWindowFirstPlacement, TheWindowLiesInsideTheMainWindowAndShowsARenderTextureNodeWhole)
{
    for (int i = 0; i < 3; ++i) Frame();
    layertest::TestTimeline* timeline = MakeTimeline();
    layer = MakeLayer(timeline, 0.0f, 100.0f, 7010);
    layer->Name.SetText("Layer 2");
    // Where the stored test programs keep their Render texture node.
    auto* render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType, glm::vec2(480.0f, 24.0f));
    ASSERT_NE(render, nullptr);
    layer->open = true;
    for (int i = 0; i < 6; ++i) Frame();

    ImGuiWindow* window = ImGui::FindWindowByName(layer->GetTitle().c_str());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(dock->IsDocked(window->ID));
    const ImGuiViewport* main = ImGui::GetMainViewport();
    const ImRect work(main->WorkPos, main->WorkPos + main->WorkSize);
    const ImRect placed = window->Rect();
    EXPECT_TRUE(work.Contains(placed)) << "work area " << work.Min.x << "," << work.Min.y << " - " << work.Max.x
                                       << "," << work.Max.y << "; window " << placed.Min.x << "," << placed.Min.y
                                       << " - " << placed.Max.x << "," << placed.Max.y;
    EXPECT_GE(placed.Min.y, main->WorkPos.y);  // below the menu bar

    // The node's box at the canvas's zoom, inside the window's client area.
    const float scale = layer->view->zoomLevel / 12.0f;
    const ImVec2 nodeMin(render->screenPosition.x, render->screenPosition.y);
    const ImRect node(nodeMin, nodeMin + ImVec2(render->Size.current.x, render->Size.current.y) * scale);
    ASSERT_GT(node.GetHeight(), 100.0f);  // every pin, not just a header
    EXPECT_TRUE(window->InnerClipRect.Contains(node))
        << "node " << node.Min.x << "," << node.Min.y << " - " << node.Max.x << "," << node.Max.y << "; client area "
        << window->InnerClipRect.Min.x << "," << window->InnerClipRect.Min.y << " - " << window->InnerClipRect.Max.x
        << "," << window->InnerClipRect.Max.y;
}

INSTANTIATE_TEST_SUITE_P(MainWindows, NodeWindowFirstPlacement,
                         ::testing::Values(MainWindowSize{1920, 1080}, MainWindowSize{1366, 768},
                                           MainWindowSize{1280, 720}),
                         [](const ::testing::TestParamInfo<MainWindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
