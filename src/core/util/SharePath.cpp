#include "core/util/SharePath.h"

#include "core/util/OutsideFile.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::mutex gSourcesMutex;
ShareTableSources gSources;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// A setting's name as Samba compares it: letter case and blanks do not count.
std::string KeyName(const std::string& key)
{
    std::string name = Lower(key);
    std::erase_if(name, [](char c) { return c == ' ' || c == '\t'; });
    return name;
}

// The folder of a section of the configuration file; a line that ends in "\" goes on in the
// next one. The global section and sections without a folder are no shares.
std::optional<fs::path> FindInConfigFile(const fs::path& file, const std::string& share)
{
    std::string text;
    if (!ReadOutsideFile(file, text).Ok()) return std::nullopt;
    std::istringstream lines(text);
    std::string line, pending;
    bool inShare = false;
    while (std::getline(lines, line))
    {
        line = Trim(line);
        if (!line.empty() && line.back() == '\\')
        {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        line = Trim(pending + line);
        pending.clear();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[')
        {
            const size_t close = line.find(']');
            const std::string name = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            inShare = name != "global" && name == share;
            continue;
        }
        if (!inShare) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = KeyName(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if ((key == "path" || key == "directory") && !value.empty()) return fs::path(value);
    }
    return std::nullopt;
}

// A user share's file is named after the share in lower case.
std::optional<fs::path> FindUserShare(const fs::path& folder, const std::string& share)
{
    if (folder.empty() || share.find_first_of("/\\") != std::string::npos || share == "." || share == "..")
        return std::nullopt;
    std::string text;
    if (!ReadOutsideFile(folder / share, text).Ok()) return std::nullopt;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("path=", 0) == 0 && line.size() > 5) return fs::path(Trim(line.substr(5)));
    return std::nullopt;
}
}

void SetShareTableSources(const ShareTableSources& sources)
{
    std::lock_guard lock(gSourcesMutex);
    gSources = sources;
}

ShareTableSources GetShareTableSources()
{
    std::lock_guard lock(gSourcesMutex);
    return gSources;
}

bool ResolveLocalSharePath(const fs::path& networkPath, fs::path& localPath)
{
    const std::string& text = networkPath.native();
    const bool networkName = text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]);
    if (!networkName)
    {
        if (!networkPath.is_absolute()) return false;
        localPath = networkPath;
        return true;
    }
    // Elements: server, share, then the folders and the file below the share.
    std::vector<std::string> elements;
    size_t start = 2;
    while (start <= text.size())
    {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end > start) elements.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (elements.size() < 2) return false;

    const ShareTableSources sources = GetShareTableSources();
    const std::string share = Lower(elements[1]);
    std::optional<fs::path> folder = FindInConfigFile(sources.configFile, share);
    if (!folder) folder = FindUserShare(sources.userShareFolder, share);
    if (!folder) return false;

    std::vector<std::string> rest;
    for (size_t i = 2; i < elements.size(); ++i)
    {
        if (elements[i] == ".") continue;
        if (elements[i] == "..")
        {
            if (!rest.empty()) rest.pop_back();
            continue;
        }
        rest.push_back(elements[i]);
    }
    fs::path result = *folder;
    for (const std::string& element : rest) result /= element;
    localPath = result;
    return true;
}
