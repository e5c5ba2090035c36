// The Deltacast boards in headless runs of the built program: with VOREXA_DELTACAST=test the
// program says under "Devices" that it runs on the test boards, without it that the library is
// not there. The frame's genlock wait runs every frame: a Deltacast receiver on the test HDMI
// board chosen as the genlock paces the frames (its lines say so), while a genlock naming a
// device that is no board receiver keeps that choice and runs the frames free.
#include "e2e/ProgramRun.h"
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole log line holding `part` ("" when none).
std::string LineWith(const std::string& text, const std::string& part)
{
    const size_t at = text.find(part);
    if (at == std::string::npos) return {};
    const size_t begin = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

// An OSC receiver, switched off, chosen as the genlock.
const std::string kDevices =
    R"({"Nodes": [{"VXId": 9001, "VXType": 3, "Type": 10010, "_name": "OSCReceiver", "Pos": [40.0, 40.0],
        "Name": "OSC Receiver 0", "IsSender": false, "Notes": "", "Notes.show": false, "Thumbnail": false, "Running": false,
        "LogMessages": false, "WorkOn": ["localhost~127.0.0.1"], "ForwardData": false, "DMXIndex": -1,
        "Data": {"Address": "", "Local Port": 47811, "Latency": 0}}], "Comments": [], "DeltaGenlocker": 9001})";

TEST(DeltacastRun, TheTestBoardsAreNamedAndAGenlockOnAnotherDeviceRunsFree)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_DELTACAST=test");
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, kDevices);
    const std::string line = LineWith(out.log, "Deltacast: Deltacast test library (3 boards: SDI, HDMI, DisplayPort)");
    ASSERT_FALSE(line.empty()) << out.log.substr(0, 4000);
    EXPECT_TRUE(Has(line, "][Devices]")) << line;
    EXPECT_FALSE(Has(out.log, "Frames follow")) << "no board receiver to follow";
    ASSERT_FALSE(out.saved.empty()) << out.log.substr(0, 4000);
    EXPECT_TRUE(Has(out.saved, "\"DeltaGenlocker\": 9001")) << vxtest::MemberValueText(out.saved, "Devices");
}

// A Deltacast receiver (9002) on the HDMI board's input, running, chosen as the genlock.
const std::string kReceiverDevices =
    R"j({"Nodes": [{"VXId": 9002, "VXType": 3, "Type": 10022, "_name": "DeltacastReceiver", "Pos": [40.0, 40.0],
        "Name": "Board in", "IsSender": false, "Notes": "", "Notes.show": false, "Thumbnail": false, "Running": true,
        "LogMessages": true, "WorkOn": [], "ForwardData": false, "DMXIndex": -1,
        "Data": {"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202",
        "Label": "RX0=HDMI", "Index": 0}, "Latency": 2, "Encoding": 1, "EnableIDOverride": false,
        "OverrideRes": [960, 540], "FreeRun": true}}], "Comments": [], "DeltaGenlocker": 9002})j";

TEST(DeltacastRun, AReceiverOnATestBoardPacesTheFramesAsTheGenlock)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_DELTACAST=test");
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, kReceiverDevices);
    EXPECT_TRUE(Has(out.log, "Frames follow \"Board in\"")) << out.log.substr(0, 6000);
    EXPECT_FALSE(Has(out.log, "Failed to initialise device")) << out.log.substr(0, 6000);
    EXPECT_FALSE(Has(out.log, "No frame from \"Board in\"")) << out.log.substr(0, 6000);
    ASSERT_FALSE(out.saved.empty()) << out.log.substr(0, 4000);
    EXPECT_TRUE(Has(out.saved, "\"DeltaGenlocker\": 9002")) << vxtest::MemberValueText(out.saved, "Devices");
    EXPECT_TRUE(Has(out.saved, "\"Label\": \"RX0=HDMI\"")) << vxtest::MemberValueText(out.saved, "Devices");
    EXPECT_TRUE(Has(out.saved, "\"Latency\": 2")) << vxtest::MemberValueText(out.saved, "Devices");
}

TEST(DeltacastRun, WithoutTheTestBoardsTheLibraryIsNotThere)
{
    vxtest::ProgramRun run;
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, kDevices);
    EXPECT_TRUE(Has(out.log, "Deltacast: Deltacast library not available")) << out.log.substr(0, 4000);
    EXPECT_FALSE(Has(out.log, "Deltacast test library"));
}
}  // namespace
