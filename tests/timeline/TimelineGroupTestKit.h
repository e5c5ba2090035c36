// What the timeline-group tests share: scripted timecode receivers (a device that answers with
// the readings a test gives it frame by frame, and an Art-Net input whose packets a test
// places at application frames), a role provider the tests set, and a fixture with a fresh
// master list, undo controller, log capture, console log and project rate.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "core/util/VXConsole.h"
#include "logic/SessionEventNodes.h"
#include "support/TestFolders.h"
#include "timeline/TimecodeSource.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace grouptest
{
// A timecode receiver device fed by the test: each frame takes the next scripted reading, or
// answers "no timecode" for an empty one.
class ScriptedTimecodeDevice : public VXObject, public TimecodeDeviceSource
{
public:
    explicit ScriptedTimecodeDevice(uint32_t id) : VXObject(id, VXType_Device) {}
    void WriteJson(JsonWriter&) override {}

    bool GetTimecode(TimecodeReading& out) override
    {
        ++polls;
        if (!next) return false;
        out = *next;
        return true;
    }
    std::string TimecodeSourceName() const override { return "LTC receiver"; }

    // The reading of the coming frames (h:m:s:f at a rate, with the sign flag).
    void Give(int h, int m, int s, int f, int num = 25, int den = 1, bool negative = false)
    {
        next = TimecodeReading{h, m, s, f, num, den, negative};
    }
    void Silence() { next.reset(); }

    std::optional<TimecodeReading> next;
    int polls = 0;
};

// An Art-Net timecode input: its last packet and the application frame it came at.
class ScriptedArtNetInput : public VXObject, public ArtNetTimecodeSource
{
public:
    explicit ScriptedArtNetInput(uint32_t id) : VXObject(id, VXType_DMXTimecodeContainer) {}
    void WriteJson(JsonWriter&) override {}

    bool HasReceived() const override { return received; }
    int64_t LastPacketFrame() const override { return packetFrame; }
    int64_t OldInformationThreshold() const override { return threshold; }
    // Packets arrive on a thread of their own: `typeOfTheNextPacket` stands for one that comes
    // in just after this reading was taken.
    TimecodeReading LastTimecode() const override
    {
        TimecodeReading reading = packet;
        ArtNetTimecodeRate(type, reading.rateNumerator, reading.rateDenominator);
        if (typeOfTheNextPacket) type = *std::exchange(typeOfTheNextPacket, std::nullopt);
        return reading;
    }
    int32_t TimecodeType() const override { return type; }
    std::string TimecodeSourceName() const override { return "Art-Net TC 1"; }

    void Packet(int64_t frame, int h, int m, int s, int f)
    {
        received = true;
        packetFrame = frame;
        packet = TimecodeReading{h, m, s, f, 0, 1, false};
    }

    bool received = false;
    int64_t packetFrame = 0;
    int64_t threshold = 10;
    TimecodeReading packet;
    mutable int32_t type = ArtNetTimecode_Ebu;
    mutable std::optional<int32_t> typeOfTheNextPacket;
};

struct TestRoleProvider : SyncRoleProvider
{
    int32_t SessionCounter() const override { return counter; }
    bool InSession() const override { return session; }
    int32_t Role() const override { return role; }
    int32_t counter = 0;
    bool session = false;
    int32_t role = 0;
};

class GroupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        SetProjectTimecodeRate(25.0f);
        GetAppHooks().applicationFrameNumber = [this] { return frame; };
        console.SetPath(folder / "Console.log");
        ASSERT_TRUE(console.Start());
    }
    void TearDown() override
    {
        if (console.IsRunning()) console.Stop();
        SetSyncRoleProvider(nullptr);
        GetAppHooks().applicationFrameNumber = nullptr;
        ReleaseAllObjects();
        SetUndoController(nullptr);
        SetProjectTimecodeRate(60.0f);
    }

    VXTimelineGroup* MakeGroup(const char* name = "Group 1")
    {
        auto* group = CreateObject<VXTimelineGroup>(AllocateObjectId());
        group->Name.SetText(name);
        return group;
    }
    ScriptedTimecodeDevice* MakeDevice() { return CreateObject<ScriptedTimecodeDevice>(AllocateObjectId()); }
    ScriptedArtNetInput* MakeArtNet() { return CreateObject<ScriptedArtNetInput>(AllocateObjectId()); }

    // One frame of the manager's group step: grace frames at the project rate, then intake.
    void Step(VXTimelineGroup& group)
    {
        group.UpdateGraceFrames();
        group.UpdateTimecode();
        ++frame;
    }

    // The group engaged on the device, which reads 00:00:10:00 for one step of the group and is
    // silent from then on.
    void ChaseUntilSilent(VXTimelineGroup& group, ScriptedTimecodeDevice& device)
    {
        group.SetDeviceSource(&device);
        group.Engaged.SetSilently(true);
        device.Give(0, 0, 10, 0);
        Step(group);
        device.Silence();
    }

    // One application frame of the group as the manager runs it: the group step above, then
    // each of its timelines' update, layer update and end of frame.
    void StepWithTimelines(VXTimelineGroup& group)
    {
        group.UpdateGraceFrames();
        group.UpdateTimecode();
        for (VXTimeline* t : group.Timelines) t->Update(group);
        for (VXTimeline* t : group.Timelines) t->UpdateLayers(group);
        for (VXTimeline* t : group.Timelines) t->FinishFrame();
        ++frame;
    }

    // Console lines written so far (stops the console; texts without their time stamps).
    std::vector<std::string> ConsoleLines()
    {
        console.Stop();
        std::vector<std::string> lines;
        std::istringstream in(vxtest::ReadFile(console.Path()));
        static const std::regex stamped(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] (.*)$)");
        for (std::string line; std::getline(in, line);)
        {
            std::smatch m;
            // Object creation traces share the file; only the group's own lines are compared.
            if (std::regex_match(line, m, stamped) && std::string(m[1]).rfind("vxob", 0) != 0) lines.push_back(m[1]);
        }
        return lines;
    }

    // Occurrences of a text in the user log.
    int LogCount(const std::string& text) const
    {
        const std::string all = log.Text();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    vxtest::TempFolder folder;
    std::unique_ptr<UndoController> undo;
    vxtest::LogCapture log;
    VXConsole console;
    int64_t frame = 100;
};
}
