/*
 * Carries window events from a back end to the window's own signals and then, where a hook is set,
 * to the owner. The Deliver methods first settle shared state (the closed flag, the held
 * modifiers, the last pointer position) and then emit, so handlers read current values. Pointer
 * moves made by the program take the same route as a user's.
 */
#include "platform_app/AppWindow.h"

#include "platform/RedrawAll.h"

#include <cstdlib>

#include <algorithm>

namespace vxapp
{
void FlipRowsAndMakeOpaque(WindowImage& image)
{
    // A negative width wraps here, but the test below returns before the value is used.
    const size_t row = static_cast<size_t>(image.width) * 4u;
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != row * static_cast<size_t>(image.height))
        return;
    // Swaps mirrored rows up to the middle: with height 5, rows 0 and 4, then 1 and 3, while row 2
    // stays.
    for (int y = 0; y < image.height / 2; ++y)
        std::swap_ranges(image.rgba.begin() + static_cast<long>(static_cast<size_t>(y) * row),
                         image.rgba.begin() + static_cast<long>(static_cast<size_t>(y + 1) * row),
                         image.rgba.begin() + static_cast<long>(static_cast<size_t>(image.height - 1 - y) * row));
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
}

void AppWindow::Close()
{
    if (m_closed)
        return;
    m_close();
    m_closed = true;
    // The owner may drop the window in this hook, so nothing here reads a member after it.
    if (m_owner.closed)
        m_owner.closed(*this);
}

void AppWindow::DeliverCloseRequest()
{
    if (m_closed)
        return;
    if (m_interceptClose)
        m_closeRequest();
    else
        Close();
}

void AppWindow::DeliverFileDrop(std::vector<std::filesystem::path> files, int x, int y)
{
    if (!m_acceptsDrops)
        return;
    FileDropEvent event;
    event.window = this;
    event.files = std::move(files);
    event.x = x;
    event.y = y;
    m_fileDrop(event);
    if (m_owner.filesDropped)
        m_owner.filesDropped(event);
}

void AppWindow::DeliverResize()
{
    m_resize();
    if (m_owner.resized)
        m_owner.resized(*this);
}

void AppWindow::DeliverKey(int code, unsigned modifiers, bool down, bool repeat)
{
    KeyEvent event;
    event.window = this;
    event.code = code;
    // Runs for presses and releases alike, before either signal, so the held set follows both.
    event.modifiers = m_modifiers.OnKey(code, modifiers, down);
    event.repeat = repeat;
    if (down)
        m_keyDown(event);
    else
        m_keyUp(event);
}

void AppWindow::DeliverFocus(bool gained)
{
    // Keys released while another window has the focus send no release here.
    if (!gained)
        m_modifiers.Clear();
    m_focus(gained);
}

void AppWindow::DeliverMouse(MouseEvent event)
{
    event.window = this;
    // The modifiers the keys hold, as on a key event (a cursor move has none of its own).
    event.modifiers = m_modifiers.Held();
    m_pointerKnown = true;
    m_pointerX = event.x;
    m_pointerY = event.y;
    m_mouse(event);
}

void AppWindow::SetPointerPosition(float x, float y)
{
    MouseEvent event;
    event.kind = MouseEvent_Move;
    event.x = x;
    event.y = y;
    DeliverMouse(event);
}

bool AppWindow::KeepPointerInside(float margin)
{
    // A minimised window has no place on the screen to hold the pointer in: the operator is
    // working in another program.
    if (IsMinimised() || GetWidth() <= 0 || GetHeight() <= 0) return false;
    float x = 0, y = 0;
    if (!GetPointerPosition(x, y)) return false;
    // With width 800 and margin 1, x = 805 is held at 799. A margin wider than the window gives 0,
    // which keeps the clamp's bounds in order.
    const float right = std::max(0.0f, static_cast<float>(GetWidth()) - margin);
    const float bottom = std::max(0.0f, static_cast<float>(GetHeight()) - margin);
    const float heldX = std::clamp(x, 0.0f, right), heldY = std::clamp(y, 0.0f, bottom);
    if (heldX == x && heldY == y) return false;
    SetPointerPosition(heldX, heldY);
    return true;
}

bool AppWindow::RedrawAllRequested() { return vxplatform::RedrawAllRequested(); }
}
