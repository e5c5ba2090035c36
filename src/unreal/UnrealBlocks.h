// The byte layouts of the records shared with the engine's plugin and of the LiveLink
// datagrams: built and parsed over plain bytes (little-endian), no I/O.
#pragma once

#include "unreal/UnrealEngineBridge.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The blocks, as the plugin opens them.
inline constexpr const char* kTimestepBlockName = "VX2UETimestep2010";
inline constexpr const char* kVxRealtimeBlockName = "VX2UERealtime2010";
inline constexpr const char* kTimecodeBlockName = "VX2UETimecode2010";
inline constexpr const char* kUeRealtimeBlockName = "UE2VXRealtime2010";
inline constexpr const char* kRuntimeBlockName = "UE2VXRuntime2010";
inline constexpr size_t kTimestepBlockSize = 4;
inline constexpr size_t kVxRealtimeBlockSize = 8;
inline constexpr size_t kTimecodeBlockSize = 16;
inline constexpr size_t kUeRealtimeBlockSize = 128;
inline constexpr size_t kUeRealtimeRecordSize = 16;
inline constexpr size_t kRuntimeBlockSize = 1024;

// ((minute * 60 + second) * 1000 + millisecond) * 1000: 0 to 3,599,999,000.
uint32_t MicrosecondsInHour(int minute, int second, int millisecond);

std::array<uint8_t, kTimecodeBlockSize> BuildTimecodeRecord(int32_t hours, int32_t minutes, int32_t seconds,
                                                            int32_t frames, int32_t rateNumerator,
                                                            int32_t rateDenominator);
std::array<uint8_t, kVxRealtimeBlockSize> BuildRealtimeRecord(uint32_t frame, uint32_t microseconds);
std::array<uint8_t, kTimestepBlockSize> BuildTimestepRecord(uint32_t frame);

// The first 16 bytes of the plugin's realtime block; false when fewer bytes are given.
bool ParseRealtimeRecord(const uint8_t* bytes, size_t length, UnrealRealtimeRecord& out);

enum class RuntimeParse
{
    Unparsed,  // not a terminated JSON object: the record is left as it was
    Invalid,   // a version that is no dotted number: valid cleared
    Valid,
};
// The plugin's run-time text. At most the first 1,024 bytes are looked at, and the text must end
// with a NUL inside them; a block without one is not read at all.
RuntimeParse ParseRuntimeInfo(const uint8_t* bytes, size_t length, const std::array<int, 3>& published,
                              UnrealRuntimeInfo& info);
// The process id the plugin wrote into the same text ("pid"), read by the same rules whatever
// the rest of the record holds; empty when there is none.
std::string RuntimeProcessId(const uint8_t* bytes, size_t length);

// ---- LiveLink ----------------------------------------------------------------------------------
inline constexpr size_t kLiveLinkPacketSize = 120;

struct LiveLinkSubjectData
{
    uint32_t subjectId = 0;
    int32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    int32_t rateNumerator = 0, rateDenominator = 1;
    glm::mat4 transform{1.0f};
    int32_t width = 0, height = 0;
    float hfovDegrees = 0.0f;
    float hShiftPercent = 0.0f;
    float vShiftPercent = 0.0f;
};

// The pose in the engine's frame: translation in centimetres with the second and third axes
// swapped, rotation mirrored into the engine's handedness and turned -90 degrees about its
// third axis. worldPosition in metres (the origin already added).
glm::mat4 LiveLinkTransform(const glm::vec3& worldPosition, const glm::quat& rotation);

std::array<uint8_t, kLiveLinkPacketSize> BuildLiveLinkPacket(const LiveLinkSubjectData& subject);

// True when text is a dotted-quad IPv4 address.
bool IsIpv4Address(const std::string& text);
