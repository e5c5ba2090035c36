// Saving, loading and removing display EDIDs through the outside EDID helper program: the
// system finds the graphics card and display numbers of a display, writes a one-shot run file
// "____EDIDRun.edidr" for the helper into the project's "EDIDs" folder and tells the helper
// that folder. Requests for displays of other machines travel over the cluster as the "EDID"
// command and are carried out by the machine that owns the display.
//
// Here the cards and their displays come from the kernel's DRM connector folders: card g is
// the g-th card in name order, display d the d-th connector of that card in name order. A
// display's device name is its connector's name ("card0-HDMI-A-1"). The display at a desktop
// position is the X server's RandR output lit there, tied to its connector by identity: the
// same EDID bytes, or for a display without EDID the same connector name and one of its
// modes of the output's size; never by the order of the lists. The helper is the program's own
// EDID writer (platform/EdidWriter.h), bound at registration: it is told the folder and
// carries out each run file as soon as it is written.
//
// Names that reach a path or the run file (typed into the export popup, picked from the
// folder, or received from a peer) must be bare: letters, digits, "_" and "-", 1 to 64 of
// them, with an optional extension of letters and digits that is replaced by ".txt". Any other
// name is refused with a log line, so a request can never write outside "EDIDs" nor add a
// command line to the run file.
#pragma once

#include "platform/DisplayEdid.h"
#include "platform_app/RandrOutputs.h"

#include <glm/vec2.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class MachineEntry;

constexpr const char* kEdidRunFileName = "____EDIDRun.edidr";
constexpr const char* kForeignEdidText = "THIS EDID IS OWNED BY ANOTHER MACHINE";
// Displays examined per card; a card reporting more is searched up to here.
constexpr int kMaxEdidDisplaysPerCard = 128;

enum EdidRequestType
{
    EdidRequest_Export = 1,
    EdidRequest_Load = 2,
    EdidRequest_Unload = 3,
};

// What EDID work reads of the machine. Hooks left empty give the stated defaults.
struct EdidPlatformHooks
{
    // The DRM folder. Default: /sys/class/drm.
    std::filesystem::path drmFolder = "/sys/class/drm";
    // The debugfs folder with the kernel's EDID overrides. Default: /sys/kernel/debug.
    std::filesystem::path debugFolder = "/sys/kernel/debug";
    // The X server's outputs. Default: vxapp::ListRandrOutputs.
    std::function<std::vector<vxapp::RandrOutput>()> randrOutputs;
    // The device name of the display whose desktop rectangle starts at the position; empty
    // when none. Default: MatchDisplayConnector over the RandR outputs and the connectors.
    std::function<std::string(glm::ivec2 position)> displayNameAt;
    // Tells the helper the EDID folder (empty: none). Bound to the EDID writer by
    // InstallEdidHelper.
    std::function<void(const std::string& folder)> notifyHelper;
    // Tells the helper that the run file of its folder was written. Bound by InstallEdidHelper.
    std::function<void()> runFileWritten;
};
EdidPlatformHooks& GetEdidPlatformHooks();

// The connector of the display that the RandR output lit at the position shows: the connected
// connector with the output's EDID bytes (several: the one whose name is the output's too);
// for an output without EDID the one whose name is the output's and, when it lists modes,
// offers the output's size. Empty when no output lies there or no single connector fits.
std::string MatchDisplayConnector(glm::ivec2 position, const std::vector<vxapp::RandrOutput>& outputs,
                                  const std::vector<vxplatform::DrmConnector>& connectors);
// RandR's and the kernel's names of one connector: "HDMI-1", "HDMI1" and "HDMI-A-1" alike.
bool SameConnectorName(const std::string& randrName, const std::string& connectorName);

// The program's own EDID writer as the helper: it keeps the folder it is told and carries out
// the run file there, logging each command's outcome under "EDID", then removes the file.
void InstallEdidHelper();
void UninstallEdidHelper();

// The EDID name rule above: true for "wall", "RENDER-01_card0-HDMI-A-1", "wall.edid".
bool IsBareEdidName(const std::string& name);
// The ".txt" file a name stands for: "wall.edid" and "wall" give "wall.txt".
std::string EdidFileNameFor(const std::string& name);

class EdidManager
{
public:
    // Empty: no project, and every operation fails at once.
    std::filesystem::path Folder;

    // True when the run file was written completely.
    bool Export(const std::string& deviceName, const std::string& edidName);
    bool Load(const std::string& deviceName, const std::filesystem::path& edidFile);
    bool Unload(const std::string& deviceName);
    bool UnloadAll();

private:
    // The card and display numbers of a device name; false when no connector has it.
    bool FindDisplay(const std::string& deviceName, int& card, int& display) const;
    bool WriteRunFile(const std::string& text) const;
};
EdidManager& GetEdidManager();

// The machine's name, "_" and the device name, without "/", "\", ":" and ".".
std::string MakeDefaultEdidName(glm::ivec2 position, const MachineEntry* machine);
void ExportEdidLocal(glm::ivec2 position, const std::string& edidName);
void LoadEdidLocal(glm::ivec2 position, const std::string& fileName);
void UnloadEdidLocal(glm::ivec2 position);
// "Unload all" on this machine with its log line.
void UnloadAllEdidsLocal();
void WriteForeignEdidPlaceholder(const std::string& edidName);
// {"Data": {"Type", "Display", "Owner", "ARG0"}}; always true.
bool BuildEdidRequest(int type, glm::ivec2 position, const MachineEntry* owner, const std::string& arg0, std::string& out);
// Sets the manager's folder and tells the helper.
void NotifyEdidHelper(const std::filesystem::path& folder);
// A request from a peer; false when it could not be read.
bool HandleEdidRequest(const std::string& text);
