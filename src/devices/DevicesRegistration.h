// The device framework's part of start-up: the device makers, the device controller with the
// project's "Devices" section and reset steps, the per-frame and shut-down steps of the
// devices, and the seams through which the stage, the pins and the content override read
// devices.
#pragma once

#include <cstdint>
#include <functional>

class Registrar;
struct BindingDeviceLinks;

struct DevicesStartupOptions
{
    uint32_t omittedFamilies = 0;  // "-omit": bit n keeps source family n from being scanned
};

void RegisterDevices(Registrar& registrar, const DevicesStartupOptions& options = {});
void UnregisterDevices();

// The OSC control interface's way into the OSC receivers: a running receiver answers an address
// with its own lookup of its delivered frame. RegisterDevices binds it so.
void BindOscReceiverLink(BindingDeviceLinks& links);

// What the application's frame housekeeping runs of the devices: the senders' late completion
// of this frame's sends, then OnFrameStart of every device.
struct DevicesAppSeams
{
    std::function<void()> frameHousekeeping;
};
DevicesAppSeams& GetDevicesAppSeams();
