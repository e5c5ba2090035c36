// What the TCP, UDP, TUIO and OSC devices share beyond the device base: their settings rows and
// their node controls.
#pragma once

#include "core/object/VXProperty.h"

#include <cstddef>
#include <cstdint>
#include <string>

class VDeviceNode;

// The "Stream" section's port field: step buttons, 0..65535, live while editing, committed
// when editing ends.
void DrawDevicePortField(VXProperty<int32_t>& port, const char* label = "Port");
void DrawDevicePortField(VDeviceNode& device, const char* label = "Port");
// The "Stream" section's address field of a sender ("IP", 31 characters, unless told), live
// while editing, committed when editing ends however the field is left.
void DrawDeviceAddressField(VXProperty<std::string>& address, const char* label = "IP", std::size_t characters = 31);
// The "Stream" section's "Log every message" checkbox, on LogMessages.
void DrawLogEveryMessageOption(VDeviceNode& device);
// The "Stream" section of a running device: its address and port as text, each behind its
// label.
void DrawRunningStreamRows(const char* addressLabel, const std::string& address, int32_t port);
// The node's run checkbox ("Receive", "Send"): switches Running.
void DrawDeviceRunCheckbox(VDeviceNode& device, const char* label);
// On the same line: activeText in the active colour when active, else "Inactive".
void DrawDeviceActivity(bool active, const char* activeText);
// The text up to its first zero byte, as logs show it.
std::string TextUpToZero(const std::string& bytes);
