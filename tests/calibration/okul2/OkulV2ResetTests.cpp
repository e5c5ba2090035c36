// The project reset's step of the Okul v2 calibration, through the reset step its registration
// plugs in: the window's run log is emptied and the run's settings start afresh.
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"

#include <rapidjson/document.h>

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

// The run's settings are the project's: a new project, or one opened after another, starts
// from the defaults, so that a project without an "OKULV2" section is read as a fresh one and
// saved that way, and a setting of the project before never turns up in it.
TEST(OkulV2Reset, TheProjectResetPutsTheRunSettingsBackToTheirDefaults)
{
    CreateOkulControllerV2();
    OKULControllerV2* v2 = GetOkulControllerV2();
    ASSERT_NE(v2, nullptr);
    Registrar r;
    RegisterOkulV2(r);
    const std::string stored = R"({"StoreCapturedImages": false,"CaptureNew": true,"UsePatternPreview": true,)"
                               R"("UseExportPointCloud": false,"PreviewIndex": 3})";
    rapidjson::Document section;
    section.Parse(stored.c_str());
    v2->ReadJson(section);
    ASSERT_FALSE(v2->StoreCapturedImages);
    ASSERT_EQ(v2->PreviewIndex, 3);
    for (const Registrar::ResetEntry& entry : r.Resets()) entry.work();
    EXPECT_TRUE(v2->StoreCapturedImages);
    EXPECT_FALSE(v2->CaptureNew);
    EXPECT_FALSE(v2->UsePatternPreview);
    EXPECT_TRUE(v2->UseExportPointCloud.current);
    EXPECT_EQ(v2->PreviewIndex, 0);
    EXPECT_FALSE(v2->RecalibrateRequest);
    std::string written;
    {
        JsonWriter writer(written, JsonWriter::CompactStyle());
        v2->WriteJson(writer);
    }
    EXPECT_EQ(written, R"({"StoreCapturedImages":true,"CaptureNew":false,"UsePatternPreview":false,)"
                       R"("UseExportPointCloud":true,"PreviewIndex":0})");
    UnregisterOkulV2();
    DestroyOkulControllerV2();
}
