// The option dialogs of the asset import: how an image sequence plays and how a 3D model is
// scaled. The units a model's numbers may be in, and the duration text of a sequence.
#pragma once

#include <string>

struct ModelImportUnit
{
    const char* label;
    float metresPerUnit;
};

inline constexpr ModelImportUnit kModelImportUnits[] = {
    {"Millimeters", 0.001f}, {"Centimeters", 0.01f}, {"Decimeters", 0.1f},
    {"Meters", 1.0f},        {"Feet", 0.3048f},      {"Inches", 0.0254f},
};
inline constexpr int kModelImportUnitCount = static_cast<int>(sizeof kModelImportUnits / sizeof kModelImportUnits[0]);

// "Duration: hh:mm:ss:ff" of a sequence of frames at numerator / denominator frames per second;
// the frames count at the rate rounded to a whole number.
std::string ImageSequenceDurationText(int frames, int numerator, int denominator);
