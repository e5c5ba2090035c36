// The project and asset transfer's helpers beside the controller's own operations: network
// paths of the machines' shared projects folders, the write-test files, the folder an asset
// file is placed under, and what the transfer asks of the application above the cluster.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class VAsset;
class VorexaDeviceNode;

// What the transfer needs of the program that the cluster library cannot reach itself. Unset
// hooks answer false / nothing.
struct TransferHooks
{
    // The open project saved to its file (no Save sent to the cluster); true when it was.
    std::function<bool()> saveProject;
    // A notification of the project manager (0 info, 1 warning, 2 error); unset: the assets'
    // notification hook.
    std::function<void(int level, const std::string& text)> notify;
    // The project setting "RestartTransfer": copies resume after a broken connection.
    std::function<bool()> restartTransfer;
    // The Unreal Engine bridge's configuration file; empty when there is none.
    std::function<std::filesystem::path()> unrealConfigFile;
};
TransferHooks& GetTransferHooks();

// The dotted-IPv4 host of a network path "\\10.0.0.5\Share\..." (the run of digits and dots
// between the leading two backslashes and the next one); false when there is none.
bool ExtractUncHost(const std::string& path, std::string& host);

// The write-test file name for a machine address: "_accessCheck_" + the address without its
// dots + ".test" (10.0.0.5: "_accessCheck_10005.test").
std::string AccessCheckFileName(const std::string& address);
// The folder that holds this machine's own write-test files: "cache" in the program's data.
std::filesystem::path AccessCheckFolder();

// With a network path: the local write-test file of that path's host goes. With an empty
// path: every ".test" file directly inside this machine's Vornet projects folder goes (the
// ones Primaries left there). Unreadable folders are logged and skipped.
void RemoveAccessCheckFiles(const std::string& path);

// The folder (relative) an asset file is placed under in a machine's Assets folder: a
// repository asset that is not kept outside its repository goes under its collection's folder,
// anything else under the folder it came from.
std::filesystem::path AssetTransferFolder(const std::filesystem::path& folder, const VAsset& asset);

// The network path of a machine's projects folder, when it is the machine's own: its VNPP
// must read "\\" + its DataAddr + "\" + one plain folder name + "\". Anything else, a peer
// naming another host or a text that could leave the share, gives false and a log line.
bool MachineProjectsShare(const VorexaDeviceNode& machine, std::string& share);
