// A camera reader of the Daheng family's shape (two flips, Exposure and Gain) for the tests:
// its slots are the base's shared pieces, and frames are handed to it by the test.
#pragma once

#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulReader.h"
#include "core/util/JsonWriter.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace vxtest
{
class TestFamilyReader : public OkulReader
{
public:
    explicit TestFamilyReader(OkulCameraKind kind = OkulCameraKind_Daheng) : OkulReader(kind)
    {
        Features = {{"ReverseX", false, false, false, 0.0f, 0.0f, 0.0f, ""}, {"ReverseY", false, false, false, 0.0f, 0.0f, 0.0f, ""},
                    {"ExposureTime", true, true, false, 0.0f, 20.0f, 1000000.0f, ""},
                    {"Gain", true, true, false, 0.0f, 0.0f, 24.0f, ""}};
    }
    bool ApplyPreset() override
    {
        ++applied;
        return CopyPresetToFeatures();
    }
    void SelectCamera(VimbaCameraRecord* camera) override { SelectRecord(camera); }
    void SelectCamera(DahengCameraRecord* camera) override { SelectRecord(camera); }
    bool StopStream() override
    {
        ++stops;
        Streaming = false;
        return true;
    }
    void DrawSettings() override { DrawFeatureSettings("GigE"); }
    void WriteJson(JsonWriter& writer) override { WriteReaderSettings(writer); }
    void ReadJson(const JsonValue& value) override { ReadReaderSettings(value); }

    using OkulReader::CopyPresetToFeatures;
    using OkulReader::Features;

    int applied = 0;
    int stops = 0;
};

inline std::string WriteReader(OkulReader& reader)
{
    std::string out;
    JsonWriter writer(out);
    reader.WriteJson(writer);
    return out;
}

inline void ReadReader(OkulReader& reader, const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    reader.ReadJson(doc);
}
}
