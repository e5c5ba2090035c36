/*
 * Asks the main window for its red bits only when the depth in force is 10; any other depth passes
 * without that query.
 */
#include "platform_app/ColourDepthCheck.h"

#include "core/util/ColourDepth.h"
#include "core/util/LogMessage.h"
#include "platform_app/AppWindow.h"

namespace vxapp
{
bool CheckColourDepth(AppWindow& mainWindow)
{
    if (ColourDepthInForce() != 10)
        return true;
    if (mainWindow.GetDefaultFramebufferRedBits() == 10)
        return true;
    SetColourDepths(8, 8);
    LogMessage("10Bit", LogLevel_Warning, "10Bit not supported. Fallback to 8Bit.");
    return false;
}
}
