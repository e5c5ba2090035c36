// The node program of a projector on the stage, in the running program: a node of it whose
// editor window is open has that window drawn with the tool windows in every frame, though the
// program's own node window stays closed.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"

#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "e2e/ProjectText.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "texnodes/TextureWarpMeshNode.h"
#include "mapping/VWarpWindow.h"
#include "stage/StageQueries.h"
#include "stage/objects/VProjector.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class ProjectorEditorProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (!ImGui::GetCurrentContext()) return;
        if (warp)
        {
            // The frame before this one drew the editor window, or it did not.
            ImGuiWindow* editor = ImGui::FindWindowByName(title.c_str());
            if (editor && editor->LastFrameActive >= ImGui::GetFrameCount() - 1) ++framesDrawn;
            ++framesAfterOpen;
            hookBound = GetAppHooks().drawProjectorNodeOutputs != nullptr;
            projectors = CountProjectors();
            return;
        }
        // Once the show is open: its load keeps the history suspended until it has finished.
        UndoController* undo = GetUndoController();
        if (!FindActorByVXId(7001) || !undo || undo->HistorySuspended()) return;
        // As the stage's menu places one: with its default program, on the stage.
        VProjector* projector = SetUpNewProjector(glm::vec3(0.0f, 2.0f, 5.0f));
        if (!projector) return;
        VLayerWindow& program = projector->NodeProgram();
        programWindowOpen = program.open;
        VLayerNode* node = CreateNodeOfType(kTextureWarpMeshNodeType, &program, glm::vec2(300.0f, 200.0f));
        warp = dynamic_cast<VTextureWarpMeshNode*>(node);
        if (!warp || !program.AddNode(warp)) return;
        warp->OpenEditor();
        title = warp->window->GetTitle();
    }
    VTextureWarpMeshNode* warp = nullptr;
    std::string title;
    bool programWindowOpen = true;
    int framesAfterOpen = 0;
    int framesDrawn = 0;
    bool hookBound = false;
    int projectors = 0;
};
} // namespace

TEST(ProjectorNodeOutputs, AnOpenNodeEditorOfAProjectorsProgramIsDrawnEveryFrame)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Projector.vx";
    {
        std::ofstream out(project);
        out << vxtest::CanvasOnOutputShow(640, 360, vxtest::TickNode(), "");
    }
    ProjectorEditorProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataProjectorEditorTest_" + std::to_string(getpid()), 120,
                                  {"-project", project.string()}), 0);
    ASSERT_NE(app.warp, nullptr);
    EXPECT_FALSE(app.programWindowOpen);
    EXPECT_FALSE(app.title.empty());
    ASSERT_GT(app.framesAfterOpen, 10);
    EXPECT_TRUE(app.hookBound);
    EXPECT_EQ(app.projectors, 1);
    // Every frame after the one that opened it, the first excepted (nothing was drawn yet).
    EXPECT_GE(app.framesDrawn, app.framesAfterOpen - 1);
}
