// The WorkOn keys of the run-on selection and the search for a device's source on a machine:
// tables of keys against source lists, with the older key forms still honoured.
#include "devices/DeviceRunOn.h"

#include <gtest/gtest.h>

namespace
{
const std::vector<DeviceSource> kAdapters = {
    {"0A-0B-0C-0D-0E-0F", "eth0", "10.0.0.2"},
    {"1A-1B-1C-1D-1E-1F", "eth1", "192.168.7.3"},
    {"studio", "localhost", "127.0.0.1"},
};
const std::vector<DeviceSource> kAudio = {
    {"-1", "None", "10.0.0.2"},
    {"{k1}", "Line in", "10.0.0.2"},
    {"{k2}", "Line in", "10.0.0.2"},
    {"{k3}", "Deck #2", "10.0.0.2"},
    // The audio layer's key is the host interface's name and the device's: a '#' of the name is
    // in the key too.
    {"ALSA:Desk #3", "Desk #3", "10.0.0.2"},
};
const std::vector<DeviceSource> kMidi = {{"0", "Port A 0", "10.0.0.2"}, {"1", "Port#B 1", "10.0.0.2"}};
const std::vector<DeviceSource> kSick = {{"", "Visionary", "10.0.0.50"}, {"", "Visionary", "10.0.0.51"}};

TEST(DeviceRunOn, KeysNameTheSourceAndItsMachine)
{
    EXPECT_EQ(RunOnKey(kAdapters[0], 1, "10.0.0.2"), "eth0~10.0.0.2");
    EXPECT_EQ(RunOnKey(kAudio[1], 5, "10.0.0.2"), "Line in#{k1}~10.0.0.2");
    EXPECT_EQ(RunOnKey(kAudio[1], 6, "10.0.0.9"), "Line in#{k1}~10.0.0.9");
    EXPECT_EQ(RunOnKey(kSick[1], 13, "10.0.0.2"), "Visionary#10.0.0.51~10.0.0.2");
    EXPECT_EQ(RunOnKey(kMidi[0], 3, "10.0.0.2"), "Port A 0~10.0.0.2");
    EXPECT_EQ(RunOnKey(kMidi[0], 0, "10.0.0.2"), "10.0.0.2");
}

TEST(DeviceRunOn, AKeySelectsItselfOrAnOlderEntryWithoutMachinePart)
{
    const std::vector<std::string> list = {"Port A 0~10.0.0.2", "Line in#{k1}", "10.0.0.7"};
    struct Case
    {
        const char* key;
        int index;
    };
    for (const Case c : {Case{"Port A 0~10.0.0.2", 0}, Case{"Port A 0~10.0.0.3", -1}, Case{"Line in#{k1}~10.0.0.2", 1},
                         Case{"Line in#{k1}~10.0.0.9", 1}, Case{"Line in#{k2}~10.0.0.2", -1}, Case{"10.0.0.7", 2},
                         Case{"10.0.0.8", -1}})
        EXPECT_EQ(SelectedEntryIndex(list, c.key), c.index) << c.key;
    EXPECT_EQ(MachinePartOf("a~b~10.0.0.2"), "10.0.0.2");
    EXPECT_EQ(MachinePartOf("Line in"), "");
}

TEST(DeviceRunOn, SourcesAreFoundByTheirKeys)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> workOn;
        const std::vector<DeviceSource>* sources;
        int family;
        bool local;  // the local machine: its machine part matches any adapter address
        const char* machine;
        const char* expected;  // null: not found
    };
    const Case cases[] = {
        {"an adapter opens its IP address, not its name", {"eth1~10.0.0.2"}, &kAdapters, 1, true, "10.0.0.2", "192.168.7.3"},
        {"a local key matches any adapter address of this computer", {"eth0~192.168.7.3"}, &kAdapters, 1, true,
         "10.0.0.2", "10.0.0.2"},
        {"a key of another machine does not match here", {"eth0~10.9.9.9"}, &kAdapters, 1, true, "10.0.0.2", nullptr},
        {"on another machine the machine part is its data address", {"eth0~10.9.9.9"}, &kAdapters, 1, false,
         "10.9.9.9", "10.0.0.2"},
        {"another machine ignores a key of this one", {"eth0~10.0.0.2"}, &kAdapters, 1, false, "10.9.9.9", nullptr},
        {"an older entry without machine part matches everywhere", {"Port A 0"}, &kMidi, 3, false, "10.9.9.9",
         "Port A 0"},
        {"audio by its device key", {"Line in#{k2}~10.0.0.2"}, &kAudio, 5, true, "10.0.0.2", "Line in~{k2}"},
        {"audio by name alone takes the first of that name", {"Line in~10.0.0.2"}, &kAudio, 6, true, "10.0.0.2",
         "Line in~{k1}"},
        {"audio whose name holds a '#'", {"Deck #2#{k3}~10.0.0.2"}, &kAudio, 5, true, "10.0.0.2", "Deck #2~{k3}"},
        {"audio whose device key holds a '#'", {"Desk #3#ALSA:Desk #3~10.0.0.2"}, &kAudio, 6, true, "10.0.0.2",
         "Desk #3~ALSA:Desk #3"},
        {"an older audio entry of a Name alone that holds a '#'", {"Desk #3~10.0.0.2"}, &kAudio, 6, true, "10.0.0.2",
         "Desk #3~ALSA:Desk #3"},
        {"an older audio entry of a Name alone", {"Desk #3"}, &kAudio, 5, false, "10.0.0.2", "Desk #3~ALSA:Desk #3"},
        {"audio with a key that is gone", {"Line in#{k9}~10.0.0.2"}, &kAudio, 5, true, "10.0.0.2", nullptr},
        {"SICK by its camera address", {"Visionary#10.0.0.51~10.0.0.2"}, &kSick, 13, true, "10.0.0.2",
         "Visionary#10.0.0.51"},
        {"a MIDI port whose name holds a '#'", {"Port#B 1~10.0.0.2"}, &kMidi, 4, true, "10.0.0.2", "Port#B 1"},
        {"the first entry that matches wins", {"nothing~10.0.0.2", "Port#B 1~10.0.0.2", "Port A 0~10.0.0.2"}, &kMidi,
         3, true, "10.0.0.2", "Port#B 1"},
        {"an empty list finds nothing", {}, &kMidi, 3, true, "10.0.0.2", nullptr},
    };
    for (const Case& c : cases)
    {
        std::string name = "unchanged";
        const bool found =
            FindRunOnSource(c.workOn, *c.sources, c.family, c.machine, c.local ? &kAdapters : nullptr, name);
        EXPECT_EQ(found, c.expected != nullptr) << c.what;
        if (c.expected)
        {
            EXPECT_EQ(name, c.expected) << c.what;
        }
    }
}
}  // namespace
