// The Dear ImGui context of the main window: created with the application's style, fed with
// the window's size, time and input from the window's own signals (desktop and headless
// alike), and rendered by the OpenGL3 back end into the window's default framebuffer.
#pragma once

#include "app/UiDamage.h"
#include "platform/FrameMark.h"
#include "platform/Signal.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ImGuiContext;
struct ImGuiIO;
class GlFbo;
namespace vxapp { class AppWindow; }

class MainWindowImGui
{
public:
    MainWindowImGui();
    ~MainWindowImGui();
    MainWindowImGui(const MainWindowImGui&) = delete;
    MainWindowImGui& operator=(const MainWindowImGui&) = delete;

    ImGuiContext* Context() const { return mContext; }
    // The style's window ground, which the window is cleared with before each frame: the
    // dock space's host draws no background of its own over it.
    void GroundColour(float rgba[4]) const;
    // Connects the window's input signals and sets up the GL back end in its current context.
    bool Attach(vxapp::AppWindow& window);
    // Begins a frame of the window's size; false when not attached.
    bool NewFrame(float deltaSeconds);
    bool InFrame() const { return mInFrame; }
    // Ends the frame and draws it into the window's default framebuffer.
    void Render();
    // Releases the GL objects; the context must be current. Runs once.
    void Shutdown();
    // Draw data of another context on the same font atlas (the statistics overlay's), drawn
    // into the bound framebuffer through this context's GL back end.
    void RenderSharedAtlasDrawData(ImDrawData* data);
    // Writes the layout file ("imgui.ini") now, while the dock layer's settings handler is still
    // registered, and stops Dear ImGui from writing it again without them at the end.
    void SaveLayoutFile();
    // From now on each frame's end rewrites this file with the frame's number, clock and the
    // input taken in so far ("-FrameMark": for tools that drive the program).
    bool WriteFrameMarkTo(const std::filesystem::path& file);
    // Whether this frame's interface waits on the program (a project loading), for the mark.
    void SetBusy(bool busy) { mMark.busy = busy ? 1u : 0u; }
    // The application's frame number of this frame, for the mark.
    void SetApplicationFrame(uint64_t frame) { mMark.applicationFrame = frame; }
    // The machine's cluster role in this frame (-1 with the cluster off), for the mark.
    void SetClusterRole(int32_t role) { mMark.clusterRole = role; }
    // Clears the rectangles (display pixels) of the framebuffer to the ground colour and draws
    // the frame's draw data into them, clipped to each; the GL back end must be running.
    // Returns the pixels drawn; `drawn`, when given, receives the rectangles drawn in
    // framebuffer pixels.
    static long long DrawRects(ImDrawData& data, const std::vector<UiRect>& rects, unsigned framebuffer,
                               const float ground[4], std::vector<UiRect>* drawn = nullptr);
    // A texture whose pixels never change once uploaded (as the font atlas's do not).
    void AddStillTexture(ImTextureID texture) { mStillTextures.push_back(texture); }
    // Pixels the last frame drew again (0 when it kept the picture shown).
    long long LastDrawnPixels() const { return mLastDrawnPixels; }
    int LastDrawnRects() const { return mLastDrawnRects; }
    // Whether the window shows only the parts each frame drew (ShowChangedPartsOnly).
    bool ShowsParts() const { return mShowsParts; }
    // Whether every frame is drawn whole ("VX_REDRAW_ALL" set) instead of where it changed.
    bool RedrawsAll() const { return mRedrawAll; }
    void SetRedrawAll(bool on) { mRedrawAll = on; }

private:
    struct ButtonEvent
    {
        int button;
        bool down;
    };
    struct KeyChange
    {
        int code;
        bool down;
        unsigned modifiers;  // the modifiers held after this change, as the window stamped them
    };
    // The mouse button changes that arrived since the last frame, applied one per button.
    void ApplyButtonEvents(ImGuiIO& io);
    // The key changes that arrived since the last frame, applied one per key.
    void ApplyKeyChanges(ImGuiIO& io);
    // Whether the interface's windows have come up: a frame was drawn in which none came up.
    bool WindowsCameUp();
    // Draws the frame where it differs from the picture in the buffer drawn into; keeps the
    // shown picture (no swap) when it does not differ at all.
    void DrawChanged(ImDrawData& data);
    bool TextureChanged(ImTextureID texture);

    ImGuiContext* mContext = nullptr;
    vxapp::AppWindow* mWindow = nullptr;
    bool mBackend = false;
    bool mInFrame = false;
    std::string mIniPath;
    std::vector<ScopedConnection> mConnections;
    std::deque<ButtonEvent> mButtonEvents;
    std::deque<KeyChange> mKeyChanges;
    bool mWindowsUp = false;
    std::unique_ptr<vxplatform::FrameMarkWriter> mFrameMark;
    vxplatform::FrameMarkRecord mMark;
    double mLastPressTime = -1.0;
    UiDamage mDamage;
    // The picture, where the window's back buffer cannot be trusted to hold an older frame.
    std::shared_ptr<GlFbo> mKept;
    // The rectangles each of the last frames swapped in changed, oldest first.
    std::vector<std::vector<UiRect>> mHistory;
    // Framebuffer generations of the textures the interface showed last frame, and this one.
    std::unordered_map<ImTextureID, uint64_t> mSeenGenerations, mShownGenerations;
    std::vector<ImTextureID> mStillTextures;
    long long mLastDrawnPixels = 0;
    int mLastDrawnRects = 0;
    bool mRedrawAll = false;
    // The window shows only the parts each frame drew (its back buffer keeps the rest).
    bool mShowsParts = false;
    // A frame drew a character missing from the default face.
    bool mWidenFonts = false;
};
