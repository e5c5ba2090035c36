// Binds the test runner into the program: the last update step, the project manager's load
// notice and launch-option start, the runner's links and the stage's export source.
#include "app/qa/QaRunnerRegistration.h"

#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectUtilities.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetController.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/NodeTexture.h"
#include "core/wiring/Registrar.h"
#include "devices/VDeviceNode.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/AppWindow.h"
#include "app/qa/QARunnerLinks.h"
#include "app/qa/QATestRunner.h"
#include "stage/SceneRoot.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "ui/workspace/WorkspaceManager.h"

#include <string>
#include <vector>

namespace qa_runner_registration
{
// The launch options' test run and single test are started once.
bool gLaunchTestsTaken = false;

QAExportItem ExportOf(const char* name, const std::shared_ptr<NodeTexture>& texture)
{
    return {name ? name : "", [texture](const std::filesystem::path& file) {
                return WriteTextureAsPng(file, GlTextureView{texture->GetId(), texture->GetWidth(), texture->GetHeight()});
            }};
}

// Every stage object with a content texture, every device with a texture, then every video
// output with a picture, by name.
std::vector<QAExportItem> StageTextures()
{
    std::vector<QAExportItem> items;
    SceneRoot* root = GetSceneRoot();
    if (!root) return items;
    for (ViewportActor* actor : root->ActorCollection.items)
        if (actor)
            if (std::shared_ptr<NodeTexture> texture = actor->GetContentTexture(); texture && texture->GetId())
                items.push_back(ExportOf(actor->GetName(), texture));
    for (VDeviceNode* device : root->DeviceNodeCollection.items)
        if (device)
            if (std::shared_ptr<NodeTexture> texture = device->GetTexture(); texture && texture->GetId())
                items.push_back(ExportOf(device->GetName(), texture));
    if (VideoOutputController* outputs = GetVideoOutputController())
        for (VideoOutput* output : outputs->Outputs)
            if (output)
                if (NodeTextureRef texture = output->GetDelayedTexture(); texture && texture->GetId())
                    items.push_back(ExportOf(output->GetName(), texture));
    return items;
}
}  // namespace qa_runner_registration

void BindQaRunner(Registrar& r)
{
    using namespace qa_runner_registration;
    gLaunchTestsTaken = false;
    QARunnerLinks& links = GetQARunnerLinks();
    links.mainWindowPosition = [](int& x, int& y) {
        x = y = 0;
        Vorexa4App* app = GetApp();
        if (const vxapp::AppWindow* window = app ? app->getWindow() : nullptr)
        {
            x = window->GetPosX();
            y = window->GetPosY();
        }
    };
    links.openProject = [](const std::filesystem::path& project, bool editor) {
        ProjectManager* pm = GetProjectManager();
        if (!pm) return;
        // An Editor opens on the Primary's behalf and confirms the project once it is loaded:
        // a cluster open, marked as one when its load starts.
        if (editor) pm->RequestClusterOpen(project);
        else pm->SetPendingOpenPath(project);
    };
    links.projectOpenPending = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm && (!pm->pendingOpenPath.empty() || pm->versionNoticePending || pm->exitImportState != 0 ||
                      pm->IsLoading() || pm->finalizeAfterLoad);
    };
    links.resetWorkspaceLayout = [](bool newStamp) { GetWorkspaceManager().ResetWorkspaceLayout(newStamp); };
    links.resetViewportCamera = [] {
        if (StageViewport* viewport = GetStageViewport()) viewport->ResetView();
    };
    links.postQaOpenRequest = [](const std::string& payload) {
        // The discovery channel carries it with its next step.
        if (VornetController* cluster = GetVornetController(); cluster && cluster->discovery)
        {
            cluster->discovery->Request(DiscoveryMessage_QaProjectStart, payload);
        }
    };
    links.interfaceBusy = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm && pm->IsBusy();
    };
    SetQAExportSource(StageTextures);

    // The project manager exists, and the cluster's controller, from the last creation row on.
    r.Controller(ControllerRow::FloatingWindowRequest, [] {
        if (ProjectManager* pm = GetProjectManager())
        {
            pm->hooks.qaProjectLoaded = [] {
                if (QATestRunner* runner = GetQATestRunner()) runner->state = RunnerState_ProjectLoaded;
            };
            pm->hooks.qaStartLaunchTests = [pm] {
                if (gLaunchTestsTaken) return;
                // A single test runs in the project that is open: a start-up project named
                // beside it is opened first.
                if (!pm->startupProjectPath.empty() || !pm->pendingOpenPath.empty() || !pm->openProjectPath.empty() ||
                    pm->IsLoading())
                    return;
                gLaunchTestsTaken = true;
                Vorexa4App* app = GetApp();
                QATestRunner* runner = GetQATestRunner();
                if (!app || !runner) return;
                if (!app->Launch().macroFile.empty()) runner->StartSingleTest(app->Launch().macroFile, {});
                if (!app->Launch().testRunFile.empty()) runner->StartTestRun(app->Launch().testRunFile);
            };
        }
        if (VornetController* cluster = GetVornetController())
            cluster->receivedLinks.qaProjectStart = [](const std::filesystem::path& project, const std::string& aqa,
                                                       const std::string& clicks) {
                return StartQaTestFromPrimary(project, aqa, clicks);
            };
    });

    // The last step of the update. While a report is being submitted the runner waits.
    r.Update(UpdateRow::QA, [] {
        QATestRunner* runner = GetQATestRunner();
        if (runner && runner->uploadState.load() == UploadState_Idle) runner->Update();
    });
}

void UnbindQaRunner()
{
    SetQAExportSource(nullptr);
    GetQARunnerLinks() = QARunnerLinks{};
    if (ProjectManager* pm = GetProjectManager())
    {
        pm->hooks.qaProjectLoaded = nullptr;
        pm->hooks.qaStartLaunchTests = nullptr;
    }
    if (VornetController* cluster = GetVornetController()) cluster->receivedLinks.qaProjectStart = nullptr;
}
