#include "platform/app/AppWindow.h"

namespace vxapp
{
void AppWindow::Close()
{
    if (m_closed)
        return;
    m_close();
    m_closed = true;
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
    event.modifiers = modifiers;
    event.repeat = repeat;
    if (down)
        m_keyDown(event);
    else
        m_keyUp(event);
}

void AppWindow::DeliverMouse(MouseEvent event)
{
    event.window = this;
    m_mouse(event);
}
}
