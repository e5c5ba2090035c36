#include "devices/bindings/BindingDeviceLinks.h"

BindingDeviceLinks& GetBindingDeviceLinks()
{
    static BindingDeviceLinks links;
    return links;
}
