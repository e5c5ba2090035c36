// What the render resources plug in for Notch: the host in its place of the creation order and
// the reset step that clears its instances.
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "render/NotchHost.h"
#include "app/render/RenderRegistration.h"

#include <gtest/gtest.h>

TEST(NotchRegistration, HostIsMadeEmptyInItsRowAndClearedByItsResetStep)
{
    {
        Registrar registrar;
        registrar.Register(Subsystem_Render, RegisterRender, UnregisterRender);
        EXPECT_EQ(GetNotchHost(), nullptr);
        ASSERT_TRUE(registrar.Run(ControllerRow::NotchHost));
        NotchHost* host = GetNotchHost();
        ASSERT_NE(host, nullptr);
        EXPECT_FALSE(host->IsInitialised());
        EXPECT_TRUE(host->Libraries().empty());
        bool reset = false;
        for (const Registrar::ResetEntry& e : registrar.Resets())
            if (e.step == 22 && e.owner == Subsystem_Render)
            {
                e.work();
                reset = true;
            }
        EXPECT_TRUE(reset);
    }
    EXPECT_EQ(GetNotchHost(), nullptr);
}
