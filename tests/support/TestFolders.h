// A fresh temporary folder per test, with the program-data and preferences folders pointed
// into it so that no test touches the user's own files.
#pragma once

#include <filesystem>
#include <string>

namespace vxtest
{
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

// Sets VOREXA_DATA_DIR and VOREXA_CONFIG_DIR to sub-folders of a temporary folder for the
// lifetime of the object, and restores the previous values afterwards.
class ScopedAppFolders
{
public:
    ScopedAppFolders();
    ~ScopedAppFolders();
    std::filesystem::path DataDir() const { return mFolder / "data"; }
    std::filesystem::path ConfigDir() const { return mFolder / "config"; }
    const TempFolder& Folder() const { return mFolder; }

private:
    TempFolder mFolder;
    std::string mOldData, mOldConfig;
    bool mHadData = false, mHadConfig = false;
};

// Puts the cluster's discovery and frame-sync channels of a program that keeps its preferences
// in configDir on groups and ports of their own (this process and call): runs with the cluster
// on in the shared network then never hear one another. Adds to a preferences.json that exists.
void WriteOwnClusterChannels(const std::filesystem::path& configDir);

std::string ReadFile(const std::filesystem::path& path);
// Every ".log" file anywhere below `folder`, one after another in the order the directory walk
// meets them.
std::string ReadLogFilesBelow(const std::filesystem::path& folder);
// How often part stands in text (log lines counted in a log's text), without overlaps.
size_t CountOf(const std::string& text, const std::string& part);
void WriteFile(const std::filesystem::path& path, const std::string& text);
// The entries directly in a folder (0 when it does not exist).
int CountEntriesIn(const std::filesystem::path& folder);
}
