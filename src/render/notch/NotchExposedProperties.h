// The exposed properties of a Notch block instance: named parameters of the block's scene that
// the host reads and sets while the block renders, as the library lists them, and the block's
// layers with the properties each layer uses. The records belong to their instance and live
// until it re-reads its list; whoever keeps pointers to them watches the instance's
// properties-changed flag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a property is, as the player node sees it.
enum NotchPropertyKind : int32_t
{
    NotchKind_Float = 0,
    NotchKind_Colour = 1,
    NotchKind_Int = 2,
    NotchKind_String = 3,
    NotchKind_Image = 4,
    NotchKind_Resource = 5,
    NotchKind_Enum = 6,
    NotchKind_PosQuat = 7,
    NotchKind_CameraParams = 8,
    NotchKind_PosRotScale = 9,
    NotchKind_PosQuatScale = 10,
    NotchKind_Matrix4x4 = 11,
};

enum NotchValueClass : int32_t
{
    NotchValue_Float = 0,
    NotchValue_Int = 1,
    NotchValue_String = 2,
    NotchValue_Image = 3,
};

class NotchExposedProperty
{
public:
    virtual ~NotchExposedProperty() = default;
    virtual int32_t GetKind() const = 0;
    virtual NotchValueClass GetValueClass() const = 0;

    std::string id;
    std::string name;
    std::string group;
    std::string valueText;  // as the library printed it; RefreshValueText reads it again
    int32_t index = -1;     // position in the library's list when it was read
    int32_t readable = 0;   // readable properties become outputs, the others inputs
};

class NotchExposedPropertyFloat : public NotchExposedProperty
{
public:
    static constexpr int kInlineValues = 16;
    int32_t GetKind() const override { return kind; }
    NotchValueClass GetValueClass() const override { return NotchValue_Float; }

    // Room for count values: inside the record up to 16, else a separate array of exactly
    // count values.
    void Reserve(int count);
    float* Values() { return extra.empty() ? inlineValues : extra.data(); }
    const float* Values() const { return extra.empty() ? inlineValues : extra.data(); }
    bool ValuesInRecord() const { return extra.empty(); }

    int32_t kind = NotchKind_Float;
    int32_t valueCount = 0;
    bool hasRange = false;
    float minimum = 0.0f;
    float maximum = 1.0f;
    int32_t dmxOffset = -1;
    int32_t dmx16Bit = 0;
    int32_t arrayElementCount = 0;

private:
    float inlineValues[kInlineValues] = {};
    std::vector<float> extra;
};

class NotchExposedPropertyInt : public NotchExposedProperty
{
public:
    int32_t GetKind() const override { return kind; }
    NotchValueClass GetValueClass() const override { return NotchValue_Int; }
    int32_t kind = NotchKind_Int;
    int32_t value = 0;
    std::vector<std::string> choices;
};

class NotchExposedPropertyString : public NotchExposedProperty
{
public:
    int32_t GetKind() const override { return NotchKind_String; }
    NotchValueClass GetValueClass() const override { return NotchValue_String; }
    std::string value;
    std::u16string wideValue;
    char fixedCopy[1024] = {};  // at most 1023 bytes and a terminator
};

class NotchExposedPropertyImage : public NotchExposedProperty
{
public:
    int32_t GetKind() const override { return NotchKind_Image; }
    NotchValueClass GetValueClass() const override { return NotchValue_Image; }
};

struct NotchLayer
{
    std::string guid;
    std::string name;
    int32_t index = -1;
    std::vector<NotchExposedProperty*> active;  // into the instance's list, not owned
};

// Components per element of a float-stored type text; 0 for a text that is not float-stored.
int NotchFloatComponents(const std::string& typeText);
// The choice text cut into entries: entries are separated by a comma and one blank.
std::vector<std::string> SplitNotchChoices(const std::string& text);
// The leading number of a text (0 without one), as the library's texts are read.
float NotchTextToFloat(const std::string& text);
int32_t NotchTextToInt(const std::string& text);
// The text the library is sent for values that go as text: every value at four decimals,
// separated by a comma and a blank.
std::string NotchValuesText(const float* values, int count);
