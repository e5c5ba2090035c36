#include "app/MainWindowImGui.h"
#include "ui/StatsOverlay.h"

#include "core/util/DragDropState.h"
#include "core/util/GlFbo.h"
#include "core/util/LogMessage.h"
#include "platform/AppFolders.h"
#include "platform_app/AppWindow.h"
#include "platform_app/KeyCodes.h"
#include "ui/UiFonts.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

MainWindowImGui::MainWindowImGui()
{
    mContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(mContext);
    ImGuiIO& io = ImGui::GetIO();
    mIniPath = (vxplatform::ConfigFolder() / "imgui.ini").string();
    io.IniFilename = mIniPath.c_str();
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    io.KeyMap[ImGuiKey_Tab] = KeyCode_Tab;
    io.KeyMap[ImGuiKey_Enter] = KeyCode_Return;
    io.KeyMap[ImGuiKey_Escape] = KeyCode_Escape;
    io.KeyMap[ImGuiKey_Backspace] = KeyCode_Backspace;
    io.KeyMap[ImGuiKey_Delete] = KeyCode_Delete;
    io.KeyMap[ImGuiKey_Space] = KeyCode_Space;
    io.KeyMap[ImGuiKey_UpArrow] = 273;
    io.KeyMap[ImGuiKey_DownArrow] = 274;
    io.KeyMap[ImGuiKey_RightArrow] = 275;
    io.KeyMap[ImGuiKey_LeftArrow] = 276;
    io.KeyMap[ImGuiKey_A] = KeyCode_A;
    io.KeyMap[ImGuiKey_C] = KeyCode_A + 2;
    io.KeyMap[ImGuiKey_V] = KeyCode_A + 21;
    io.KeyMap[ImGuiKey_X] = KeyCode_A + 23;
    io.KeyMap[ImGuiKey_Z] = KeyCode_Z;
    ImGui::StyleColorsDark();
    // Every frame drawn whole, as a check that drawing only what changed shows the same.
    mRedrawAll = vxapp::AppWindow::RedrawAllRequested();
}

MainWindowImGui::~MainWindowImGui()
{
    mConnections.clear();
    // The statistics overlay's context draws with this context's fonts and back end.
    SetStatsOverlayRenderer(nullptr);
    DestroyStatsOverlayContext();
    if (mContext) ImGui::DestroyContext(mContext);
}

void MainWindowImGui::RenderSharedAtlasDrawData(ImDrawData* data)
{
    if (!mBackend || !data) return;
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(mContext);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    ImGui::SetCurrentContext(current);
}

void MainWindowImGui::GroundColour(float rgba[4]) const
{
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(mContext);
    const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    ImGui::SetCurrentContext(current);
    rgba[0] = c.x, rgba[1] = c.y, rgba[2] = c.z, rgba[3] = 1.0f;
}

bool MainWindowImGui::Attach(vxapp::AppWindow& window)
{
    ImGui::SetCurrentContext(mContext);
    mWindow = &window;
    window.MakeContextCurrent();
    mShowsParts = window.ShowChangedPartsOnly();
    mBackend = ImGui_ImplOpenGL3_Init("#version 150");
    if (!mBackend) LogMessage("Application", LogLevel_Error, "Dear ImGui OpenGL back end failed to start");
    ImGuiContext* context = mContext;
    vxplatform::FrameMarkRecord* mark = &mMark;
    // Keys reach the interface at the next frames, one change per key a frame, as the buttons
    // do: a tap shorter than a frame (Enter or an arrow while frames are slow) is still seen.
    std::deque<KeyChange>* keys = &mKeyChanges;
    auto setKey = [keys](const vxapp::KeyEvent& e, bool down) { keys->push_back({e.code, down, e.modifiers}); };
    mConnections.emplace_back(window.GetSignalKeyDown().connect([setKey](const vxapp::KeyEvent& e) { setKey(e, true); }));
    mConnections.emplace_back(window.GetSignalKeyUp().connect([setKey](const vxapp::KeyEvent& e) { setKey(e, false); }));
    // Keys released in another window never come up here: Dear ImGui lets go of every key at
    // its next frame, without a release of its own.
    mConnections.emplace_back(window.GetSignalFocus().connect([context](bool gained) {
        ImGui::SetCurrentContext(context);
        if (!gained) ImGui::GetIO().AddFocusEvent(false);
    }));
    mConnections.emplace_back(window.GetSignalChar().connect([context, mark](unsigned c) {
        ImGui::SetCurrentContext(context);
        ++mark->characters;
        ImGui::GetIO().AddInputCharacter(c);
    }));
    std::deque<ButtonEvent>* buttons = &mButtonEvents;
    mConnections.emplace_back(window.GetSignalMouse().connect([context, mark, buttons](const vxapp::MouseEvent& e) {
        ImGui::SetCurrentContext(context);
        if (e.kind == vxapp::MouseEvent_Wheel) ++mark->wheels;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(e.x, e.y);
        // Buttons reach the interface at the next frames, one change per button a frame: a
        // click shorter than a frame (a quick tap while frames are slow) is still seen.
        if (e.button >= 0 && e.button < 5 && (e.kind == vxapp::MouseEvent_Down || e.kind == vxapp::MouseEvent_Up))
            buttons->push_back({e.button, e.kind == vxapp::MouseEvent_Down});
        if (e.kind == vxapp::MouseEvent_Wheel)
        {
            io.MouseWheel += e.wheelY;
            io.MouseWheelH += e.wheelX;
        }
    }));
    return mBackend;
}

bool MainWindowImGui::NewFrame(float deltaSeconds)
{
    if (!mBackend || !mWindow) return false;
    ImGui::SetCurrentContext(mContext);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(mWindow->GetWidth()), static_cast<float>(mWindow->GetHeight()));
    io.DeltaTime = deltaSeconds > 0.0f ? deltaSeconds : 1.0f / 60.0f;
    // The last frame asked for the pointer somewhere else (an arrow-key nudge with nothing
    // selected): the window moves it, and the move comes back as the window's pointer event.
    if (io.WantSetMousePos && ImGui::IsMousePosValid(&io.MousePos))
    {
        io.WantSetMousePos = false;
        mWindow->SetPointerPosition(io.MousePos.x, io.MousePos.y);
    }
    ApplyKeyChanges(io);
    // A click made as the window appears waits until the windows have come up: in the first
    // frame the docked windows stand over the whole dock space (their leaves hold no window
    // yet), so the next frame's press would land on whichever was drawn last, and a window
    // that comes up takes the focus, closing a menu opened in that frame.
    if (WindowsCameUp()) ApplyButtonEvents(io);
    // The last frame showed characters the default face was built without (a name in Chinese):
    // the atlas takes the full Chinese ranges now, once, rather than slowing every start.
    if (mWidenFonts && mBackend)
    {
        mWidenFonts = false;
        if (WidenUiFontsToFullChinese())
        {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            mDamage.Invalidate();
            LogMessage("Application", LogLevel_Info, "The interface's default face now holds the full Chinese ranges");
        }
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    mInFrame = true;
    if (mFrameMark)
    {
        // What this frame's interface made of the input: a driving tool compares it with the
        // double-click time rather than guessing from the wall clock.
        mMark.uiSeconds = ImGui::GetTime();
        mMark.doubleClickSeconds = io.MouseDoubleClickTime;
        mMark.mouseX = io.MousePos.x;
        mMark.mouseY = io.MousePos.y;
        if (io.MouseClicked[0])
        {
            if (mLastPressTime >= 0.0) mMark.lastPressGap = static_cast<float>(mMark.uiSeconds - mLastPressTime);
            mLastPressTime = mMark.uiSeconds;
        }
        if (io.MouseDoubleClicked[0]) ++mMark.doubleClicks;
    }
    return true;
}

bool MainWindowImGui::WindowsCameUp()
{
    if (mWindowsUp) return true;
    const ImGuiContext& g = *mContext;
    if (g.FrameCount == 0) return false;
    // A window that kept coming up (begun every other frame) must not hold the pointer back
    // for ever: the interface's first frames bring every window up.
    constexpr int kFramesToComeUp = 10;
    // Read before the frame begins: Active and Appearing still tell of the last frame.
    for (const ImGuiWindow* window : g.Windows)
    {
        if (window->IsFallbackWindow || (window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip |
                                                          ImGuiWindowFlags_Popup)))
            continue;
        if (window->Active && window->Appearing && g.FrameCount < kFramesToComeUp) return false;
    }
    mWindowsUp = true;
    return true;
}

void MainWindowImGui::ApplyButtonEvents(ImGuiIO& io)
{
    bool changed[5] = {};
    while (!mButtonEvents.empty())
    {
        const ButtonEvent e = mButtonEvents.front();
        // A change the button already has does nothing, but it was taken in like the others: the
        // window system lets go of the buttons held when the window loses the focus, and the
        // real release follows.
        if (io.MouseDown[e.button] == e.down)
        {
            mButtonEvents.pop_front();
            ++(e.down ? mMark.mouseDowns : mMark.mouseUps);
            continue;
        }
        // A button that already changed in this frame keeps the rest of the queue, in order,
        // for the next frame.
        if (changed[e.button]) break;
        changed[e.button] = true;
        mButtonEvents.pop_front();
        io.MouseDown[e.button] = e.down;
        ++(e.down ? mMark.mouseDowns : mMark.mouseUps);
    }
}

void MainWindowImGui::ApplyKeyChanges(ImGuiIO& io)
{
    std::vector<int> changed;
    while (!mKeyChanges.empty())
    {
        const KeyChange e = mKeyChanges.front();
        const bool known = e.code >= 0 && e.code < static_cast<int>(IM_ARRAYSIZE(io.KeysDown));
        // A state the key already has (the window's repeat of a held key) changes nothing. A
        // key that already changed in this frame keeps the rest of the queue, in order, for the
        // next frame.
        const bool change = known && io.KeysDown[e.code] != e.down;
        if (change && std::find(changed.begin(), changed.end(), e.code) != changed.end()) break;
        mKeyChanges.pop_front();
        ++(e.down ? mMark.keyDowns : mMark.keyUps);
        if (change)
        {
            changed.push_back(e.code);
            io.KeysDown[e.code] = e.down;
        }
        // The modifiers held after this key (the window keeps them from the keys themselves).
        io.KeyCtrl = (e.modifiers & KeyModifier_Control) != 0;
        io.KeyShift = (e.modifiers & KeyModifier_Shift) != 0;
        io.KeyAlt = (e.modifiers & KeyModifier_Alt) != 0;
    }
}

bool MainWindowImGui::WriteFrameMarkTo(const std::filesystem::path& file)
{
    mFrameMark = vxplatform::FrameMarkWriter::Create(file);
    return mFrameMark != nullptr;
}

void MainWindowImGui::Render()
{
    if (!mInFrame) return;
    ImGui::SetCurrentContext(mContext);
    // A drop stays readable for the whole frame after the button's release.
    EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
    ImGui::Render();
    if (UiFontsDrewMissingGlyph(*ImGui::GetDrawData())) mWidenFonts = true;
    DrawChanged(*ImGui::GetDrawData());
    mInFrame = false;
    if (mFrameMark)
    {
        ++mMark.frame;
        mMark.keysWaiting = static_cast<uint32_t>(mKeyChanges.size());
        mFrameMark->Write(mMark);
    }
}

bool MainWindowImGui::TextureChanged(ImTextureID texture)
{
    // A framebuffer's picture carries a generation that changes with every draw into it;
    // any other texture (an upload, a thumbnail) may change without telling and counts as
    // changed every frame.
    if (std::find(mStillTextures.begin(), mStillTextures.end(), texture) != mStillTextures.end()) return false;
    const GlFbo* fbo = GlFbo::FindByColourTexture(static_cast<unsigned>(reinterpret_cast<intptr_t>(texture)));
    if (!fbo) return true;
    auto seen = mSeenGenerations.find(texture);
    const bool changed = seen == mSeenGenerations.end() || seen->second != fbo->Generation();
    mShownGenerations[texture] = fbo->Generation();
    return changed;
}

long long MainWindowImGui::DrawRects(ImDrawData& data, const std::vector<UiRect>& rects, unsigned framebuffer,
                                     const float ground[4], std::vector<UiRect>* drawn)
{
    if (drawn) drawn->clear();
    const int width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(ground[0], ground[1], ground[2], ground[3]);
    // Each rectangle is cleared to the ground and everything over it drawn again, clipped to
    // it: the draw data's clip rectangles are narrowed for the pass and put back after.
    std::vector<ImVec4> clips;
    for (int l = 0; l < data.CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) clips.push_back(cmd.ClipRect);
    const float sx = data.FramebufferScale.x, sy = data.FramebufferScale.y;
    long long pixels = 0;
    for (const UiRect& r : rects)
    {
        const UiRect scaled{std::max(static_cast<int>(r.x0 * sx), 0), std::max(static_cast<int>(r.y0 * sy), 0),
                            std::min(static_cast<int>(std::ceil(r.x1 * sx)), width),
                            std::min(static_cast<int>(std::ceil(r.y1 * sy)), height)};
        if (scaled.Empty()) continue;
        if (drawn) drawn->push_back(scaled);
        glEnable(GL_SCISSOR_TEST);
        glScissor(scaled.x0, height - scaled.y1, scaled.x1 - scaled.x0, scaled.y1 - scaled.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        pixels += scaled.Area();
        std::size_t at = 0;
        for (int l = 0; l < data.CmdListsCount; ++l)
            for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer)
            {
                const ImVec4& c = clips[at++];
                cmd.ClipRect = ImVec4(std::max(c.x, static_cast<float>(r.x0) + data.DisplayPos.x),
                                      std::max(c.y, static_cast<float>(r.y0) + data.DisplayPos.y),
                                      std::min(c.z, static_cast<float>(r.x1) + data.DisplayPos.x),
                                      std::min(c.w, static_cast<float>(r.y1) + data.DisplayPos.y));
            }
        ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
    std::size_t at = 0;
    for (int l = 0; l < data.CmdListsCount; ++l)
        for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) cmd.ClipRect = clips[at++];
    return pixels;
}

void MainWindowImGui::DrawChanged(ImDrawData& data)
{
    const int width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    if (width <= 0 || height <= 0) return;
    const unsigned windowTarget = mWindow->GetDefaultFramebuffer();
    const int age = mWindow->BackBufferAge();
    // Without a known back buffer the picture is kept in a target of our own, drawn where it
    // changed and copied whole into the window's buffer. Drawn whole every frame, it still
    // goes through the same target: a software renderer may round a blend into the window's
    // own format a step apart from one into a texture.
    const bool kept = age == 0;
    if (kept && (!mKept || mKept->GetWidth() != width || mKept->GetHeight() != height))
    {
        mKept = GlFbo::Create(width, height, GlFbo::Format{});
        mDamage.Invalidate();
    }
    if (mWindow->TakeContentLost() || mRedrawAll || (kept && !mKept)) mDamage.Invalidate();
    mShownGenerations.clear();
    std::vector<UiRect> rects =
        mDamage.Update(data, ImGui::GetIO().Fonts->TexID, [this](ImTextureID texture) { return TextureChanged(texture); });
    mSeenGenerations.swap(mShownGenerations);
    if (rects.empty())
    {
        // Nothing differs from the picture shown: it stays, unswapped.
        mWindow->KeepShownFrame();
        mLastDrawnPixels = 0;
        mLastDrawnRects = 0;
        return;
    }
    // The buffer drawn into holds the frame of `age` swaps ago: what the frames since then
    // changed is drawn too.
    const UiRect display{0, 0, static_cast<int>(std::ceil(data.DisplaySize.x)), static_cast<int>(std::ceil(data.DisplaySize.y))};
    const std::vector<UiRect> changedNow = rects;
    if (!kept && !mRedrawAll && !mDamage.WasWhole())
    {
        if (age - 1 > static_cast<int>(mHistory.size())) rects.assign(1, display);
        else
        {
            for (int back = 0; back < age - 1; ++back)
            {
                const std::vector<UiRect>& earlier = mHistory[mHistory.size() - 1 - static_cast<std::size_t>(back)];
                rects.insert(rects.end(), earlier.begin(), earlier.end());
            }
            UiDamage::Merge(rects, display.x1, display.y1);
        }
    }
    mHistory.push_back(kept ? std::vector<UiRect>{display} : changedNow);
    if (mHistory.size() > 3) mHistory.erase(mHistory.begin());

    const unsigned target = kept && mKept ? mKept->GetId() : windowTarget;
    if (kept && mKept) mKept->MarkWritten();
    float ground[4];
    GroundColour(ground);
    std::vector<UiRect> drawn;
    mLastDrawnPixels = DrawRects(data, rects, target, ground, mShowsParts ? &drawn : nullptr);
    mLastDrawnRects = static_cast<int>(rects.size());

    if (mShowsParts)
    {
        std::vector<vxapp::AppWindow::Part> parts;
        parts.reserve(drawn.size());
        for (const UiRect& r : drawn) parts.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        mWindow->ShowOnlyParts(std::move(parts));
    }
    if (kept && mKept)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mKept->GetId());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, windowTarget);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, windowTarget);
}

void MainWindowImGui::SaveLayoutFile()
{
    if (!mContext) return;
    ImGui::SetCurrentContext(mContext);
    ImGuiIO& io = ImGui::GetIO();
    if (!io.IniFilename) return;
    ImGui::SaveIniSettingsToDisk(io.IniFilename);
    io.IniFilename = nullptr;
}

void MainWindowImGui::Shutdown()
{
    if (!mBackend) return;
    ImGui::SetCurrentContext(mContext);
    if (mInFrame)
    {
        ImGui::EndFrame();
        mInFrame = false;
    }
    ImGui_ImplOpenGL3_Shutdown();
    mKept.reset();
    mBackend = false;
}
