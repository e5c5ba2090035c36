#include "render/unreal/UnrealLaunchPanel.h"

#include "render/unreal/UnrealEngineBridge.h"

void DrawUnrealLaunchSection(UnrealEngineBridge& bridge)
{
    (void)bridge;
}
