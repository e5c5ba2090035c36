// The Play audio node in a headless run of the built program: a show whose layer plays a WAV
// asset on an audio output chosen on the null output; the asset's sound is decoded and the
// node starts playing it on that device.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

// A 16-bit stereo PCM WAV file of a 440 Hz tone at half scale.
void WriteToneWav(const fs::path& path, double seconds, int rate)
{
    // 2.0 s at 48000 Hz gives 96000 frames and, with two channels of two bytes each, 384000 data
    // bytes.
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> file;
    // WAV numbers are little-endian; pushing the low byte first gives that order whatever the
    // host's own.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        file.push_back(uint8_t(v));
        file.push_back(uint8_t(v >> 8));
    };
    // Copies exactly four characters, leaving out the string's terminating zero.
    auto tag = [&](const char* t) { file.insert(file.end(), t, t + 4); };
    tag("RIFF");
    // RIFF counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data
    // header, then the samples; 384036 for the two-second tone.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    // The fmt body is 16 bytes: format 1 for PCM, two channels, the rate, bytes per second (192000
    // at 48000 Hz), 4 bytes a frame and 16 bits a sample.
    u32(16);
    u16(1);
    u16(2);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (uint32_t f = 0; f < frames; ++f)
    {
        // The peak of 16383 is half the 16-bit maximum of 32767, rounded down. Both channels get
        // the same sample.
        const auto s = int16_t(std::lround(16383.0 * std::sin(2.0 * M_PI * 440.0 * f / rate)));
        u16(uint16_t(s));
        u16(uint16_t(s));
    }
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

std::string PlayAudioShow(const fs::path& wav)
{
    const std::string output = R"({"VXId": 9201, "VXType": 3, "Type": 10004, "Name": "Audio Output 0", "Pos": [48.0, 96.0],
             "IsSender": true, "Running": true, "WorkOn": ["Null output"],
             "Data": {"Sender": "", "Vol": 1.0, "LTC": false, "Sine": false, "Frequency": 440.0}})";
    const std::string life = R"(, "InLife": )";
    const std::string outLife = R"(, "OutLife": )";
    // The Audio pin names its asset by 6100 and the Output device pin its output by 9201; both
    // must match the VXIds of the entries put into the project below.
    const std::string play =
        Node(2, 30, "Play audio", 240.0f,
             life + Pin(2, "PlayauInLifeAaaa", 9, "", false) + outLife + Pin(2, "PlayauOutLifeAaa", 9, "", true),
             Pin(2, "PlayauAudioAaaaa", 19, "Audio", false, R"({"Parent": 6100})") + "," +
                 Pin(2, "PlayauDeviceAaaa", 18, "Output device", false, R"({"Parent": 9201})") + "," +
                 Pin(2, "PlayauPlayAaaaaa", 3, "Play", false, R"({"Value": true, "Default": true})") + "," +
                 Pin(2, "PlayauVolumeAaaa", 1, "Volume", false, R"({"Value": 0.5, "Default": 0.5})") + "," +
                 Pin(2, "PlayauLoopAaaaaa", 3, "Loop", false, R"({"Value": true, "Default": true})") + "," +
                 Pin(2, "PlayauPanAaaaaaa", 1, "Pan", false, R"({"Value": 0.5, "Default": 0.5})") + "," +
                 Pin(2, "PlayauModeAaaaaa", 2, "Play mode", false, R"({"Value": 0})"),
             Pin(2, "PlayauLengthAaaa", 1, "Length [s]", true) + "," + Pin(2, "PlayauPositionAa", 1, "Position [s]", true));
    const std::string nodes = vxtest::TickNode() + "," + play + "," + vxtest::CheckerboardNode(3, 64, 36, 2, 1) + "," +
                              vxtest::RenderTextureNode(4, "Render", "7001");
    // Life runs from the tick through the audio node on to the render node; the checkerboard is
    // joined by its texture alone.
    const std::string wires = Wire(10, "TickRunOutputAaa", "PlayauInLifeAaaa") + "," +
                              Wire(11, "PlayauOutLifeAaa", "RenderInLifeAaaa") + "," +
                              Wire(12, "CheckerOutputAaa", "RenderTextureAaa");
    std::string project = vxtest::CanvasOnOutputShow(64, 36, nodes, wires);
    // Goes in right behind the opening brace. The text ends in a comma, so it relies on the show
    // already having a member after it.
    project.insert(project.find('{') + 1,
                   R"("Devices": {"Nodes": [)" + output + R"(], "Comments": []}, "DAssets": [{"VXId": 6100, "VXType": 12, "Type": 8, "Name": "Tone", "Path": ")" +
                       wav.string() + R"("}], "RAssets": [], )");
    return project;
}
}  // namespace

TEST(PlayAudioRun, ALayersPlayAudioNodePlaysAWavAssetOnTheNullOutput)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Sound";
    fs::create_directories(project / "Assets");
    const fs::path wav = project / "Assets" / "tone.wav";
    WriteToneWav(wav, 2.0, 48000);
    vxtest::WriteFile(project / "Sound.vx", PlayAudioShow(wav));
    const fs::path shots = run.Folder().Path() / "shots";
    const bool ended = run.Run(
        {"-headless", "-frames", "200", "-project", (project / "Sound.vx").string(), "-screenshot", shots.string()}, 240s);
    // Both log folders are joined, so the checks below hold whichever of them a line went to.
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(project / "Logs");
    ASSERT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_NE(log.find("\"Audio Output 0\" enabled (local)"), std::string::npos) << log;
    // The expected length and channel count follow from the tone written above: 96000 stereo
    // frames at 48000 Hz.
    EXPECT_NE(log.find("Play audio: 2.000 s of sound, 2 channels, on \"Audio Output 0\""), std::string::npos) << log;
}
