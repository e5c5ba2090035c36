/*
 * Turns the library's type, choice and number texts into the values a property record holds, and
 * turns floats back into text for the setters. Reserve picks the float storage that Values() then
 * hands out.
 */
#include "render/notch/NotchExposedProperties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

void NotchExposedPropertyFloat::Reserve(int count)
{
    // Values() tests whether extra is empty, so a small count must clear it: 16 values stay
    // inline, 17 move out.
    if (count > kInlineValues)
        extra.assign(static_cast<size_t>(count), 0.0f);
    else
        extra.clear();
}

int NotchFloatComponents(const std::string& t)
{
    if (t == "float2") return 2;
    if (t == "float3") return 3;
    if (t == "float4" || t == "colour") return 4;
    if (t == "posquat") return 7;
    if (t == "cameraparams") return 13;
    if (t == "posrotscale") return 9;
    if (t == "posquatscale") return 10;
    if (t == "matrix4x4") return 16;
    // Must follow the exact names, since "float3" also starts with "float"; "float1" ends up here.
    if (t.rfind("float", 0) == 0) return 1;
    return 0;
}

std::vector<std::string> SplitNotchChoices(const std::string& text)
{
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos)
        {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
        if (start < text.size() && text[start] == ' ') ++start;
    }
    return out;
}

float NotchTextToFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

int32_t NotchTextToInt(const std::string& text)
{
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // Where long is 64 bits, "3000000000" would otherwise wrap; it becomes 2147483647.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

std::string NotchValuesText(const float* values, int count)
{
    std::string text;
    char number[64];
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(number, sizeof(number), i == 0 ? "%.4f" : ", %.4f", static_cast<double>(values[i]));
        text += number;
    }
    return text;
}
