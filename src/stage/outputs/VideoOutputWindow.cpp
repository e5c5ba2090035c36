// The window half of a video output: opening and releasing its window, the handlers the
// window calls, the per-frame upkeep and requests, and the drawing of the window.
#include "stage/outputs/VideoOutput.h"

#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/FrameBudget.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/ProjectPath.h"
#include "contentoverride/ContentOverride.h"
#include "platform_app/AppWindow.h"
#include "platform_app/WindowPolicy.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageQueries.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr double kFirstBringToFrontSeconds = 2.0;
constexpr double kVSyncCheckSeconds = 3.0;
// "-LogOutputPictures"; set once by the start-up's launch options.
bool gLogPictures = false;

double Now(const VideoOutputEnvironment* env)
{
    return env && env->host ? env->host->NowSeconds() : 0.0;
}

// The output window belongs to this machine when its owner is the local entry, or when no
// machine list exists yet (a lone machine).
bool IsLocalOwner(MachineEntry* owner)
{
    MachineEntry* local = GetLocalMachine();
    return !local || owner == local;
}

bool EditStepOpen()
{
    UndoController* undo = GetUndoController();
    return undo && undo->InTransaction();
}
}  // namespace

void SetOutputPictureLogging(bool on) { gLogPictures = on; }
bool OutputPictureLogging() { return gLogPictures; }

void VideoOutput::CreateWindow()
{
    if (mWindow || !Environment || !Environment->host) return;
    if (!IsLocalOwner(Owner.Value())) return;
    OutputWindowHost& host = *Environment->host;
    const glm::ivec2 pos = Position.Value();
    const glm::ivec2 size = Resolution.Value();
    vxapp::AppWindow* window =
        host.OpenWindow(OutputWindowFormat(VXId(), pos.x, pos.y, std::max(size.x, 1), std::max(size.y, 1), TopMost.Value()));
    if (!window)
    {
        LogMessage("Video output", LogLevel_Error, "Could not open the window of \"%s\"", Name.Text());
        return;
    }
    mWindow = window;
    mShown = {};
    RequestState = OutputWindowRequest_None;
    window->SetName("OutputWindow_" + std::to_string(VXId()));
    window->SetPos(pos.x, pos.y);
    window->SetSize(std::max(size.x, 1), std::max(size.y, 1));
    window->SetTitle("VideoOutput_" + std::to_string(VXId()));
    window->SetAlwaysOnTop(TopMost.Value());
    // The window takes the vertical-sync mode it was last told, checked against vSync at the
    // first draw.
    VSyncApplied = window->GetSwapInterval() > 0;

    mConnections.emplace_back(window->GetSignalFocus().connect([this](bool gained) { OnFocusEvent(gained); }));
    ConnectWindowSignals();

    FirstBringToFrontArmed = true;
    WindowCreatedAt = Now(Environment);
    VSyncCheckStartedAt = WindowCreatedAt - kVSyncCheckSeconds - 1.0;
    WindowNumber = window->GetId();
    // The count goes up here, once per window, so that the release that lowers it always
    // follows a raise.
    ++Environment->openOutputWindows;
    mWindowCounted = true;

    if (vxapp::AppWindow* main = host.MainWindow())
    {
        host.Policy().BringToFront(*main);
        const bool collapse = Environment->collapseGuiOnSecondaries && Environment->collapseGuiOnSecondaries();
        if (collapse)
        {
            const bool clusterOn = Environment->clusterEnabled && Environment->clusterEnabled();
            const bool secondary = clusterOn && IsLocalRole(MachineRole_Secondary);
            const bool sameDisplay = Environment->onMainWindowDisplay &&
                                     Environment->onMainWindowDisplay(pos.x, pos.y, size.x, size.y);
            if (secondary || sameDisplay) host.Policy().Minimise(*main);
        }
    }
}

void VideoOutput::ConnectWindowSignals()
{
    if (!mWindow) return;
    mConnections.emplace_back(mWindow->GetSignalClose().connect([this] { OnWindowClose(); }));
    mConnections.emplace_back(
        mWindow->GetSignalKeyDown().connect([this](const vxapp::KeyEvent& e) { EventHandler.OnKeyDown(e); }));
    mConnections.emplace_back(
        mWindow->GetSignalKeyUp().connect([this](const vxapp::KeyEvent& e) { EventHandler.OnKeyUp(e); }));
    mConnections.emplace_back(mWindow->GetSignalVSync().connect([this](int state) { EventHandler.OnVSyncChanged(state); }));
}

void VideoOutput::DisconnectWindowSignals()
{
    for (auto& connection : mConnections) connection.disconnect();
    mConnections.clear();
}

void VideoOutput::OnFocusEvent(bool gained)
{
    FocusState = gained ? 1 : -1;
    // A Ctrl released while another window had the focus sends no release here.
    if (!gained) EventHandler.CtrlHeld = false;
    LogMessage("Vorexa", LogLevel_Info, gained ? "Focus gained (\"%s\")" : "Focus lost (\"%s\")", Name.Text());
}

void VideoOutput::OnWindowClose()
{
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    // The window is closing by itself, whatever was asked of it before: it is only dropped.
    if (mWindow && RequestState != OutputWindowRequest_HandedOver) RequestState = OutputWindowRequest_ReleaseOnly;
    Bound.Set(false);
    FramesDrawn = 0;
    if (own) undo->EndTransaction(true);
}

void VideoOutput::CloseAndUnbind()
{
    CloseWindow(true);
    // Part of an edit only while one is being recorded: a node program's switching or Ctrl+Q
    // stays out of the operator's undo history and leaves the project unchanged, where the next
    // Ctrl+Z would have opened the output again.
    if (InTransaction()) Bound.Set(false);
    else Bound.SetSilently(false);
    FramesDrawn = 0;
}

void VideoOutput::CloseWindow(bool destroy)
{
    // A window already on its way out keeps its state: closing it twice would touch a window
    // that may be gone.
    if (!mWindow || RequestState != OutputWindowRequest_None) return;
    RequestState = destroy ? OutputWindowRequest_CloseAndDestroy : OutputWindowRequest_ReleaseOnly;
}

bool VideoOutput::ReleaseWindow()
{
    if (RequestState == OutputWindowRequest_None) return false;
    if (mWindow)
    {
        DisconnectWindowSignals();
        // A window that closes by itself, or that the controller closes, is not closed here.
        if (RequestState == OutputWindowRequest_CloseAndDestroy) mWindow->Close();
    }
    mWindow = nullptr;
    mShown = {};
    RequestState = OutputWindowRequest_None;
    if (mWindowCounted && Environment && Environment->openOutputWindows > 0) --Environment->openOutputWindows;
    mWindowCounted = false;
    return true;
}

void VideoOutput::HandOverWindow()
{
    if (!mWindow || RequestState != OutputWindowRequest_None) return;
    DisconnectWindowSignals();
    mWindow->SetTitle("closing window");
    RequestState = OutputWindowRequest_HandedOver;
    if (Environment) Environment->windowsToClose.push_back(mWindow);
}

void VideoOutput::ServeWindowRequests()
{
    if (RequestOverrideReset)
    {
        RequestOverrideReset = false;
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    }
    if (RequestCloseWindow)
    {
        RequestCloseWindow = false;
        CloseAndUnbind();
    }
    // Only a window that would open here waits while opening is held.
    const bool held = Environment && Environment->holdWindowOpening && IsLocalOwner(Owner.Value()) &&
                      Environment->holdWindowOpening();
    // A window already open and not closing meets an open request as it is: serving it again
    // would drop the held frame and every canvas's resources mid-show, and keeping it pending
    // would reopen the window after a later disable.
    if (RequestOpenWindow && mWindow && RequestState == OutputWindowRequest_None)
    {
        RequestOpenWindow = false;
        Bound.Set(true);
    }
    if (RequestOpenWindow && RequestState == OutputWindowRequest_None && !held)
    {
        RequestOpenWindow = false;
        CreateWindow();
        Bound.Set(true);
        RequestOverrideReset = true;
        FramesDrawn = 0;
        ReleaseAllCanvasResources();
    }
    if (RequestTopMostChanged)
    {
        RequestTopMostChanged = false;
        if (mWindow && RequestState == OutputWindowRequest_None)
        {
            mWindow->SetAlwaysOnTop(TopMost.Value());
            LogMessage("Output", LogLevel_Info, "Always on top (\"%s\") = %s", Name.Text(),
                       TopMost.Value() ? "True" : "False");
        }
    }
}

void VideoOutput::UpdateWindow()
{
    CommitLeftFieldEdit();
    // 1. The delay: only the Primary's own windows wait for the other machines.
    int32_t delay = 0;
    if (mWindow && IsLocalPrimary() && Environment && Environment->vorsyncSessionActive &&
        Environment->vorsyncSessionActive())
        delay = Environment->latencyOnPrimary;
    SetDelayFrames(delay);
    // 2.
    EnsureFramebuffers();
    // 3.-6. The shortcuts of the output window.
    if (EventHandler.PendingCtrlT)
    {
        EventHandler.PendingCtrlT = false;
        TopMost.Set(!TopMost.Value());
        RequestTopMostChanged = true;
    }
    if (EventHandler.PendingCtrlQ)
    {
        EventHandler.PendingCtrlQ = false;
        RequestCloseWindow = true;
    }
    if (EventHandler.PendingCtrlR)
    {
        EventHandler.PendingCtrlR = false;
        RequestBringToFront = true;
    }
    if (EventHandler.PendingCtrlS)
    {
        EventHandler.PendingCtrlS = false;
        const bool clusterOn = Environment && Environment->clusterEnabled && Environment->clusterEnabled();
        // A Secondary or Backup never saves; an Editor only into a project file it has.
        const bool editorWithFile = IsLocalRole(MachineRole_Editor) && !CurrentProjectPath().empty();
        if ((!clusterOn || IsLocalPrimary() || editorWithFile) && Environment && Environment->saveProject)
            Environment->saveProject();
    }
    // 7.
    if (EventHandler.VSyncEventPending)
    {
        EventHandler.VSyncEventPending = false;
        VSyncState = EventHandler.VSyncValue;
        // The run loop's vertical-sync mode has just set this window's swap interval: the next
        // draw reads it back at once (a bring-to-front meanwhile does not put that off), so that
        // what a save writes as vSync does not depend on whether the program happened to run
        // for three seconds first.
        VSyncReadBackDue = true;
    }
    const double now = Now(Environment);
    // 8.
    if (FirstBringToFrontArmed && now - WindowCreatedAt > kFirstBringToFrontSeconds)
    {
        FirstBringToFrontArmed = false;
        RequestBringToFront = true;
    }
    // 9.-10. A window on its way out is left alone.
    const bool live = mWindow && RequestState == OutputWindowRequest_None;
    if (RequestBringToFront)
    {
        RequestBringToFront = false;
        if (live && Environment->host)
        {
            ForceWindowToForeground(*Environment->host, *mWindow);
            VSyncCheckStartedAt = now;
        }
    }
    if (RequestResize)
    {
        RequestResize = false;
        if (live) mWindow->SetSize(std::max(Resolution.Value().x, 1), std::max(Resolution.Value().y, 1));
    }
    if (RequestMove)
    {
        RequestMove = false;
        if (live) mWindow->SetPos(Position.Value().x, Position.Value().y);
    }
}

void VideoOutput::DrawWindow()
{
    if (!mWindow) return;
    const double now = Now(Environment);
    if (VSync.Value() != VSyncApplied)
    {
        VSyncApplied = VSync.Value();
        mWindow->SetSwapInterval(VSyncApplied ? 1 : 0);
    }
    else if ((VSyncReadBackDue || now - VSyncCheckStartedAt > kVSyncCheckSeconds) && !EditStepOpen())
    {
        // The read-back is a step of its own that leaves no history entry: inside an edit
        // already open it would join that edit, and undoing the edit would undo the window's
        // mode too. It waits for the first draw after the edit closes.
        VSyncReadBackDue = false;
        VSyncCheckStartedAt = now;
        const bool readBack = mWindow->GetSwapInterval() > 0;
        if (readBack != VSyncApplied)
        {
            VSyncApplied = readBack;
            UndoController* undo = GetUndoController();
            if (undo) undo->BeginTransaction("");
            VSync.Set(readBack);
            if (undo) undo->EndTransactionForwardOnly();
            LogMessage("Video output", LogLevel_Info, "Vsync changed to %s (\"%s\")", readBack ? "True" : "False",
                       Name.Text());
        }
    }

    // The window already shows this framebuffer's picture, not drawn into since: it keeps it,
    // unswapped. A texture of unknown content, a new size or a lost window is drawn.
    const NodeTextureRef picture = GetDelayedTexture();
    const ShownPicture shown{mWindow,
                             picture ? picture->GetId() : 0u,
                             picture ? picture->ContentGeneration() : 0u,
                             picture ? picture->GetWidth() : 0,
                             picture ? picture->GetHeight() : 0,
                             mWindow->GetWidth(),
                             mWindow->GetHeight()};
    const bool lost = mWindow->TakeContentLost();
    if (!lost && !vxapp::AppWindow::RedrawAllRequested() && shown == mShown && (!picture || shown.generation != 0))
    {
        mWindow->KeepShownFrame();
        ++FramesDrawn;
        NotePresentedFrame();
        if (gLogPictures) LogShownPicture(picture, false);
        return;
    }
    mShown = shown;

    glBindFramebuffer(GL_FRAMEBUFFER, mWindow->GetDefaultFramebuffer());
    glViewport(0, 0, mWindow->GetWidth(), mWindow->GetHeight());
    // An opaque picture that covers the window writes every pixel: the black ground under it
    // would be a pass over the whole window for nothing.
    const bool opaque = picture && picture->KnownOpaque();
    const bool covers = picture && picture->GetWidth() >= mWindow->GetWidth() && picture->GetHeight() >= mWindow->GetHeight();
    if (!(opaque && covers))
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(mWindow->GetWidth(), mWindow->GetHeight(), "Output window \"%s\"", Name.Text());
    if (picture)
    {
        if (GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply))
        {
            glmat::ScopedMatrices matrices;
            SetTargetViewport(mWindow->GetWidth(), mWindow->GetHeight());
            GLboolean blendWas = glIsEnabled(GL_BLEND);
            // The output's picture already lies on its black ground (a composite is opaque, an
            // override picture premultiplied): it is laid as it is. Blended by its alpha once
            // more, a faded or see-through picture would show darker here than in every other
            // reader of the same picture.
            glDisable(GL_BLEND);
            program->Uniform("tex0", 0);
            program->Uniform("uMultipliers", glm::vec4(1.0f));
            program->Uniform("uFlipX", false);
            program->Uniform("uFlipY", false);
            BindTexture2D(picture->GetId(), 0);
            // Shown at its own size, each pixel reads its own texel's centre.
            std::optional<ScopedNearestSampler> nearest;
            if (picture->GetWidth() == mWindow->GetWidth() && picture->GetHeight() == mWindow->GetHeight())
                nearest.emplace(0);
            // The window's own context on the desktop: the main context's vertex array is no
            // use here.
            DrawTexturedRectInOwnVertexArray(*program, GlRect{0.0f, 0.0f, static_cast<float>(picture->GetWidth()),
                                                              static_cast<float>(picture->GetHeight())});
            if (blendWas) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
        }
    }
    ++FramesDrawn;
    NotePresentedFrame();
    if (gLogPictures) LogShownPicture(picture, true);
}

void VideoOutput::LogShownPicture(const NodeTextureRef& picture, bool drawn)
{
    const long long now = static_cast<long long>(ApplicationFrameNumber());
    if (!picture)
    {
        LogMessage("Output picture", LogLevel_Info, "\"%s\" at frame %lld shows no picture", Name.Text(), now);
        return;
    }
    const int width = mWindow->GetWidth(), height = mWindow->GetHeight();
    if (drawn)
    {
        // The middle row as the window holds it after the draw, before the swap.
        std::vector<unsigned char> row(static_cast<size_t>(std::max(width, 1)) * 4, 0);
        GLint readWas = 0, packWas = 4;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readWas);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packWas);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mWindow->GetDefaultFramebuffer());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (width > 0 && height > 0) glReadPixels(0, height / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packWas);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readWas));
        mShownSamples.clear();
        for (int i = 0; i < kLoggedPictureSamples; ++i)
        {
            const int x = std::clamp((2 * i + 1) * width / (2 * kLoggedPictureSamples), 0, std::max(width - 1, 0));
            const unsigned char* p = &row[static_cast<size_t>(x) * 4];
            char text[8];
            std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
            if (i > 0) mShownSamples += ' ';
            mShownSamples += text;
        }
    }
    const PictureFrame rendered = DelayedPictureFrame();
    LogMessage("Output picture", LogLevel_Info, "\"%s\" at frame %lld shows the picture of %sframe %lld: %s", Name.Text(),
               now, rendered.fromSession ? "Vorsync " : "", static_cast<long long>(rendered.frame), mShownSamples.c_str());
}
