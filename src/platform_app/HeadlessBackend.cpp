/*
 * Gives the program windows that exist only as GL framebuffers on one EGL context, which is made
 * with the first window. Each window draws into one framebuffer while another holds the shown
 * frame, and a swap exchanges the two. Windows join a shared list on construction and leave it on
 * destruction; that list also holds the desktop pointer. Injected input waits in a queue until
 * PollEvents, WaitUntil or a direct call to DeliverQueuedInput empties it, moves the pointer,
 * tracks modifiers and passes events to the oldest open window. The list and the queue have
 * separate mutexes, which are not held together.
 */
#include "platform_app/HeadlessBackend.h"

#include "core/util/GlFbo.h"
#include "core/util/LogMessage.h"
#include "platform_app/Clock.h"
#include "platform_app/KeyCodes.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

namespace vxapp
{
// Shared by the back end and its windows. The window pointers are not owned: each window adds
// itself in its constructor and removes itself in its destructor. The mutex guards the list and
// the pointer position alike.
struct HeadlessBackend::WindowList
{
    std::mutex mutex;
    std::vector<AppWindow*> open;  // in creation order
    // The headless desktop's one pointer, in desktop pixels: injected moves and a window that
    // puts the pointer somewhere (the cursor lock) both move it.
    int pointerX = 0, pointerY = 0;
};

namespace
{
class HeadlessWindow final : public AppWindow
{
public:
    HeadlessWindow(int id, const WindowFormat& format, EglHeadlessContext& context, int depthBits,
                   std::shared_ptr<HeadlessBackend::WindowList> list)
        : AppWindow(id), m_context(context), m_title(format.title), m_depthBits(depthBits), m_list(std::move(list))
    {
        {
            // The window joins before its framebuffers are made; if they turn out incomplete,
            // CreateAppWindow destroys the window and the destructor takes it off the list again.
            std::lock_guard<std::mutex> lock(m_list->mutex);
            m_list->open.push_back(this);
        }
        m_x = format.x == WindowPosUnset ? 0 : format.x;
        m_y = format.y == WindowPosUnset ? 0 : format.y;
        m_alwaysOnTop = format.alwaysOnTop;
        m_fullScreen = format.fullScreen;
        SetBorderless(format.borderless);
        if (m_fullScreen)
            Allocate(1920, 1080);
        else
            Allocate(format.width, format.height);
    }

    ~HeadlessWindow() override
    {
        {
            std::lock_guard<std::mutex> lock(m_list->mutex);
            m_list->open.erase(std::remove(m_list->open.begin(), m_list->open.end(), this), m_list->open.end());
        }
        // GL names can only be deleted with their context current. The context belongs to the back
        // end, so the back end must outlive its windows.
        if (m_context.MakeCurrent())
            Release();
    }

    bool IsComplete() const { return m_complete; }

    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    int GetPosX() const override { return m_x; }
    int GetPosY() const override { return m_y; }
    void SetSize(int width, int height) override
    {
        // Clamped before the comparison, so SetSize(0, 0) on a 1 x 1 window counts as no change
        // and neither reallocates nor signals a resize.
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (width == m_width && height == m_height)
            return;
        Allocate(width, height);
        DeliverResize();
    }
    void SetPos(int x, int y) override
    {
        if (x == m_x && y == m_y)
            return;
        m_x = x;
        m_y = y;
        DeliverMove();
    }
    std::string GetTitle() const override { return m_title; }
    void SetTitle(const std::string& title) override { m_title = title; }
    void SetPointerPosition(float x, float y) override
    {
        {
            std::lock_guard<std::mutex> lock(m_list->mutex);
            // The position comes in relative to the window and is stored in desktop pixels: x = 50
            // in a window at 100 puts the pointer at 150.
            m_list->pointerX = m_x + static_cast<int>(x);
            m_list->pointerY = m_y + static_cast<int>(y);
        }
        AppWindow::SetPointerPosition(x, y);
    }
    bool IsFullScreen() const override { return m_fullScreen; }
    void SetFullScreen(bool on) override
    {
        // Without this check a second call with true would overwrite the saved windowed size with
        // the full-screen one.
        if (on == m_fullScreen)
            return;
        m_fullScreen = on;
        if (on)
        {
            m_windowedW = m_width;
            m_windowedH = m_height;
            SetPos(0, 0);
            SetSize(1920, 1080);
        }
        else
        {
            SetSize(m_windowedW, m_windowedH);
        }
    }
    void SetAlwaysOnTop(bool on) override { m_alwaysOnTop = on; }
    bool IsAlwaysOnTop() const override { return m_alwaysOnTop; }

    void MakeContextCurrent() override
    {
        if (!m_context.MakeCurrent())
            return;
        // A surfaceless context has no window framebuffer of its own, so the window's draw
        // framebuffer is bound in its place.
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        glViewport(0, 0, m_width, m_height);
    }

    // The two framebuffers change places, as a desktop swap exchanges its buffers: the frame
    // just drawn is shown and nothing is copied. Like a desktop back buffer, the one to draw
    // into next holds an older frame; every window clears it before it draws.
    void SwapBuffers() override
    {
        if (!m_context.MakeCurrent())
            return;
        GLint previous = 0;
        // The binding is read so that a swap leaves a caller's own framebuffer bound. Only a
        // caller that had this window's draw framebuffer bound is moved on to the new one.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        std::swap(m_drawFbo, m_shownFbo);
        std::swap(m_drawColour, m_shownColour);
        ++m_swaps;
        const GLuint bound = static_cast<GLuint>(previous);
        // The names have already changed places, so m_shownFbo is now the framebuffer that was
        // being drawn into. Leaving it bound would send the next frame's drawing into the shown
        // image.
        glBindFramebuffer(GL_FRAMEBUFFER, bound == m_shownFbo ? m_drawFbo : bound);
    }

    void SetSwapInterval(int interval) override { m_swapInterval = interval; }
    int GetSwapInterval() const override { return m_swapInterval; }
    unsigned GetDefaultFramebuffer() const override { return m_drawFbo; }
    // After two swaps the buffer to draw into holds the frame before the one shown.
    int BackBufferAge() const override { return m_swaps >= 2 ? 2 : 0; }

    int GetDefaultFramebufferRedBits() override
    {
        if (!m_context.MakeCurrent())
            return 0;
        GLint red = 0;
        // Both framebuffers have the same colour format, so either would give the answer. The draw
        // framebuffer is bound afterwards, whatever was bound before the call.
        glBindFramebuffer(GL_FRAMEBUFFER, m_shownFbo);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        return red;
    }

    bool ReadShownFrame(WindowImage& out) override
    {
        if (!m_complete || !m_context.MakeCurrent())
            return false;
        out.width = m_width;
        out.height = m_height;
        out.rgba.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4u, 0);
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        // Only the read binding changes and it is put back afterwards, so a frame can be read in
        // the middle of drawing without moving the draw target.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_shownFbo);
        WaitForGlBeforeReadBack();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        // GL returns the bottom row first, so the rows are turned over for an image that starts at
        // the top.
        FlipRowsAndMakeOpaque(out);
        return glGetError() == GL_NO_ERROR;
    }

private:
    void Allocate(int width, int height)
    {
        m_width = std::max(width, 1);
        m_height = std::max(height, 1);
        // In the constructor this early return leaves m_complete false, which makes
        // CreateAppWindow give no window.
        if (!m_context.MakeCurrent())
            return;
        // Textures made with glTexStorage2D cannot change size, so a resize drops the old objects
        // and makes new ones. The swap count starts again too, because the new buffers hold no
        // earlier frames.
        Release();
        m_swaps = 0;
        // The headless display has 8 bits per channel whatever was asked for.
        glGenTextures(1, &m_drawColour);
        glBindTexture(GL_TEXTURE_2D, m_drawColour);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, m_width, m_height);
        glGenRenderbuffers(1, &m_drawDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_drawDepth);
        // Requests are met with one of two sizes: 24 or 32 bits asked give 24, anything below 24
        // gives 16.
        glRenderbufferStorage(GL_RENDERBUFFER, m_depthBits >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                              m_width, m_height);
        glGenFramebuffers(1, &m_drawFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_drawColour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_drawDepth);
        bool drawComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

        glGenTextures(1, &m_shownColour);
        glBindTexture(GL_TEXTURE_2D, m_shownColour);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, m_width, m_height);
        glGenFramebuffers(1, &m_shownFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_shownFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_shownColour, 0);
        // Both take turns as the one drawn into, so both have the depth buffer.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_drawDepth);
        bool shownComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // A new window shows black, as a fresh desktop window does.
        glClearColor(0, 0, 0, 1);
        // The shown framebuffer is still bound here, so it alone is cleared. The one to draw into
        // stays undefined, which agrees with BackBufferAge returning 0 until two swaps have been
        // made.
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        m_complete = drawComplete && shownComplete;
        if (!m_complete)
            LogMessage("OpenGL", LogLevel_Error, "Offscreen window framebuffer %d x %d is incomplete", m_width, m_height);
    }

    void Release()
    {
        if (m_drawFbo)
            glDeleteFramebuffers(1, &m_drawFbo);
        if (m_shownFbo)
            glDeleteFramebuffers(1, &m_shownFbo);
        if (m_drawColour)
            glDeleteTextures(1, &m_drawColour);
        if (m_shownColour)
            glDeleteTextures(1, &m_shownColour);
        if (m_drawDepth)
            glDeleteRenderbuffers(1, &m_drawDepth);
        // Zeroed names let Release run again without deleting a name that GL may have given to
        // another object since.
        m_drawFbo = m_shownFbo = m_drawColour = m_shownColour = m_drawDepth = 0;
    }

    EglHeadlessContext& m_context;
    std::string m_title;
    int m_depthBits;
    int m_width = 0, m_height = 0, m_x = 0, m_y = 0;
    // The size to return to when full screen ends. A window created full screen has no earlier
    // size and returns to these defaults.
    int m_windowedW = 1280, m_windowedH = 720;
    bool m_fullScreen = false, m_alwaysOnTop = false, m_complete = false;
    int m_swapInterval = 0;
    // Swaps since the last Allocate; BackBufferAge depends on it.
    int m_swaps = 0;
    GLuint m_drawFbo = 0, m_shownFbo = 0, m_drawColour = 0, m_shownColour = 0, m_drawDepth = 0;
    std::shared_ptr<HeadlessBackend::WindowList> m_list;
};

// Left and right keys share one modifier bit. A result of 0 means the key is not a modifier, and
// DeliverQueuedInput then leaves the held state alone.
unsigned ModifierBitOf(int keyCode)
{
    switch (keyCode)
    {
    case KeyCode_LeftShift:
    case KeyCode_RightShift: return KeyModifier_Shift;
    case KeyCode_LeftControl:
    case KeyCode_RightControl: return KeyModifier_Control;
    case KeyCode_LeftAlt:
    case KeyCode_RightAlt: return KeyModifier_Alt;
    case KeyCode_LeftSuper:
    case KeyCode_RightSuper: return KeyModifier_Super;
    default: return 0;
    }
}

// The character a key types, as a keyboard with a US layout gives it; 0 for keys that type none.
unsigned TypedCharacter(int keyCode, unsigned modifiers)
{
    // Shortcuts type nothing: with Control, Alt or Super held, only the key event reaches the
    // window.
    if (modifiers & (KeyModifier_Control | KeyModifier_Alt | KeyModifier_Super)) return 0;
    const bool shift = (modifiers & KeyModifier_Shift) != 0;
    // Letter key codes are the lower-case ASCII values, so taking 32 off gives the capital: 97 (a)
    // becomes 65 (A).
    if (keyCode >= KeyCode_A && keyCode <= KeyCode_Z) return static_cast<unsigned>(shift ? keyCode - 32 : keyCode);
    if (keyCode >= KeyCode_Keypad0 && keyCode <= KeyCode_Keypad9) return static_cast<unsigned>('0' + keyCode - KeyCode_Keypad0);
    if (keyCode >= 32 && keyCode < 127)
    {
        // The two strings are matched by position and must stay the same length: shift with 2
        // finds index 2 and types @. A key not listed, such as space, types itself even with
        // shift.
        static const char kPlain[] = "0123456789-=[];',./`\\";
        static const char kShifted[] = ")!@#$%^&*(_+{}:\"<>?~|";
        if (shift)
            for (size_t i = 0; kPlain[i]; ++i)
                if (kPlain[i] == keyCode) return static_cast<unsigned char>(kShifted[i]);
        return static_cast<unsigned>(keyCode);
    }
    return 0;
}
}

bool HeadlessBackend::Initialise(const RendererOptions& options)
{
    m_options = options;
    return true;
}

std::unique_ptr<AppWindow> HeadlessBackend::CreateAppWindow(const WindowFormat& format, int id)
{
    // The context is made on the first call and reused later. After a failure it is still invalid,
    // so the next call tries again.
    if (!m_context.IsValid() && !m_context.Create(m_options))
        return nullptr;
    if (!m_windows) m_windows = std::make_shared<WindowList>();
    auto window =
        std::make_unique<HeadlessWindow>(id, format, m_context, m_context.GetChosenPixelFormat().depthBits, m_windows);
    if (!window->IsComplete())
        return nullptr;
    return window;
}

void HeadlessBackend::WaitUntil(double time, Clock& clock, const std::function<bool()>& stop)
{
    // The only window events here are queued input, handed over before the wait; input queued
    // during the wait comes with the next frame's poll, so one sleep covers the whole wait.
    DeliverQueuedInput();
    // Asked after delivery, since a handler run by the input may have ended the wait; sleeping
    // first would hold that up until the full time had passed.
    if (!stop())
        clock.SleepUntil(time);
}

void HeadlessBackend::PollEvents() { DeliverQueuedInput(); }

void HeadlessBackend::QueueInput(const HeadlessInput& input)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    m_input.push_back(input);
}

void HeadlessBackend::GetPointer(int& x, int& y) const
{
    // Until the first window is created there is no list, and the pointer is reported at (0, 0).
    x = y = 0;
    if (!m_windows) return;
    std::lock_guard<std::mutex> lock(m_windows->mutex);
    x = m_windows->pointerX;
    y = m_windows->pointerY;
}

int HeadlessBackend::DeliverQueuedInput()
{
    // The queue is emptied in one exchange and handled without the lock, so handlers may call
    // QueueInput. What they add is left for the next delivery, which keeps this loop finite.
    std::deque<HeadlessInput> pending;
    {
        std::lock_guard<std::mutex> lock(m_inputMutex);
        pending.swap(m_input);
    }
    int delivered = 0;
    for (const HeadlessInput& input : pending)
    {
        AppWindow* window = nullptr;
        int px = 0, py = 0;
        if (m_windows)
        {
            std::lock_guard<std::mutex> lock(m_windows->mutex);
            // Looked up again for each input, because a handler may have closed the window that
            // took the one before. The front of the list is the window created first among those
            // still open.
            if (!m_windows->open.empty()) window = m_windows->open.front();
            if (input.kind == HeadlessInput::PointerTo)
            {
                m_windows->pointerX = input.x;
                m_windows->pointerY = input.y;
            }
            px = m_windows->pointerX;
            py = m_windows->pointerY;
        }
        // Read before this input changes the state: pressing shift is itself stamped without
        // shift, and the letter after it is stamped with it. The update is done even when no
        // window is open, so the held state stays in step with the input.
        unsigned held = 0;
        {
            std::lock_guard<std::mutex> lock(m_inputMutex);
            held = m_heldModifiers;
            if (input.kind == HeadlessInput::Key)
            {
                if (const unsigned bit = ModifierBitOf(input.keyCode))
                    m_heldModifiers = input.down ? (m_heldModifiers | bit) : (m_heldModifiers & ~bit);
            }
        }
        // Nothing to hand it to: the pointer still moved, as a desktop pointer moves over no
        // window of the program.
        if (!window) continue;
        MouseEvent event;
        // Made relative to the window: pointer 300 with the window at 100 gives 200. No hit test
        // is done, so values may be negative or beyond the window's size.
        event.x = static_cast<float>(px - window->GetPosX());
        event.y = static_cast<float>(py - window->GetPosY());
        switch (input.kind)
        {
        case HeadlessInput::PointerTo:
            event.kind = MouseEvent_Move;
            window->DeliverMouse(event);
            break;
        case HeadlessInput::Button:
            event.kind = input.down ? MouseEvent_Down : MouseEvent_Up;
            event.button = input.button;
            window->DeliverMouse(event);
            break;
        case HeadlessInput::Wheel:
            event.kind = MouseEvent_Wheel;
            event.wheelY = input.notches;
            window->DeliverMouse(event);
            break;
        case HeadlessInput::Key:
            // Stamped with the modifiers held before the key, as a window system stamps them.
            window->DeliverKey(input.keyCode, held, input.down, false);
            if (input.down)
                if (const unsigned c = TypedCharacter(input.keyCode, held)) window->DeliverChar(c);
            break;
        }
        ++delivered;
    }
    return delivered;
}

std::vector<DisplayInfo> HeadlessBackend::GetDisplays()
{
    // A layout given through SetDisplays replaces the built-in display completely.
    if (!m_displays.empty())
        return m_displays;
    DisplayInfo display;
    display.name = "Headless";
    display.width = 1920;
    display.height = 1080;
    display.refreshRate = 60.0f;
    return {display};
}
}
