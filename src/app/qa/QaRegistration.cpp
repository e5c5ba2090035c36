#include "app/qa/QaRegistration.h"

#include "app/MainMenuBar.h"
#include "app/qa/QAResults.h"
#include "app/qa/QAUpload.h"
#include "app/qa/QAWindows.h"
#include "remote_services/WebServices.h"
#include "ui/ToolWindowsPass.h"
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"
#include "core/util/ObjectHousekeeping.h"
#include "app/Vorexa4App.h"
#include "core/wiring/Registrar.h"
#include "platform_app/InputInjector.h"
#include "app/qa/QARecorder.h"
#include "app/qa/QATestRunner.h"
#include "app/qa/QaRunnerRegistration.h"
#include "app/panels/GlobalShortcuts.h"

#include <memory>

namespace
{
std::unique_ptr<QARecorder> gOwnedRecorder;
std::unique_ptr<QATestRunner> gOwnedRunner;
std::unique_ptr<vxapp::InputInjector> gOwnedInjector;
}  // namespace

void RegisterQA(Registrar& r)
{
    gOwnedRecorder = std::make_unique<QARecorder>();
    SetQARecorder(gOwnedRecorder.get());
    gOwnedRunner = std::make_unique<QATestRunner>();
    SetQATestRunner(gOwnedRunner.get());
    // The Editors of a test under way are machine entries, which the operator (or an undo, or
    // a project read) can remove while the Primary waits for their reports.
    r.Removal(RemovalStep::QaRunner, [](const RemovalPayload& payload) {
        const auto* entry = std::any_cast<MachineEntry*>(&payload);
        QATestRunner* runner = GetQATestRunner();
        if (!entry || !runner) return;
        if (const auto* machine = dynamic_cast<const VorexaDeviceNode*>(*entry)) runner->ForgetMachine(machine);
    });

    // ---- the FILE menu's QA group raises the windows' requests ------------------------------
    MainMenuBarSeams& menu = GetMainMenuBarSeams();
    menu.qaCreateTestCase = [] {
        if (QARecorder* recorder = GetQARecorder()) recorder->createTestCaseWindowOpen = true;
    };
    menu.qaCreateTestRun = [] {
        if (QARecorder* recorder = GetQARecorder()) recorder->createTestRunWindowOpen = true;
    };
    menu.qaUpdateTestCategories = [] {
        if (QARecorder* recorder = GetQARecorder()) recorder->DownloadQaLabels();
    };
    menu.qaStartSingleTest = [] {
        if (QATestRunner* runner = GetQATestRunner()) runner->singleTestWindowOpen = true;
    };
    menu.qaStartTestRun = [] {
        if (QATestRunner* runner = GetQATestRunner()) runner->testRunWindowOpen = true;
    };

    // ---- the recorder -----------------------------------------------------------------------
    GlobalShortcutsHooks& keys = GetGlobalShortcutsHooks();
    keys.qaRecording = [] {
        const QARecorder* recorder = GetQARecorder();
        return recorder && recorder->recording;
    };
    // Escape: a running recording stops (the Editors first), a running replay ends.
    keys.qaEscape = [] {
        if (QARecorder* recorder = GetQARecorder(); recorder && recorder->recording)
        {
            SendQaRecorderCommand(QaCommand_StopRecording, -1);
            recorder->StopRecording();
        }
        if (QATestRunner* runner = GetQATestRunner(); runner && runner->playing) runner->StopPlayback();
    };
    // The cluster's Vornet controller exists from its row of the creation order on, and the
    // window back end with the main window before the first row; the last row comes after both.
    r.Controller(ControllerRow::FloatingWindowRequest, [] {
        // The replay's input goes in where a user's would: the X server on a desktop, the back
        // end's input queue headless.
        if (Vorexa4App* app = GetApp(); app && !gOwnedInjector)
        {
            gOwnedInjector = vxapp::MakeInputInjector(*app);
            vxapp::SetInputInjector(gOwnedInjector.get());
        }
        if (VornetController* cluster = GetVornetController())
            cluster->receivedLinks.qaRemoteCommand = [](const std::string& payload) {
                return HandleQaRecorderCommand(payload);
            };
    });

    // ---- the QA windows, the labels, the results and their submission ------------------------
    ConnectQaRecorderDialogs(*gOwnedRecorder);
    GetWebServicesHooks().loadQaLabels = [] {
        if (QARecorder* recorder = GetQARecorder()) recorder->LoadQaLabels();
    };
    gOwnedRecorder->LoadQaLabels();
    // The runner's windows, then the recorder's: opened together, a recorder window lies on top.
    ToolWindowStep(35).draw = [] {
        DrawQaRunnerWindows();
        DrawQaRecorderWindows();
    };
    r.Controller(ControllerRow::FloatingWindowRequest, [] {
        if (VornetController* cluster = GetVornetController())
            cluster->receivedLinks.qaRemoteReport = [](const std::string& payload, VorexaDeviceNode& sender) {
                return HandleQapCommand(payload, &sender);
            };
    });
    // A submission that has ended is finished before the runner's step, which does not run
    // while one is in progress.
    r.UpdateFirst(UpdateRow::QA, [] {
        if (QATestRunner* runner = GetQATestRunner()) FinishQaSubmission(*runner);
    });

    // ---- the test runner --------------------------------------------------------------------
    BindQaRunner(r);
}

void UnregisterQA()
{
    UnbindQaRunner();
    if (VornetController* cluster = GetVornetController())
    {
        cluster->receivedLinks.qaRemoteCommand = nullptr;
        cluster->receivedLinks.qaRemoteReport = nullptr;
    }
    GlobalShortcutsHooks& keys = GetGlobalShortcutsHooks();
    keys.qaRecording = nullptr;
    keys.qaEscape = nullptr;
    MainMenuBarSeams& menu = GetMainMenuBarSeams();
    menu.qaCreateTestCase = nullptr;
    menu.qaCreateTestRun = nullptr;
    menu.qaUpdateTestCategories = nullptr;
    menu.qaStartSingleTest = nullptr;
    menu.qaStartTestRun = nullptr;
    if (gOwnedRecorder) gOwnedRecorder->FinishAtShutdown();
    vxapp::SetInputInjector(nullptr);
    gOwnedInjector.reset();
    ToolWindowStep(35).draw = nullptr;
    GetWebServicesHooks().loadQaLabels = nullptr;
    if (gOwnedRunner) StopQaSubmission(*gOwnedRunner);
    SetQATestRunner(nullptr);
    gOwnedRunner.reset();
    SetQARecorder(nullptr);
    gOwnedRecorder.reset();
}
