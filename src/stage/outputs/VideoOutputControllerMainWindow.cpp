// What the output maps do to the main window: its full-screen mode, the keyboard lock of a
// Secondary (served by the per-frame step, with its bring-to-front and its notice), and the
// layout windows of the output areas (on outputs and on receiving stage objects), drawn among
// the main window's tool windows.
#include "stage/outputs/VideoOutputController.h"

#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/ViewZoom.h"
#include "catalogue/VLayerWindow.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/OutputWindow.h"
#include "platform_app/AppWindow.h"
#include "ui/TreeContextMenus.h"
#include "platform_app/WindowPolicy.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/outputs/ContentSource.h"
#include "ui/Tooltips.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>

#include <limits>

namespace
{
constexpr double kKeyboardDelayMs = 2000.0;
constexpr const char* kKeyboardNotice = "Keyboard disabled on Secondaries";
constexpr const char* kKeyboardNoticeText =
    "To ensure optimal performance, all Secondary servers in the Vorexa ecosystem have keyboard disabled.\n"
    "You can enable it in Control (CTRL) window, but this might affect the performance.\n"
    "During the show, it is recommended that all the edits are done on the Primary or Editor servers.";

bool& FullScreenState()
{
    static bool fullScreen = false;
    return fullScreen;
}

MachineEntry* LocalMachine()
{
    std::vector<MachineEntry*>& machines = MachineEntryList();
    return machines.empty() ? nullptr : machines.front();
}

bool LocalKeyboardDisabled()
{
    const MachineEntry* local = LocalMachine();
    return local && local->IsKeyboardDisabled();
}

// Every area of an output that can carry a layout: the output areas and the root block.
template <class Visit>
void ForEachOutputLayout(const std::vector<VideoOutput*>& outputs, Visit&& visit)
{
    for (VideoOutput* output : outputs)
    {
        for (OutputContentArea* area : output->Blocks)
            if (ContentAreaWindowEditor* layout = AreaLayoutOf(*area)) visit(*layout);
        if (output->RootBlock)
            if (ContentAreaWindowEditor* layout = AreaLayoutOf(*output->RootBlock)) visit(*layout);
    }
}

// Every layout of an area placed on a stage object (the canvas maps' targets), in stage order.
template <class Visit>
void ForEachStageObjectLayout(Visit&& visit)
{
    std::vector<ViewportActor*> objects;
    CollectAllActors(objects);
    for (ViewportActor* object : objects)
    {
        if (!object || !object->ContentSources) continue;
        for (OutputContentArea* area : object->ContentSources->Blocks)
            if (ContentAreaWindowEditor* layout = area ? AreaLayoutOf(*area) : nullptr) visit(*layout);
    }
}
}  // namespace

double OutputMapsStopwatch::ElapsedMs(double nowSeconds) const
{
    if (!started) return std::numeric_limits<double>::infinity();
    return (nowSeconds - startedAt) * 1000.0;
}

bool IsMainWindowFullScreen() { return FullScreenState(); }

void SetMainWindowFullScreen(bool fullScreen)
{
    if (LocalKeyboardDisabled()) return;
    VideoOutputController* controller = GetVideoOutputController();
    OutputWindowHost* host = controller ? controller->Environment.host : nullptr;
    vxapp::AppWindow* main = host ? host->MainWindow() : nullptr;
    if (!main) return;

    // The display under the main window's top-left corner; a later one that holds it wins.
    glm::ivec2 position(0, 0), size(1920, 1080);
    const int x = main->GetPosX(), y = main->GetPosY();
    for (const vxapp::DisplayInfo& d : host->Displays())
        if (d.x <= x && x < d.x + d.width && d.y <= y && y < d.y + d.height)
        {
            position = {d.x, d.y};
            size = {d.width, d.height};
        }

    if (GetWorkspaceManager().CurrentTwoScreens())
    {
        // A two-screen workspace always spans two displays, borderless; the move waits for the
        // next frame so that the window system has taken the new frame style first.
        FullScreenState() = true;
        main->SetBorderless(true);
        controller->PendingMainWindowPosition = position;
        controller->PendingMainWindowSize = {2 * size.x, size.y};
        if (fullScreen)
            LogMessage("Full screen", LogLevel_Warning, "Full screen disabled in 2-screen workspaces");
        return;
    }

    FullScreenState() = fullScreen;
    main->SetBorderless(fullScreen);
    main->SetPos(position.x, position.y);
    main->SetSize(size.x, size.y);
    if (!fullScreen) host->Policy().Maximise(*main);
    LogMessage("Full screen", LogLevel_Info, fullScreen ? "Entered full screen mode" : "Exited full screen mode");
}

void VideoOutputController::SetMainWindowDialogShown(bool shown)
{
    if (shown == MainWindowDialogShown) return;
    MainWindowDialogShown = shown;
    for (VideoOutput* output : Outputs)
        if (output->HasWindow() && output->TopMost.Value()) output->GetWindow()->SetAlwaysOnTop(!shown);
    OutputWindowHost* host = Environment.host;
    vxapp::AppWindow* main = host ? host->MainWindow() : nullptr;
    if (shown && main) host->Policy().BringToFront(*main);
}

void VideoOutputController::Notify(int level, const std::string& text)
{
    if (const auto& notify = GetVideoOutputControllerHooks().notify) notify(level, text);
}

void VideoOutputController::SetKeyboardLock(bool locked)
{
    // A locked main window takes no focus of its own and no dropped files.
    OutputWindowHost* host = Environment.host;
    vxapp::AppWindow* main = host ? host->MainWindow() : nullptr;
    if (!main) return;
    main->SetAcceptsFileDrops(!locked);
    host->Policy().SetKeyboardLock(*main, locked);
}

void VideoOutputController::ServeMainWindowRequests()
{
    // The objects list's menu may act again this frame.
    GetOutputMapsListMenu().changed = false;
    OutputWindowHost* host = Environment.host;
    vxapp::AppWindow* main = host ? host->MainWindow() : nullptr;
    if (PendingMainWindowPosition != glm::ivec2(0) || PendingMainWindowSize != glm::ivec2(0))
    {
        if (main)
        {
            main->SetPos(PendingMainWindowPosition.x, PendingMainWindowPosition.y);
            main->SetSize(PendingMainWindowSize.x, PendingMainWindowSize.y);
        }
        PendingMainWindowPosition = glm::ivec2(0);
        PendingMainWindowSize = glm::ivec2(0);
    }

    const double now = Now();
    MachineEntry* local = LocalMachine();
    if (KeyboardDisableRequest)
    {
        if (!local || local->IsKeyboardDisabled())
            KeyboardDisableRequest = false;
        else if (DisableStopwatch.ElapsedMs(now) > kKeyboardDelayMs)
        {
            SetKeyboardLock(true);
            local->SetKeyboardDisabled(true);
            FocusPending = true;
            FocusStopwatch.Start(now);
            Notify(LogLevel_Info, "Keyboard disabled");
            KeyboardNoticePending = true;
            KeyboardDisableRequest = false;
        }
    }
    if (KeyboardEnableRequest)
    {
        if (!local || !local->IsKeyboardDisabled())
            KeyboardEnableRequest = false;
        else if (EnableStopwatch.ElapsedMs(now) > kKeyboardDelayMs)
        {
            SetKeyboardLock(false);
            local->SetKeyboardDisabled(false);
            Notify(LogLevel_Info, "Keyboard enabled");
            KeyboardEnableRequest = false;
        }
    }
    if (FocusPending && FocusStopwatch.ElapsedMs(now) > kKeyboardDelayMs)
    {
        // The newest window (an output's, once one is open) comes forward, so that a show
        // window and not the locked editor is what the Secondary shows on top.
        if (host)
            if (vxapp::AppWindow* newest = host->NewestWindow()) ForceWindowToForeground(*host, *newest);
        FocusPending = false;
    }
}

void VideoOutputController::ApplyLayoutEdits()
{
    ForEachOutputLayout(Outputs, [](ContentAreaWindowEditor& layout) { layout.ApplyPendingEdits(); });
}

void VideoOutputController::ClearLayoutSelections()
{
    ForEachOutputLayout(Outputs, [](ContentAreaWindowEditor& layout) { layout.ClearSelection(); });
}

void VideoOutputController::DrawEditorsAndKeyboardNotice()
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    ForEachOutputLayout(Outputs, [](ContentAreaWindowEditor& layout) { layout.DrawWindow(); });
    // The layouts of the canvas maps' areas are opened from that window but live here with the
    // outputs' own: one place draws every area's layout window.
    ForEachStageObjectLayout([](ContentAreaWindowEditor& layout) { layout.DrawWindow(); });
    ImGui::PopStyleVar();

    const bool twoScreens = GetWorkspaceManager().CurrentTwoScreens();
    if (KeyboardNoticePending)
    {
        ImGui::OpenPopup(kKeyboardNotice);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const glm::ivec2 centre =
            GetMainWindowCenter(glm::ivec2(static_cast<int>(display.x), static_cast<int>(display.y)), twoScreens);
        const float pivot = twoScreens ? 0.25f : 0.5f;
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(centre.x), static_cast<float>(centre.y)), ImGuiCond_Always,
                                ImVec2(pivot, pivot));
        KeyboardNoticePending = false;
    }
    if (ImGui::BeginPopupModal(kKeyboardNotice, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
    {
        // The text is as wide as its longest line; measured once, it keeps the box steady.
        static float textWidth = 0.0f;
        if (textWidth <= 0.0f) textWidth = ImGui::CalcTextSize(kKeyboardNoticeText).x;
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + textWidth);
        ImGui::TextUnformatted(kKeyboardNoticeText);
        ImGui::PopTextWrapPos();
        if (DialogButtons(Dialog_Ok, textWidth, "%s", "") != DialogResult_None) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
}
