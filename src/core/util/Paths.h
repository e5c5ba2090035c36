// Where things are: the program-data folder, the executable's folder, the open project's
// sub-folders, and the placing of a machine's path below a shared root (cluster transfer).
#pragma once

#include <filesystem>
#include <string>

// The program-data folder (holds "logs", workspaces, caches). Not created here.
std::filesystem::path GetProgramDataPath();
std::filesystem::path GetExecutableFolder();

// out = the open project's folder + name. False without a project; true when it exists, or
// when create is set and it could be made (a failure is logged under "Filesystem").
bool GetProjectSubfolder(std::filesystem::path& out, const std::string& name, bool create);
// The same beside a given project file: a worker thread takes the project it was started in
// (read on the main thread), never the open project's path the main thread may be changing.
bool GetSubfolderOfProject(const std::filesystem::path& projectFile, std::filesystem::path& out,
                           const std::string& name, bool create);

// Places path below root: drive colons are dropped, "/" and "\" both separate, and empty,
// "." and ".." components are dropped, so the result can never leave root.
// Example: root R, path C:\media\a.mp4 -> R/C/media/a.mp4.
bool MapPathUnderRoot(const std::filesystem::path& root, std::filesystem::path& path);

// Below the cluster projects folder (the preference "VornetProjectsPath", read at each call)
// + the open project's file name without its extension + sub, as MapPathUnderRoot places it.
// False (path unchanged) when that folder is not set or does not exist.
bool MapPathUnderProjectsFolder(std::filesystem::path& path, const std::filesystem::path& sub);

// 1 when the path lies on a local disk, 2 for network file systems and anything unknown.
int GetDriveKind(const std::filesystem::path& path);
