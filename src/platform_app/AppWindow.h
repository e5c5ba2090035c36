// One window of the application: the main window or a video output window. The desktop back
// end gives it a GLFW window, the headless back end an offscreen framebuffer of its size; the
// run loop and the application see only this interface. Every window shares the main window's
// GL objects (textures, buffers, programs).
#pragma once

#include "platform_app/ModifierKeys.h"
#include "platform/Signal.h"
#include "platform_app/WindowFormat.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vxapp
{
class AppWindow;

struct FileDropEvent
{
    AppWindow* window = nullptr;
    std::vector<std::filesystem::path> files; // in drop order
    int x = 0, y = 0; // pointer position in the window
};

// The modifiers of key and mouse events are the ones held on the window after the event
// (ModifierKeys), never the window system's own stamp.
struct KeyEvent
{
    AppWindow* window = nullptr;
    int code = 0;           // KeyCode
    unsigned modifiers = 0; // KeyModifier bits
    bool repeat = false;
};

enum MouseEventKind : int
{
    MouseEvent_Down,
    MouseEvent_Up,
    MouseEvent_Move,
    MouseEvent_Wheel,
};

struct MouseEvent
{
    AppWindow* window = nullptr;
    MouseEventKind kind = MouseEvent_Move;
    float x = 0, y = 0;
    int button = 0; // 0 left, 1 right, 2 middle
    float wheelX = 0, wheelY = 0;
    unsigned modifiers = 0;
};

// Rectangle of a display (monitor) in desktop coordinates.
struct DisplayInfo
{
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    float refreshRate = 60.0f;
};

// Pixels of a window's last shown frame, rows top first, 4 bytes per pixel.
struct WindowImage
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// GL reads rows bottom up, images run top down; and a display shows no transparency, so the
// alpha the draws left in the framebuffer is not part of the shown frame.
void FlipRowsAndMakeOpaque(WindowImage& image);

class AppWindow
{
public:
    explicit AppWindow(int id) : m_id(id) {}
    virtual ~AppWindow() = default;
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // The id is the index the run loop passes to the application's draw; ids are not reused.
    int GetId() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetPosX() const = 0;
    virtual int GetPosY() const = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void SetPos(int x, int y) = 0;
    virtual std::string GetTitle() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual bool IsFullScreen() const = 0;
    virtual void SetFullScreen(bool on) = 0;
    virtual void SetAlwaysOnTop(bool on) = 0;
    // Shows a window created hidden (WindowFormat::hidden); an offscreen window has nothing to show.
    virtual void Show() {}
    virtual bool IsAlwaysOnTop() const = 0;

    // The window-policy moves (WindowPolicy calls these). The base keeps the state only, which
    // is all an offscreen window has; the desktop window also asks the window system.
    virtual void SetKeyboardLocked(bool on) { m_keyboardLocked = on; }
    bool IsKeyboardLocked() const { return m_keyboardLocked; }
    virtual void BringToFront() { m_minimised = false; }
    virtual void Maximise() { m_maximised = true; m_minimised = false; }
    virtual void Minimise() { m_minimised = true; }
    bool IsMinimised() const { return m_minimised; }
    bool IsMaximised() const { return m_maximised; }
    // Without a frame and title bar, where it stands (the main window's full-screen mode sizes
    // it over its display itself).
    virtual void SetBorderless(bool on) { m_borderless = on; }
    bool IsBorderless() const { return m_borderless; }
    // A window that refuses file drops passes none of them on (a Secondary's locked main
    // window takes neither keys nor files).
    void SetAcceptsFileDrops(bool on) { m_acceptsDrops = on; }
    bool AcceptsFileDrops() const { return m_acceptsDrops; }

    // The pointer, in window pixels from the top-left corner, also while it is outside the
    // window; false when the window system cannot tell. An offscreen window knows where the
    // last mouse event put it.
    virtual bool GetPointerPosition(float& x, float& y) const
    {
        x = m_pointerX;
        y = m_pointerY;
        return m_pointerKnown;
    }
    // Puts the pointer at a window point; the window hears the move as it hears a user's. The
    // desktop moves the pointer only while the window has the keyboard focus.
    virtual void SetPointerPosition(float x, float y);
    // Holds the pointer within the window, less `margin` pixels at the right and bottom edges:
    // a pointer outside is put back at the nearest point inside. True when it was moved.
    bool KeepPointerInside(float margin);

    // GL: make this window's context current with its default framebuffer bound; swap the
    // shown and the drawn buffers; swap interval for vertical sync.
    virtual void MakeContextCurrent() = 0;
    virtual void SwapBuffers() = 0;
    virtual void SetSwapInterval(int interval) = 0;
    virtual int GetSwapInterval() const = 0;
    // The GL framebuffer that stands for the window: 0 on the desktop, an offscreen framebuffer
    // when headless. Render code that binds its own framebuffers returns to this one.
    virtual unsigned GetDefaultFramebuffer() const = 0;
    // Red bits of the framebuffer the window shows (the colour-depth check at start-up).
    virtual int GetDefaultFramebufferRedBits() = 0;
    // The frame shown last (after the latest swap), opaque (alpha 255). False when it cannot
    // be read. The desktop keeps a copy of each frame as it swaps it only while asked to (the
    // window system's front buffer cannot be read back reliably); headless always has it.
    virtual bool ReadShownFrame(WindowImage& out) = 0;
    virtual void SetKeepShownFrame(bool on) { (void)on; }
    // How many swaps ago the back buffer's content was drawn (1: the frame shown now), or 0
    // when unknown: then a window that draws only what changed keeps its own copy.
    virtual int BackBufferAge() const { return 0; }
    // A part of the window in its pixels, from the top left.
    struct Part
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // A window that draws only what changed and does not know its back buffer's age keeps a
    // copy of its own and puts all of it into the window every frame; on a software rasteriser
    // that copy costs more than the frame's own drawing. Where the window system can put parts
    // of the back buffer on screen without a swap, this switches the window to that: its back
    // buffer is never swapped again and holds the frame drawn last (BackBufferAge() is 1), and
    // each swap shows the parts given by ShowOnlyParts for the frame, or the whole window when
    // none were given. False, and nothing changed, where the window cannot.
    virtual bool ShowChangedPartsOnly() { return false; }
    void ShowOnlyParts(std::vector<Part> parts)
    {
        m_partsToShow = std::move(parts);
        m_partsGiven = true;
    }
    // The frame drawn is the one shown: this frame's swap is left out, the window keeps
    // showing its picture and nothing new reaches the screen.
    void KeepShownFrame() { m_keepShownFrame = true; }
    // Whether the swap of this frame was left out; clears the request.
    bool TakeKeptShownFrame() { return std::exchange(m_keepShownFrame, false); }
    // The window system lost what the window showed (uncovered, restored): its next frame
    // draws everything. Cleared by the read.
    bool TakeContentLost() { return std::exchange(m_contentLost, false); }
    void MarkContentLost() { m_contentLost = true; }
    // "VX_REDRAW_ALL" set (not "0"): windows that keep what did not change draw every frame
    // whole instead, as a check that both show the same.
    static bool RedrawAllRequested();

    // Close handling: with interception on, a close request only emits the close-request
    // signal; otherwise the window closes (close signal, then the owner removes it).
    void SetInterceptClose(bool on) { m_interceptClose = on; }
    bool IsInterceptClose() const { return m_interceptClose; }
    void Close();
    bool IsClosed() const { return m_closed; }

    // Draw time of the last frame: from the start of the draw signal to the end of the
    // post-draw signal, whole microseconds.
    int GetDrawTimeUs() const { return m_drawTimeUs; }
    void SetDrawTimeUs(int us) { m_drawTimeUs = us; }

    Signal<void()>& GetSignalDraw() { return m_draw; }
    Signal<void()>& GetSignalPostDraw() { return m_postDraw; }
    Signal<void()>& GetSignalResize() { return m_resize; }
    Signal<void()>& GetSignalClose() { return m_close; }
    Signal<void()>& GetSignalCloseRequest() { return m_closeRequest; }
    Signal<void()>& GetSignalCaptionPress() { return m_captionPress; }
    Signal<void()>& GetSignalCaptionRelease() { return m_captionRelease; }
    Signal<void(bool)>& GetSignalFocus() { return m_focus; }
    Signal<void()>& GetSignalMove() { return m_move; }
    Signal<void(int)>& GetSignalVSync() { return m_vsync; }
    Signal<void(const FileDropEvent&)>& GetSignalFileDrop() { return m_fileDrop; }
    Signal<void(const KeyEvent&)>& GetSignalKeyDown() { return m_keyDown; }
    Signal<void(const KeyEvent&)>& GetSignalKeyUp() { return m_keyUp; }
    Signal<void(unsigned)>& GetSignalChar() { return m_char; }
    Signal<void(const MouseEvent&)>& GetSignalMouse() { return m_mouse; }

    // Entry points of window events. The back ends call them from the window system's
    // callbacks; tests call them to stand in for a user. A key comes with the modifier bits
    // the window system stamped on it; the event passed on carries the modifiers held.
    void DeliverCloseRequest();
    void DeliverResize();
    void DeliverMove() { m_move(); }
    void DeliverFocus(bool gained);
    void DeliverCaptionPress() { m_captionPress(); }
    void DeliverCaptionRelease() { m_captionRelease(); }
    void DeliverFileDrop(std::vector<std::filesystem::path> files, int x, int y);
    void DeliverKey(int code, unsigned modifiers, bool down, bool repeat);
    void DeliverChar(unsigned codepoint) { m_char(codepoint); }
    void DeliverMouse(MouseEvent event);
    void DeliverVSync(int state) { m_vsync(state); }

    // The owner (the application base) hears of a resize and a drop after the window's own
    // signal, and once of the close.
    struct OwnerHooks
    {
        std::function<void(AppWindow&)> resized;
        std::function<void(const FileDropEvent&)> filesDropped;
        std::function<void(AppWindow&)> closed;
    };
    void SetOwnerHooks(OwnerHooks hooks) { m_owner = std::move(hooks); }

protected:
    // The window system minimised or restored the window (the user's own click included).
    void NoteMinimised(bool minimised) { m_minimised = minimised; }
    // The parts given for this frame, which are then forgotten; false when none were given.
    bool TakePartsToShow(std::vector<Part>& parts)
    {
        parts = std::move(m_partsToShow);
        m_partsToShow.clear();
        return std::exchange(m_partsGiven, false);
    }

private:
    int m_id;
    std::string m_name;
    bool m_interceptClose = false;
    bool m_closed = false;
    int m_drawTimeUs = 0;
    bool m_keyboardLocked = false;
    bool m_minimised = false;
    bool m_maximised = false;
    bool m_borderless = false;
    bool m_acceptsDrops = true;
    bool m_keepShownFrame = false;
    bool m_contentLost = false;
    std::vector<Part> m_partsToShow;
    bool m_partsGiven = false;
    bool m_pointerKnown = false;
    float m_pointerX = 0, m_pointerY = 0;
    ModifierKeys m_modifiers;
    OwnerHooks m_owner;

    Signal<void()> m_draw, m_postDraw, m_resize, m_close, m_closeRequest, m_captionPress,
        m_captionRelease, m_move;
    Signal<void(bool)> m_focus;
    Signal<void(int)> m_vsync;
    Signal<void(const FileDropEvent&)> m_fileDrop;
    Signal<void(const KeyEvent&)> m_keyDown, m_keyUp;
    Signal<void(unsigned)> m_char;
    Signal<void(const MouseEvent&)> m_mouse;
};
}
