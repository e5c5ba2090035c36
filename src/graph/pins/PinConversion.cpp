// The conversion matrix, the number crossings and the value converters of one source pin into
// one destination pin.
#include "graph/pins/PinConversion.h"

#include "core/util/JsonReaders.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ImageTextureConversion.h"

#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <opencv2/core.hpp>

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

namespace
{
// Pin data type ids of the matrix; the pin classes of some of them come later.
enum : int32_t
{
    TypeFloat = 1,
    TypeInteger = 2,
    TypeBoolean = 3,
    TypeString = 4,
    TypeColor = 6,
    TypeTexture = 7,
    TypeOpenCV = 8,
    TypeTimecode = 10,
    TypeVec2 = 11,
    TypeVec3 = 13,
    TypeAudio = 15,
    TypeViewportObject = 16,
    TypeCanvas = 17,
    TypeDevice = 18,
    TypeAsset = 19,
    TypeCameraProperties = 20,
    TypeResolution = 21,
    TypeVXObject = 23,
    TypeMapping = 89,
};


bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips leading white space and reads an optional sign; returns where the digits start.
size_t SkipSpaceAndSign(std::string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void WriteString(VNodeOutput* output, const std::string& text)
{
    if (auto* out = dynamic_cast<VStringOutput*>(output)) out->SetValue(text);
}

template <class Output, class T>
bool WriteValue(VNodeOutput* output, T value)
{
    auto* out = dynamic_cast<Output*>(output);
    if (!out) return false;
    out->value = value;
    return true;
}

// The value of a source pin of each kind's From type, by the pin reading rule.
std::string ReadString(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VStringInput*>(input);
    return in ? in->GetValue() : std::string();
}

bool ReadFloat(const VNodeInput* input, float& out)
{
    if (!dynamic_cast<const VXFloatInput*>(input)) return false;
    out = ReadFloatInput(input);
    return true;
}

// Seconds into hours, minutes, seconds and frames within one day; frames by the rate's
// fraction of the remaining second. Every step saturates, so a non-finite time gives zero.
void SecondsToTimecodeOutput(float seconds, VXTimeCodeOutput& out)
{
    const double rate = PinTimecodeRate();
    double b = std::fmod(std::fabs(static_cast<double>(seconds)), 86400.0);
    const int32_t hours = SaturatingInt32(std::trunc(b / 3600.0));
    b -= hours * 3600.0;
    const int32_t minutes = SaturatingInt32(std::trunc(b / 60.0));
    b -= minutes * 60.0;
    const int32_t wholeSeconds = SaturatingInt32(std::trunc(b));
    const int32_t frames = rate > 0.0 ? SaturatingInt32(std::trunc(rate * (b - wholeSeconds))) : 0;
    out.value.hours = hours;
    out.value.minutes = minutes;
    out.value.seconds = wholeSeconds;
    out.value.frames = frames;
    out.negative = seconds < 0.0f;
}

template <class Output>
bool HasOutput(VNodeOutput* output)
{
    return dynamic_cast<Output*>(output) != nullptr;
}

// Kinds 1, 2 and 48: the referenced stage object's or canvas's content texture, none without
// an object (or while the stage does not answer).
bool ConvertObjectContentToTexture(VNodeInput* input, VNodeOutput* output)
{
    auto* out = dynamic_cast<VTextureOutput*>(output);
    if (!out) return false;
    VXObject* object = GetInputObject(input);
    const auto& content = GetStagePinLinks().contentTexture;
    out->SetValue(object && content ? content(object) : nullptr);
    return true;
}

// Kind 3: the device node's picture; no device gives no texture.
bool ConvertDeviceToTexture(VNodeInput* input, VNodeOutput* output)
{
    auto* out = dynamic_cast<VTextureOutput*>(output);
    if (!out || !dynamic_cast<VDeviceInput*>(input)) return false;
    VDeviceNode* device = GetInputDevice(input);
    const auto& picture = GetStagePinLinks().deviceTexture;
    out->SetValue(device && picture ? picture(device) : nullptr);
    return true;
}

// Kind 4: an audio input device shares its block of samples; no device clears the buffer, any
// other device leaves it as it is.
bool ConvertDeviceToAudio(VNodeInput* input, VNodeOutput* output)
{
    auto* out = dynamic_cast<VAudioBufferOutput*>(output);
    if (!out || !dynamic_cast<VDeviceInput*>(input)) return false;
    VDeviceNode* device = GetInputDevice(input);
    if (!device)
    {
        out->buffer.reset();
        return true;
    }
    const auto& audio = GetStagePinLinks().deviceAudio;
    AudioSampleBufferRef block;
    if (audio && audio(device, block)) out->buffer = std::move(block);
    return true;
}

// Kind 38: a camera device's latest image with its counter; any other device, or none,
// releases the image (advancing the counter when there was one) and gives false.
bool ConvertDeviceToMat(VNodeInput* input, VNodeOutput* output)
{
    auto* out = dynamic_cast<VCVMatOutput*>(output);
    if (!out || !dynamic_cast<VDeviceInput*>(input)) return false;
    VDeviceNode* device = GetInputDevice(input);
    const auto& picture = GetStagePinLinks().deviceImage;
    cv::Mat image;
    int32_t counter = out->changeCounter;
    if (device && picture && picture(device, image, counter))
    {
        out->SetMat(image, counter);
        return true;
    }
    if (!out->image->empty())
    {
        out->image->release();
        out->changeCounter = AdvanceTextureCounter(out->changeCounter);
    }
    return false;
}

// Kind 46: a video output's delayed picture; anything else gives no texture and false.
bool ConvertObjectToTexture(VNodeInput* input, VNodeOutput* output)
{
    auto* out = dynamic_cast<VTextureOutput*>(output);
    if (!out) return false;
    VXObject* object = GetInputObject(input);
    const auto& delayed = GetStagePinLinks().videoOutputDelayedTexture;
    NodeTextureRef texture;
    if (!object || !delayed || !delayed(object, texture))
    {
        out->SetValue(nullptr);
        return false;
    }
    out->SetValue(std::move(texture));
    return true;
}
} // namespace

float ReadFloatInput(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VXFloatInput*>(input);
    return in ? in->GetValue() : 0.0f;
}

int32_t ReadIntegerInput(const VNodeInput* input)
{
    const auto* in = dynamic_cast<const VIntegerInput*>(input);
    return in ? in->GetValue() : 0;
}

PinConversion GetPinConversion(int32_t source, int32_t destination, int32_t assetKind)
{
    if (source == destination) return PinConversion_SameType;
    switch (destination)
    {
    case TypeFloat:
        switch (source)
        {
        case TypeInteger: return PinConversion_IntegerToFloat;
        case TypeBoolean: return PinConversion_BooleanToFloat;
        case TypeString: return PinConversion_StringToFloat;
        case TypeTimecode: return PinConversion_TimecodeToFloat;
        }
        break;
    case TypeInteger:
        switch (source)
        {
        case TypeFloat: return PinConversion_FloatToInteger;
        case TypeBoolean: return PinConversion_BooleanToInteger;
        case TypeString: return PinConversion_StringToInteger;
        }
        break;
    case TypeBoolean:
        switch (source)
        {
        case TypeFloat: return PinConversion_FloatToBoolean;
        case TypeInteger: return PinConversion_IntegerToBoolean;
        case TypeString: return PinConversion_StringToBoolean;
        }
        break;
    case TypeString:
        switch (source)
        {
        case TypeFloat: return PinConversion_FloatToString;
        case TypeInteger: return PinConversion_IntegerToString;
        case TypeBoolean: return PinConversion_BooleanToString;
        case TypeTimecode: return PinConversion_TimecodeToString;
        case TypeVec2: return PinConversion_Vec2ToString;
        case TypeVec3: return PinConversion_Vec3ToString;
        case TypeResolution: return PinConversion_ResolutionToString;
        }
        break;
    case TypeColor:
        switch (source)
        {
        case TypeFloat: return PinConversion_JoinColor;
        case TypeInteger: return PinConversion_JoinIntegerColor;
        }
        break;
    case TypeTexture:
        switch (source)
        {
        case TypeOpenCV: return PinConversion_OpenCVToTexture;
        case TypeViewportObject: return PinConversion_ViewportObjectToTexture;
        case TypeCanvas: return PinConversion_CanvasToTexture;
        case TypeDevice: return PinConversion_DeviceToTexture;
        case TypeAsset: return assetKind == kVideoAssetKind ? PinConversion_AssetToTexture : PinConversion_None;
        case TypeVXObject: return PinConversion_ObjectToTexture;
        case TypeMapping: return PinConversion_MappingToTexture;
        }
        break;
    case TypeOpenCV:
        switch (source)
        {
        case TypeDevice: return PinConversion_DeviceToOpenCV;
        case TypeTexture: return PinConversion_TextureToOpenCV;
        }
        break;
    case TypeTimecode:
        switch (source)
        {
        case TypeInteger: return PinConversion_JoinTimecode;
        case TypeFloat: return PinConversion_FloatToTimecode;
        }
        break;
    case TypeVec2:
        if (source == TypeFloat) return PinConversion_JoinVec2;
        break;
    case TypeVec3:
        if (source == TypeFloat) return PinConversion_JoinVec3;
        break;
    case TypeAudio:
        switch (source)
        {
        case TypeDevice: return PinConversion_DeviceToAudio;
        case TypeAsset: return assetKind == kAudioAssetKind ? PinConversion_AssetToAudio : PinConversion_None;
        }
        break;
    case TypeCameraProperties:
        if (source == TypeVec3) return PinConversion_JoinCameraProperties;
        break;
    case TypeResolution:
        switch (source)
        {
        case TypeInteger: return PinConversion_JoinResolution;
        case TypeVec2: return PinConversion_Vec2ToResolution;
        }
        break;
    }
    return PinConversion_None;
}

int32_t ParseIntegerPrefix(std::string_view text)
{
    bool negative = false;
    size_t start = SkipSpaceAndSign(text, negative);
    size_t end = start;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == start) return 0;
    uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, magnitude);
    (void)ptr;
    // Anything beyond 2^32 saturates anyway; an out-of-range parse is such a value.
    if (ec == std::errc::result_out_of_range || magnitude > 2147483648ull)
        return negative ? INT32_MIN : INT32_MAX;
    if (negative) return magnitude == 2147483648ull ? INT32_MIN : -static_cast<int32_t>(magnitude);
    return magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(magnitude);
}

float ParseFloatPrefix(std::string_view text)
{
    bool negative = false;
    const size_t start = SkipSpaceAndSign(text, negative);
    // Only decimal numbers: digits, an optional point with digits, an optional exponent.
    // Non-finite words and hexadecimal forms are not read.
    if (start >= text.size()) return 0.0f;
    if (!IsDigit(text[start]) && !(text[start] == '.' && start + 1 < text.size() && IsDigit(text[start + 1])))
        return 0.0f;
    double value = 0.0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
    {
        // Overflow or underflow: the decimal magnitude (digits before the point, without
        // leading zeros, plus the exponent) tells which.
        long long magnitude = 0;
        const char* p = first;
        while (p < ptr && *p == '0') ++p;
        bool seenNonZero = false;
        for (; p < ptr && IsDigit(*p); ++p, seenNonZero = true) ++magnitude;
        if (p < ptr && *p == '.')
        {
            ++p;
            if (!seenNonZero)
                for (; p < ptr && *p == '0'; ++p) --magnitude;
            while (p < ptr && IsDigit(*p)) ++p;
        }
        if (p < ptr && (*p == 'e' || *p == 'E'))
        {
            bool expNegative = false;
            ++p;
            if (p < ptr && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
            long long exponent = 0;
            for (; p < ptr && IsDigit(*p); ++p)
                if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            magnitude += expNegative ? -exponent : exponent;
        }
        value = magnitude > 0 ? DBL_MAX : 0.0;
    }
    else if (ec != std::errc())
        return 0.0f;
    if (value > FLT_MAX) value = FLT_MAX;
    const float result = static_cast<float>(value);
    return negative ? -result : result;
}

std::string FloatToPinText(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    return buffer;
}

std::string StreamFloatText(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

bool IsPinConversionCarriedOut(PinConversion kind)
{
    switch (kind)
    {
    case PinConversion_IntegerToFloat:
    case PinConversion_IntegerToBoolean:
    case PinConversion_IntegerToString:
    case PinConversion_FloatToInteger:
    case PinConversion_FloatToBoolean:
    case PinConversion_FloatToString:
    case PinConversion_BooleanToInteger:
    case PinConversion_BooleanToFloat:
    case PinConversion_BooleanToString:
    case PinConversion_StringToInteger:
    case PinConversion_StringToFloat:
    case PinConversion_StringToBoolean:
    case PinConversion_FloatToTimecode:
    case PinConversion_TimecodeToString:
    case PinConversion_TimecodeToFloat:
    case PinConversion_Vec2ToString:
    case PinConversion_Vec3ToString:
    case PinConversion_ResolutionToString:
    case PinConversion_Vec2ToResolution:
    case PinConversion_ViewportObjectToTexture:
    case PinConversion_CanvasToTexture:
    case PinConversion_DeviceToTexture:
    case PinConversion_DeviceToAudio:
    case PinConversion_DeviceToOpenCV:
    case PinConversion_ObjectToTexture:
    case PinConversion_MappingToTexture:
    case PinConversion_AssetToTexture:
    case PinConversion_AssetToAudio:
    case PinConversion_TextureToOpenCV:
    case PinConversion_OpenCVToTexture: return true;
    default: return false;
    }
}

bool ConvertPinValue(VNodeInput* input, VNodeOutput* output, PinConversion kind)
{
    if (!input || !output) return false;
    const auto* integer = dynamic_cast<const VIntegerInput*>(input);
    const auto* boolean = dynamic_cast<const VBooleanInput*>(input);
    const bool text = dynamic_cast<const VStringInput*>(input) != nullptr;
    float number = 0.0f;
    switch (kind)
    {
    case PinConversion_IntegerToFloat:
        return integer && WriteValue<VXFloatOutput>(output, static_cast<float>(integer->GetValue()));
    case PinConversion_IntegerToBoolean:
        return integer && WriteValue<VBooleanOutput>(output, integer->GetValue() != 0);
    case PinConversion_IntegerToString:
        if (!integer || !HasOutput<VStringOutput>(output)) return false;
        WriteString(output, std::to_string(integer->GetValue()));
        return true;
    case PinConversion_FloatToInteger:
        return ReadFloat(input, number) && WriteValue<VIntegerOutput>(output, SaturatingInt32(number));
    case PinConversion_FloatToBoolean:
        return ReadFloat(input, number) && WriteValue<VBooleanOutput>(output, number != 0.0f);
    case PinConversion_FloatToString:
        if (!ReadFloat(input, number) || !HasOutput<VStringOutput>(output)) return false;
        WriteString(output, FloatToPinText(number));
        return true;
    case PinConversion_BooleanToInteger:
        return boolean && WriteValue<VIntegerOutput>(output, boolean->GetValue() ? 1 : 0);
    case PinConversion_BooleanToFloat:
        return boolean && WriteValue<VXFloatOutput>(output, boolean->GetValue() ? 1.0f : 0.0f);
    case PinConversion_BooleanToString:
        if (!boolean || !HasOutput<VStringOutput>(output)) return false;
        WriteString(output, boolean->GetValue() ? "True" : "False");
        return true;
    case PinConversion_StringToInteger:
        return text && WriteValue<VIntegerOutput>(output, ParseIntegerPrefix(ReadString(input)));
    case PinConversion_StringToFloat:
        return text && WriteValue<VXFloatOutput>(output, ParseFloatPrefix(ReadString(input)));
    case PinConversion_StringToBoolean:
        return text && WriteValue<VBooleanOutput>(output, ReadString(input) == "True");
    case PinConversion_FloatToTimecode:
    {
        auto* out = dynamic_cast<VXTimeCodeOutput*>(output);
        if (!out || !ReadFloat(input, number)) return false;
        SecondsToTimecodeOutput(number, *out);
        return true;
    }
    case PinConversion_TimecodeToString:
    {
        const auto* in = dynamic_cast<const VXTimeCodeInput*>(input);
        if (!in || !HasOutput<VStringOutput>(output)) return false;
        const SignedTimecode t = in->GetValue();
        char buffer[80];
        std::snprintf(buffer, sizeof(buffer), "%s%02d:%02d:%02d:%02d", t.negative ? "-" : "", t.time.hours,
                      t.time.minutes, t.time.seconds, t.time.frames);
        WriteString(output, buffer);
        return true;
    }
    case PinConversion_TimecodeToFloat:
    {
        const auto* in = dynamic_cast<const VXTimeCodeInput*>(input);
        return in && WriteValue<VXFloatOutput>(output, in->GetSeconds());
    }
    case PinConversion_Vec2ToString:
    {
        const auto* in = dynamic_cast<const VVec2Input*>(input);
        if (!in || !HasOutput<VStringOutput>(output)) return false;
        const glm::vec2 v = in->GetValue();
        WriteString(output, "x: " + StreamFloatText(v.x) + ", y: " + StreamFloatText(v.y));
        return true;
    }
    case PinConversion_Vec3ToString:
    {
        const auto* in = dynamic_cast<const VVec3Input*>(input);
        if (!in || !HasOutput<VStringOutput>(output)) return false;
        const glm::vec3 v = in->GetValue();
        WriteString(output,
                    "x: " + StreamFloatText(v.x) + ", y: " + StreamFloatText(v.y) + ", z: " + StreamFloatText(v.z));
        return true;
    }
    case PinConversion_ResolutionToString:
    {
        const auto* in = dynamic_cast<const VXResolutionInput*>(input);
        if (!in || !HasOutput<VStringOutput>(output)) return false;
        const glm::ivec2 r = in->GetValue();
        WriteString(output, std::to_string(r.x) + " x " + std::to_string(r.y) + " px");
        return true;
    }
    case PinConversion_Vec2ToResolution:
    {
        const auto* in = dynamic_cast<const VVec2Input*>(input);
        if (!in) return false;
        const glm::vec2 v = in->GetValue();
        const int32_t w = SaturatingInt32(v.x), h = SaturatingInt32(v.y);
        return WriteValue<VXResolutionOutput>(output, glm::ivec2(w < 1 ? 0 : w, h < 1 ? 0 : h));
    }
    case PinConversion_AssetToTexture:
    {
        auto* in = dynamic_cast<VAssetInput*>(input);
        auto* out = dynamic_cast<VTextureOutput*>(output);
        return in && out && ConvertAssetToTexture(*in, *out);
    }
    case PinConversion_AssetToAudio:
    {
        auto* in = dynamic_cast<VAssetInput*>(input);
        auto* out = dynamic_cast<VAudioBufferOutput*>(output);
        return in && out && ConvertAssetToAudio(*in, *out);
    }
    case PinConversion_TextureToOpenCV:
    {
        auto* in = dynamic_cast<VTextureInput*>(input);
        auto* out = dynamic_cast<VCVMatOutput*>(output);
        return in && out && ConvertTextureToMat(*in, *out);
    }
    case PinConversion_OpenCVToTexture:
    {
        auto* in = dynamic_cast<VCVMatInput*>(input);
        auto* out = dynamic_cast<VTextureOutput*>(output);
        return in && out && ConvertMatToTexture(*in, *out);
    }
    case PinConversion_ViewportObjectToTexture:
    case PinConversion_CanvasToTexture:
    case PinConversion_MappingToTexture: return ConvertObjectContentToTexture(input, output);
    case PinConversion_DeviceToTexture: return ConvertDeviceToTexture(input, output);
    case PinConversion_DeviceToAudio: return ConvertDeviceToAudio(input, output);
    case PinConversion_DeviceToOpenCV: return ConvertDeviceToMat(input, output);
    case PinConversion_ObjectToTexture: return ConvertObjectToTexture(input, output);
    default: return false;
    }
}
