#include "platform/app/InputInjector.h"

namespace vxapp
{
namespace
{
InputInjector* gInjector = nullptr;
}

InputInjector* GetInputInjector() { return gInjector; }
void SetInputInjector(InputInjector* injector) { gInjector = injector; }

InputRecord MakeAbsoluteMouseMove(int x, int y, const DesktopRect& desktop)
{
    InputRecord record;
    record.type = InputRecord_Mouse;
    const float w = static_cast<float>(desktop.width - 1);
    const float h = static_cast<float>(desktop.height - 1);
    record.dx = w > 0.0f ? static_cast<int32_t>(static_cast<float>(x - desktop.left) * 65535.0f / w) : 0;
    record.dy = h > 0.0f ? static_cast<int32_t>(static_cast<float>(y - desktop.top) * 65535.0f / h) : 0;
    record.flags = InputMouse_Move | InputMouse_VirtualDesk | InputMouse_Absolute;
    return record;
}

void AbsoluteToDesktop(int32_t dx, int32_t dy, const DesktopRect& desktop, int& x, int& y)
{
    x = desktop.left + static_cast<int>(static_cast<double>(dx) * (desktop.width - 1) / 65535.0 + 0.5);
    y = desktop.top + static_cast<int>(static_cast<double>(dy) * (desktop.height - 1) / 65535.0 + 0.5);
}

std::unique_ptr<InputInjector> MakeInputInjector(AppBase&) { return nullptr; }
}
