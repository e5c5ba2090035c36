// What the audio input and output devices share: their source families, how a source name
// picks a device of the device layer, the audio devices as device sources for discovery, and
// the two calls they make into the device framework (a release of a disconnected device, a
// refresh of the discovered sources), bound at start-up.
#pragma once

#include "platform_audio/AudioDevices.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kAudioOutputFamily = 5;
inline constexpr int kAudioInputFamily = 6;

// The audio devices as the sources of families 5 (outputs) and 6 (inputs), in the device
// layer's order: each device's name is the source's Name and its key the source's Details.
// A family's source list puts "None" in front, so list index i is device i - 1.
std::vector<vxaudio::DeviceInfo> ListAudioOutputSources();
std::vector<vxaudio::DeviceInfo> ListAudioInputSources();

// The part of a source name ("device name~key") before its last "~" (all of it without one).
std::string AudioDeviceNameOf(const std::string& sourceName);
// The device of `devices` the source name selects; -1 for "None" and for a device that is not
// listed.
int FindAudioDeviceIndex(const std::vector<vxaudio::DeviceInfo>& devices, const std::string& sourceName);

// Where a disconnected audio device is handed for release (device type, device key): the
// device controller's release queue. Unbound, nothing is queued.
std::function<void(int32_t, const std::string&)>& AudioDeviceReleaseHook();
// Asks source discovery to list a family's sources again (the settings' "Refresh" button).
std::function<void(int family)>& AudioSourceRefreshHook();

// How long a disconnected device waits before it is released (steady-clock nanoseconds,
// SteadyClock::Real()).
inline constexpr int64_t kAudioDisconnectGraceNs = 2'001'000'000;
