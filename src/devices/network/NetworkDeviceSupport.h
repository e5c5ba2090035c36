// What the TCP, UDP and TUIO devices share beyond the device base: the relay of received data
// to the other machines (one cluster command DDD per relay text), the Backup test of senders,
// the open and close rule of every device frame and their settings rows.
#pragma once

#include <functional>
#include <string>

class VDeviceNode;

// Hands one relay text (JSON, relay-safe) of the device to the cluster as DDD, addressed by the
// device's object id. Main thread.
void RelayNetworkDeviceData(VDeviceNode& device, const std::string& relayJson);
// The cluster command DDD's index in the command table.
inline constexpr int kRelayedDeviceDataCommand = 7;

// True when this machine is a Backup: senders send nothing there.
bool LocalMachineIsBackup();

// The enable step of a device frame: opens when EnabledState is set and the device is closed
// (a failed open clears EnabledState and switches Running off), runs perFrame while open,
// closes with Disable when EnabledState is clear, then copies Running into EnabledState.
void RunDeviceEnableStep(VDeviceNode& device, bool isOpen, const std::function<bool()>& open,
                         const std::function<void()>& perFrame);

// The "Stream" section's port field: step buttons, 0..65535, live while editing, committed
// when editing ends.
void DrawDevicePortField(VDeviceNode& device, const char* label = "Port");
// "\"%s\" disabled" (category "Device") and the base's close bookkeeping: EnabledState and
// RunsElsewhere cleared.
void NoteDeviceDisabled(VDeviceNode& device);
