// The project reset's step of the Okul v2 calibration, through the reset step its registration
// plugs in: the window's run log is emptied.
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "core/wiring/Registrar.h"

#include <gtest/gtest.h>

TEST(OkulV2Reset, TheProjectResetEmptiesTheRunLog)
{
    CreateOkulControllerV2();
    OKULControllerV2* v2 = GetOkulControllerV2();
    ASSERT_NE(v2, nullptr);
    Registrar r;
    RegisterOkulV2(r);
    v2->Log(0, "Configuring ...");
    v2->Log(2, "Alignment failed: %s", "too few points");
    ASSERT_NE(v2->LogText().find("too few points"), std::string::npos);
    int ran = 0;
    for (const Registrar::ResetEntry& entry : r.Resets())
        if (entry.step == 19)
        {
            entry.work();
            ++ran;
        }
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(v2->LogText().empty());
    UnregisterOkulV2();
    DestroyOkulControllerV2();
}
