// Timecode pins: a signed time in hours, minutes, seconds and frames at the project timecode
// rate. A timecode input also takes a wired Float output (seconds) or Integer output (a frame
// count), and converts between timecode and seconds both ways.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/Timecode.h"
#include "graph/pins/VNodeInputOutput.h"

#include <glm/vec4.hpp>

inline constexpr int32_t PinDataType_Timecode = 10;

// The preference "UseHMSF" as timecode pins see it: times edited and shown as hours,
// minutes, seconds and frames. The preferences set it.
extern bool gTimecodePinsUseHmsf;

// Display formats of a timecode input.
inline constexpr int32_t kTimecodeFormatSeconds = 1;  // "Sec"
inline constexpr int32_t kTimecodeFormatFrames = 2;   // "F"
// The frames element of a stored range is read within this magnitude.
inline constexpr int32_t kTimecodePinFramesLimit = 536870911;

// A timecode with its sign: the fields hold the magnitude.
struct SignedTimecode
{
    timecodeHMSF time;
    bool negative = false;
    bool operator==(const SignedTimecode&) const = default;
};

// The project timecode rate (numerator / denominator, 29.97 for 30000/1001).
float PinTimecodeRate();
// Seconds as a timecode at the rate rounded to whole frames; the sign goes to the flag.
SignedTimecode SecondsToSignedTimecode(double seconds, float rate);
// hours * 3600 + minutes * 60 + seconds + frames / rate, negated when negative.
float SignedTimecodeSeconds(const SignedTimecode& t, float rate);

class VXTimeCodeInput : public VNodeInput
{
public:
    VXTimeCodeInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VXTimeCodeInput(PinOwnerVariable* owner);
    ~VXTimeCodeInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &value; }

    // The delivered time in seconds: from a wired Timecode, Float or Integer output, else the
    // own value; an output of another type gives 0.
    float GetSeconds() const;
    // The delivered time as a timecode, by the same rule.
    SignedTimecode GetValue() const;
    // The own value and sign (through the properties, so a bound value is read outside).
    SignedTimecode OwnValue() const;
    // Binds the value and the sign to outside storage (null returns to the own).
    void BindValue(timecodeHMSF* time, bool* negative);

    VXPtrOverrideProperty<timecodeHMSF> value;
    // The sign of the value: a property of its own beside it, edited with it.
    VXPtrOverrideProperty<bool> negative;
    int32_t displayFormat = kTimecodeFormatSeconds;
    VXProperty<glm::ivec4> minimum;
    VXProperty<glm::ivec4> maximum;

private:
    VXObject* mPropertyOwner;
};

class VXTimeCodeOutput : public VNodeOutput
{
public:
    explicit VXTimeCodeOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const override;
    float GetSeconds() const;
    SignedTimecode Value() const { return {value, negative}; }

    timecodeHMSF value;
    bool negative = false;
};
