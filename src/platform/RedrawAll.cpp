#include "platform/RedrawAll.h"

#include <cstdlib>

namespace vxplatform
{
bool RedrawAllRequested()
{
    static const bool requested = [] {
        const char* value = std::getenv("VX_REDRAW_ALL");
        return value && *value && *value != '0';
    }();
    return requested;
}
}
