// What the section, marker and OSC tests share: a fresh master list and undo controller for
// each test, a real logger whose lines the test reads, a stepped clock for crossfade ramps, and
// helpers that parse JSON and write an element's record.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "platform_app/Clock.h"
#include "timeline/ElementSettings.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>

namespace cuetest
{
class CueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        GetTimelineElementHooks() = TimelineElementHooks{};
        SetProjectTimecodeRate(25.0f);
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        GetTimelineElementHooks() = TimelineElementHooks{};
        SetProjectTimecodeRate(60.0f);
    }

    // The ramp clock in nanoseconds, read from a stepped application clock.
    int64_t NowNs() const { return static_cast<int64_t>(clock.Now() * 1.0e9); }
    void AdvanceMs(double ms) { clock.Advance(ms / 1000.0); }

    static rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }
    // An element's record as its writer puts it into an open object.
    template <class T>
    static std::string Record(T& element)
    {
        std::string out;
        JsonWriter w(out, JsonWriter::CompactStyle());
        w.StartObject();
        element.WriteJson(w);
        w.EndObject();
        return out;
    }

    vxapp::ManualClock clock{50.0};
    std::unique_ptr<UndoController> undo;
    vxtest::LogCapture log;
};
} // namespace cuetest
