// nDisplay configuration files (".ndisplay", JSON) for Unreal Engine 4.27 and 5.x: the text
// written from the stage's projectors and throwers and the cluster's machines, and the reading
// back of a file's cluster nodes when the launch command is built. The builder works on plain
// records (NDisplayExportInput) so that the stage and the cluster fill them in and tests can
// write fixtures without either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// A log line of the Unreal link: level 0 information, 2 error.
using UnrealLogFn = std::function<void(int level, const std::string& text)>;

// Share names longer than this are cut: the member names "<share>_camera" and "<share>_screen"
// must stay within 47 characters.
inline constexpr std::size_t kMaxNDisplayShareName = 40;
// Config file names longer than this are refused (the progress line holds at most 127).
inline constexpr std::size_t kMaxNDisplayFileName = 127;
// The config path buffer holds at most this many bytes of UTF-8.
inline constexpr std::size_t kMaxNDisplayConfigPath = 519;

// One projector or thrower that takes part in the nDisplay export.
struct NDisplayActorRecord
{
    std::string objectName;
    std::string shareName;
    int32_t frameSync = 0;
    int32_t textureSync = 0;
    int32_t gpuIndex = -1;
    glm::mat4 world{1.0f};                 // the world matrix (translation and rotation)
    // The near clip rectangle at distance 0.01 in world space: top left, top right, bottom
    // left, bottom right.
    std::array<glm::vec3, 4> nearCorners{};
    float aspect = 1.0f;                   // the camera's width over height
    glm::ivec2 resolution{1920, 1080};
    std::vector<std::string> machines;     // data addresses of its "Run on" list
};

// One machine of the cluster: its name, data address and role (MachineRole numbering).
struct NDisplayMachineRecord
{
    std::string name;
    std::string dataAddress;
    int32_t role = 0;
};

struct NDisplayExportInput
{
    int32_t engine = 0;             // the project's engine choice: 0 UE 4.27, 1..5 UE 5.1..5.5
    int32_t renderSyncPolicy = 2;   // 0 "Ethernet", 1 "NVIDIA", 2 "None"
    bool clusterEnabled = false;
    // Element 0 is this machine, the others are the peers this machine knows.
    std::vector<NDisplayMachineRecord> machines;
    std::vector<NDisplayActorRecord> actors;
    // The local date and time after "Generated on " ("%Y-%m-%d %X"); empty: now.
    std::string generatedOn;
};

// The whole file text, on one line. The progress lines of the build go to log when given.
std::string BuildNDisplayConfigText(const NDisplayExportInput& input, const UnrealLogFn& log = nullptr);

// The checks of an export, then the text written to path (folders made, the old file replaced
// only by a complete new one). False with reason: no actor, two Primary machines in an enabled
// cluster, a file name that is too long, a write that failed.
bool ExportNDisplayConfig(const NDisplayExportInput& input, const std::filesystem::path& path,
                          std::string& reason, const UnrealLogFn& log = nullptr);

// A node of a config file, as the launch command needs it.
struct NDisplayClusterNode
{
    std::string id;             // the member name
    std::string commandLineId;  // the id with its first blank made "_"
    std::string host;
    bool sound = false;
};

// Parses a config text of `length` bytes (no terminating zero needed). False when it is no JSON;
// true with the nodes of "nDisplay"."cluster"."nodes" (none when those members are missing).
bool ParseNDisplayClusterNodes(const char* bytes, std::size_t length, std::vector<NDisplayClusterNode>& nodes);
// The same over a file; false when it cannot be read (or is larger than 16 MiB) or does not parse.
bool ReadNDisplayClusterNodes(const std::filesystem::path& path, std::vector<NDisplayClusterNode>& nodes);

// A non-empty path whose extension is exactly ".ndisplay"; a file named only ".ndisplay" has it.
bool HasNDisplayExtension(const std::string& path);
// The config path taken from a file dialog's result: empty for an empty result; the first path
// with ".ndisplay" appended unless it already ends so. Longer than the buffer: empty.
std::string ConfigPathFromDialog(const std::vector<std::filesystem::path>& paths);
