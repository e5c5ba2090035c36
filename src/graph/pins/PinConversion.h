// Crossing data types between pins: the numbered conversion kinds, the matrix that picks the
// kind for a (source type, destination type) pair, and the converter that carries out the
// kinds that turn one source pin into one destination pin. The number helpers below are the
// only way a value crosses from float or text into an integer here: they saturate instead of
// overflowing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class VNodeInput;
class VNodeOutput;

// 0: not convertible; 37: same type (the calling node copies the value itself).
using PinConversion = int;

enum PinConversionKind : int
{
    PinConversion_None = 0,
    PinConversion_ViewportObjectToTexture = 1,
    PinConversion_CanvasToTexture = 2,
    PinConversion_DeviceToTexture = 3,
    PinConversion_DeviceToAudio = 4,
    PinConversion_AssetToTexture = 5,
    PinConversion_IntegerToFloat = 6,
    PinConversion_IntegerToBoolean = 7,
    PinConversion_IntegerToString = 8,
    PinConversion_FloatToInteger = 9,
    PinConversion_FloatToBoolean = 10,
    PinConversion_FloatToString = 11,
    PinConversion_BooleanToInteger = 12,
    PinConversion_BooleanToFloat = 13,
    PinConversion_BooleanToString = 14,
    PinConversion_StringToInteger = 15,
    PinConversion_StringToFloat = 16,
    PinConversion_StringToBoolean = 17,
    PinConversion_SplitColor = 18,
    PinConversion_SplitVec2 = 19,
    PinConversion_SplitVec3 = 20,
    PinConversion_SplitTimecode = 21,
    PinConversion_AssetToAudio = 22,
    PinConversion_FloatToTimecode = 23,
    PinConversion_SplitResolution = 24,
    PinConversion_JoinColor = 25,
    PinConversion_JoinVec2 = 26,
    PinConversion_JoinVec3 = 27,
    PinConversion_JoinTimecode = 28,
    PinConversion_JoinResolution = 29,
    PinConversion_TimecodeToString = 30,
    PinConversion_SplitCameraProperties = 31,
    PinConversion_Vec2ToString = 32,
    PinConversion_Vec3ToString = 33,
    PinConversion_ResolutionToString = 34,
    PinConversion_TimecodeToFloat = 35,
    PinConversion_JoinCameraProperties = 36,
    PinConversion_SameType = 37,
    PinConversion_DeviceToOpenCV = 38,
    PinConversion_TextureToOpenCV = 39,
    PinConversion_OpenCVToTexture = 40,
    PinConversion_SplitString = 41,
    PinConversion_JoinTransform = 42,
    PinConversion_SplitTransform = 43,
    PinConversion_SplitTransformArray = 44,
    PinConversion_JoinTransformArray = 45,
    PinConversion_ObjectToTexture = 46,
    PinConversion_Vec2ToResolution = 47,
    PinConversion_MappingToTexture = 48,
    PinConversion_JoinIntegerColor = 49,
};

// The kind for a (source, destination) pair of pin data type ids. assetKind matters only for
// Asset sources (2 video, 8 audio; 0 when the caller has none). Pure.
PinConversion GetPinConversion(int32_t source, int32_t destination, int32_t assetKind);

// Converts the converting node's source pin into its destination pin for one kind. True when
// the output was brought up to date; false for a kind this function does not carry out (split,
// join, same type, and the kinds whose pins do not exist yet) or when there was nothing to
// deliver. Outputs are written directly; a String output stores only a changed text.
bool ConvertPinValue(VNodeInput* input, VNodeOutput* output, PinConversion kind);
// Whether ConvertPinValue carries out the kind; the Convert node is only made for those, so that
// no converter stands in a wire that hands nothing on.
bool IsPinConversionCarriedOut(PinConversion kind);

// ---- reading an input by the pin rules (connected output's value, else the own value) ----

// A connected Float output's value, a connected Timecode output's seconds, 0 from any other
// connected output; the own value when unconnected. 0 for an input that is not a Float input.
float ReadFloatInput(const VNodeInput* input);
// A connected Integer output's value (following the input it forwards), else the own value;
// 0 for an input that is not an Integer input.
int32_t ReadIntegerInput(const VNodeInput* input);

// ---- the number crossings every converter and arithmetic routine shares ----

// The decimal prefix of a text as the C library reads it (leading white space, optional sign,
// digits up to the first other character), saturated to the int32 range; no digits give 0.
int32_t ParseIntegerPrefix(std::string_view text);
// The decimal floating-point prefix of a text, narrowed to float; no number gives 0. Values
// beyond the float range saturate to the largest finite float of their sign; "nan" and "inf"
// texts are not numbers here and give 0, so that no non-finite value enters a pin from text.
float ParseFloatPrefix(std::string_view text);

// The texts the value converters write.
std::string FloatToPinText(float value);        // "%f": 1.5 -> "1.500000"
std::string StreamFloatText(float value);       // a text stream's default: 1.5 -> "1.5", 1234567 -> "1.23457e+06"
