// The report of "Show usage": where an asset is the value of an asset variable, in the layers
// of every timeline, the global variables and the projectors.
#pragma once

#include <string>
#include <vector>

struct AssetUsageEntry
{
    std::string variableName;
    std::vector<std::string> lines;  // always empty from the scan
};

struct AssetUsageGroup
{
    std::string title;
    std::vector<AssetUsageEntry> entries;
};

struct AssetUsageSection
{
    std::string title;
    std::vector<AssetUsageGroup> groups;
};

struct AssetUsageReport
{
    std::string title;
    std::vector<AssetUsageSection> layerSections;
    std::vector<AssetUsageSection> globalSections;
};
