#include "devices/audio/AudioDeviceSources.h"

std::vector<vxaudio::DeviceInfo> ListAudioOutputSources() { return vxaudio::GetAudioDeviceLayer().OutputDevices(); }
std::vector<vxaudio::DeviceInfo> ListAudioInputSources() { return vxaudio::GetAudioDeviceLayer().InputDevices(); }

std::string AudioDeviceNameOf(const std::string& sourceName)
{
    const std::size_t tilde = sourceName.rfind('~');
    return tilde == std::string::npos ? sourceName : sourceName.substr(0, tilde);
}

int FindAudioDeviceIndex(const std::vector<vxaudio::DeviceInfo>& devices, const std::string& sourceName)
{
    // A name or key may hold a '~' of its own, so no '~' of the text marks the split: the
    // device whose name, "~" and key the whole text is comes first.
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name != "None" && sourceName == devices[i].name + "~" + devices[i].key) return static_cast<int>(i);
    const std::string name = AudioDeviceNameOf(sourceName);
    if (name.empty() || name == "None") return -1;
    // Two devices may carry one name (two interfaces of one model): the key chosen with the
    // source tells them apart. A name whose key is no longer listed still finds its device.
    const std::size_t tilde = sourceName.rfind('~');
    if (tilde != std::string::npos)
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name && sourceName.compare(tilde + 1, std::string::npos, devices[i].key) == 0)
                return static_cast<int>(i);
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name) return static_cast<int>(i);
    return -1;
}

std::function<void(int32_t, const std::string&)>& AudioDeviceReleaseHook()
{
    static std::function<void(int32_t, const std::string&)> hook;
    return hook;
}

std::function<void(int)>& AudioSourceRefreshHook()
{
    static std::function<void(int)> hook;
    return hook;
}
