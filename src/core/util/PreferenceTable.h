// The names of the per-user preferences: the values in use with their types and the
// defaults their readers fix, and the values of earlier versions deleted at every start.
#pragma once

#include <cstdint>
#include <span>

// The default Vorsync group ("VorsyncCastAddr") and port: an organisation-local multicast
// group, since the older default 167.29.28.64 is a public unicast address that would send
// every sync frame off this network. Every place that needs the default takes it from here.
inline constexpr const char* kDefaultVorsyncGroup = "239.29.28.64";
inline constexpr int32_t kDefaultVorsyncPort = 24443;

// The range of the default layer and section durations in seconds: the Preferences window
// stores nothing outside it, and every reader of a stored value holds it to it.
inline constexpr float kMinDefaultDuration = 1.0f;
inline constexpr float kMaxDefaultDuration = 32767.0f;

enum class PreferenceType
{
    Bool,
    Int,
    Text,      // UTF-8 text
    WideText,  // the same text, read and written as wide characters
};

struct PreferenceInfo
{
    const char* name;
    PreferenceType type;
    // Whether the table fixes a default; false: the reader supplies its current value.
    bool hasDefault;
    bool boolDefault;
    int32_t intDefault;
    const char* textDefault;
};

// Every named preference, in the table's order.
std::span<const PreferenceInfo> NamedPreferences();
// Null when the name is not in the table.
const PreferenceInfo* FindNamedPreference(const char* name);

// The 46 names deleted at every start, in order (two names occur twice).
std::span<const char* const> LegacyPreferenceNames();
