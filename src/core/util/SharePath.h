// The local folder behind a network path that names a share of this machine.
#pragma once

#include <filesystem>

// Where this machine's shares are listed: Samba's configuration file (a section per share
// with its "path") and Samba's folder of user shares (a file per share with "path=" and
// "sharename=" lines). Either may be missing.
struct ShareTableSources
{
    std::filesystem::path configFile = "/etc/samba/smb.conf";
    std::filesystem::path userShareFolder = "/var/lib/samba/usershares";
};
// Replaces the sources (tests point them into their own folders).
void SetShareTableSources(const ShareTableSources& sources);
ShareTableSources GetShareTableSources();

// A network path, "//server/share/rest" or "\\server\share\rest": when this machine shares a
// folder under that share name (letter case aside, as share names are), localPath = that
// folder joined with the rest, and true. The server name is not looked at. A path without a
// share name, or with a share this machine does not have, gives false with localPath
// untouched. The rest cannot climb above the share's folder (".." stops at it). A path that
// is already local (absolute) is returned as it is; a relative path gives false.
bool ResolveLocalSharePath(const std::filesystem::path& networkPath, std::filesystem::path& localPath);
