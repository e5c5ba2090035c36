// Finding files whose stored path is no longer where the file is: projects move between
// folders and machines and are copied to cluster members. Both finders rewrite the path to where
// the file was found and answer 0 (not found), 1 (on a local disk) or 2 (any other place).
#pragma once

#include <filesystem>

class VAsset;
class VXAssetCollection;

// An asset's media file: the project's Assets folder (with the asset's collection folders and,
// for a sequence, its folder), the mirrored path below Assets, the cluster's copy of the
// project, the older lower-case layout, and finally the stored path. Not found: the path is
// emptied.
int ResolveAssetPath(VAsset* asset, std::filesystem::path& path);
// Other project files (LUTs, batch files, CSVs, Unreal projects) kept in a sub-folder of the
// project ("_Fixtures", "_Other", "_UE" or an older name). Not found: the path is kept.
int LocateProjectFile(const std::filesystem::path& subFolder, std::filesystem::path& path);

// False without a project file. Without an asset the path is joined to the project folder;
// with one it becomes Assets/<collection folders>/<sequence folder>/<file name>.
bool ToProjectFolderPath(VAsset* asset, std::filesystem::path& path);
// The mirrored path below <project folder>/Assets; false without a project or its folder.
bool MapPathUnderProjectAssets(std::filesystem::path& path);
// The asset's collection folders (only its own collection for a repository asset).
std::filesystem::path GetAssetRelativeFolder(VAsset* asset);
// Prefixes path with the collection's name and then its parents' names, outermost first.
void AppendCollectionFolderPath(VXAssetCollection* collection, std::filesystem::path& path);
// The file name of a stored path: the text after its last slash or backslash (projects saved
// on Windows store their folders with backslashes, which are no separators here).
std::filesystem::path StoredFileName(const std::filesystem::path& stored);
// Whether a stored path names no file: it ends in a separator, or in "." or "..", which put
// below a folder name that folder or the one around it.
bool StoredPathNamesNoFile(const std::filesystem::path& stored);
