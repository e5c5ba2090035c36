// Project-text pieces of the runs that link a show to the outside: a clip played by path, the
// Unreal link's section and its projectors, the UE data variable and its nodes, a Set texture on
// a sending device; and the wrapper that runs the program beside the engine plugin's stand-in in
// a network and mount namespace of its own.
#pragma once

#include "e2e/ProjectText.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vxtest
{

// A Play Video node playing the file by path: input "VideoPathInputAa", output "VideoTextureOutA".
inline std::string PlayVideoByPathNode(int id, const std::filesystem::path& clip, float x = 240.0f)
{
    return Node(id, 60, "Play Video", x, "",
                Pin(id, "VideoPathInputAa", 4, "Path", false,
                    R"({"Value": ")" + JsonStringText(clip.string()) + R"(", "Default": ""})"),
                Pin(id, "VideoTextureOutA", 7, "Texture", true));
}

// A capture projector of 64 x 36 pixels for the Unreal link's subjects, at pos ("[x, y, z]").
inline std::string UnrealSubjectProjector(int id, const char* name, const char* pos)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 0, "Type": 4, "Name": ")" + name + R"(", "Pos": )" +
           pos + R"(, "Data": {"Resolution": [64, 36], "Viewport": true, "Sources": [],)"
                 R"( "Capture": {"VFov": 30.0, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}})";
}
// The two projectors "Left" (7301 at x = -1) and "Right" (7302 at x = 1), JSON objects joined.
inline std::string UnrealSubjectProjectors()
{
    return UnrealSubjectProjector(7301, "Left", "[-1, 2, 3]") + ",\n    " +
           UnrealSubjectProjector(7302, "Right", "[1, 2, 3]");
}
// The "UnrealLink" section with "Send timecode to UE" and LiveLink on, LiveLink to
// 127.0.0.1 on UDP 20000 and TCP 20001; ends in a comma, for the start of a project.
inline std::string UnrealLinkOnSection()
{
    return R"("UnrealLink": {"SendTimecode": true, "LiveLink": {"Enabled": true, "Address": "127.0.0.1", "UDPport": 20000,
                 "TCPport": 20001, "Origin": [0, 0, 0]}},
  )";
}

// The program beside the plugin's stand-in (tests/data/unreal/unreal_peer.py): unshare gives
// the run its own user, network and mount namespaces, the loopback up and the folder shm as
// /dev/shm; the stand-in makes its timecode block (as the plugin does) and listens on 20000
// first, and the program starts once it listens. beside, when given (one simple command), runs in
// the background in the same namespaces before the program and is stopped after it. The stand-in writes its JSON
// line to folder/peer.out and its exit code to folder/peer.rc once the program has ended.
inline std::vector<std::string> BesideUnrealPluginStandIn(const std::filesystem::path& folder,
                                                          const std::filesystem::path& shm,
                                                          const std::string& beside = {})
{
    const std::string peer = std::string(VX_TEST_DATA_DIR) + "/unreal/unreal_peer.py";
    const std::string besideStart = beside.empty() ? "q=; " : beside + " & q=$!; ";
    const std::string script =
        "/usr/sbin/ip link set lo up || exit 90; mount --bind \"$1\" /dev/shm || exit 91; d=\"$2\"; shift 2; "
        "/usr/bin/python3 " + peer + " block VX2UETimecode2010 16 >/dev/null || exit 92; " + besideStart +
        "/usr/bin/python3 -u " + peer + " livelink 20000 20001 0 120 VX2UETimecode2010 >\"$d/peer.out\" 2>\"$d/peer.err\" & "
        "p=$!; i=0; until [ -s \"$d/peer.out\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
        "\"$@\"; rc=$?; [ -n \"$q\" ] && kill $q; wait $p; echo $? >\"$d/peer.rc\"; exit $rc";
    return {"/usr/bin/unshare", "-rnm", "--propagation", "private", "/bin/sh", "-c", script, "sh", shm.string(),
            folder.string()};
}

// The global Float variable "zoom" (9201, 0..100000) at 5: a "Global.Variables" member and its comma.
inline const char* UeZoomVariableText()
{
    return R"("Global.Variables": {"VXId": 1000000006, "VXType": 36, "Variables": [{"VXId": 1000000003,
    "VXType": 15, "Open": true, "Globals": true, "_private": false, "Label": "Custom", "Editable": true, "Vars": [{"VXId": 9201,
    "VXType": 6, "Name": "zoom", "Globals": true, "Sublist": 1000000003, "Exposed": 1, "AsCue": 0, "Normalize": false,
    "IncludeInDMX": false, "InputSource": 0, "Removable": true, "Type": 1, "VariableCurve": {"Curves": []}, "Var.size": 0,
    "Var.offset": 0, "Data": {"Selected": false, "SrcData": {"Value": 5.0, "Min": [0.0], "Max": [100000.0], "Scroll": 4,
    "Mode": -1, "Default": 1.0}}}]}]}, )";
}
// jq: the saved value of "zoom".
inline const char* UeZoomQuery()
{
    return "[.[\"Global.Variables\"].Variables[].Vars[] | select(.Name == \"zoom\") | .Data.SrcData.Value] | first";
}
// A Read UE data node (2) reading "zoom" from the receiver device given and a Set variable node
// (3) on "zoom" fed by it, with their two wires (ids 10 and 11): nodes and wires, each joined.
struct NodesAndWires
{
    std::string nodes, wires;
};
inline NodesAndWires ReadUeZoomNodes(int receiver)
{
    const std::string readUe =
        Node(2, 120, "Read UE data", 240.0f, "",
             Pin(2, "UeReadDeviceAaaa", 18, "Device", false, "{\"Parent\": " + std::to_string(receiver) + "}") + "," +
                 Pin(2, "UeReadKeyAaaaaaa", 4, "Key", false, StringValue("zoom")),
             Pin(2, "UeReadMessageAaa", 9, "New message", true) + "," + Pin(2, "UeReadValueAaaaa", 1, "Value", true));
    const std::string setZoom = WithData(Node(3, 8, "zoom", 480.0f, LifePins(3, "Setzom"),
                                              Pin(3, "SetzomValueAaaaa", 1, "zoom", false, Value("0.0")), ""),
                                         R"({"Parent": 9201})");
    return {readUe + "," + setZoom,
            Wire(10, "UeReadMessageAaa", "SetzomInLifeAaaa") + "," + Wire(11, "UeReadValueAaaaa", "SetzomValueAaaaa")};
}
// A Save project file node writing the project to path: its life pins prefix "Saveaa".
inline std::string SaveProjectFileNode(int id, const std::filesystem::path& path, float x = 720.0f)
{
    return Node(id, 159, "Save project file", x, LifePins(id, "Saveaa"),
                Pin(id, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(path.string())), "");
}

// A Set texture node on the device given: pins prefix + "InLifeAaaa", "OutLifeAaa", "InputAaaaa"
// and "TextureAaa".
inline std::string SetTextureOnDeviceNode(int id, const std::string& prefix, int device, float x)
{
    return Node(id, 23, "Set texture", x, LifePins(id, prefix),
                Pin(id, (prefix + "InputAaaaa").c_str(), 18, "Input", false,
                    "{\"Parent\": " + std::to_string(device) + "}") +
                    "," + Pin(id, (prefix + "TextureAaa").c_str(), 7, "Texture", false),
                "");
}
// The project with a "Devices" section of the records given (DeviceRecord, joined) first.
inline std::string WithDevicesSection(std::string project, const std::string& devices)
{
    project.insert(project.find('{') + 1, R"("Devices": {"Nodes": [)" + devices + R"(], "Comments": []}, )");
    return project;
}
// An NDI sender device "NDI Sender 0" (id) sending as stream at 25/1.
inline std::string NdiSenderRecord(int id, const char* stream)
{
    return DeviceRecord(id, 10001, "NDI Sender 0", true,
                        std::string(R"({"Sender": ")") + stream +
                            R"(", "Group": "", "Numerator": 25, "Denumerator": 1, "Custom": false, "TextureRefreshFrame": 0})");
}
}  // namespace vxtest
