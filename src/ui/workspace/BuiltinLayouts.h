// The three built-in workspaces (Basic, Playback, Mapping) as complete workspace file texts.
#pragma once

#include <string>

constexpr int kBuiltinBasicIndex = -1;
constexpr int kBuiltinPlaybackIndex = -2;
constexpr int kBuiltinMappingIndex = -4;

std::string BuiltinLayoutBasic();
std::string BuiltinLayoutPlayback();
std::string BuiltinLayoutMapping();

// -2 gives Playback, -4 Mapping, any other index Basic.
std::string BuiltinLayoutForIndex(int index);
// "Basic", "Playback" or "Mapping"; empty for any other name.
std::string BuiltinLayoutForName(const std::string& name);
