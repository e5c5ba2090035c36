// Samples a texture at the fixed points of a CSV pixel map, all at once on the GPU: one
// transform-feedback pass of the built-in point-sampling program per sample, read back into one
// RGBA colour per point in the order of the map. The owner (the node that drives DMX channels
// from the colours) reads the points with their DMX addresses, the colours, the two counts and
// the universes the points left when their offset moved. Main (GL) thread only.
#pragma once

#include "texnodes/PixelMapCsv.h"
#include "render/shaders/GlPointSampler.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

class NodeTexture;

class UvPixelMapSampler
{
public:
    UvPixelMapSampler() = default;
    ~UvPixelMapSampler();
    UvPixelMapSampler(const UvPixelMapSampler&) = delete;
    UvPixelMapSampler& operator=(const UvPixelMapSampler&) = delete;

    // Finds the file in the project ("_Other", then by its bare name), reads it and makes the
    // GPU buffers. The number of skipped rows, or -1 when no point could be loaded. A path found
    // nowhere changes nothing but the two paths: the previous points go on being sampled.
    int Load(const std::filesystem::path& path, int separatorMode, glm::ivec2 resolution);
    // Stores the flag and recomputes every point's texture coordinate: pixel centres of the
    // target resolution, or cell centres of the map's own grid when set.
    void SetUseGridSize(bool flag);
    // Moves every DMX address from the current offset to the new one.
    void SetDmxOffset(int offset);
    // The texture's colour at every point into `colours`.
    void Sample(const NodeTexture& texture);

    // The inner steps of a load.
    int ReadCsv();
    void BuildBuffers();
    void ReleaseBuffers();
    void ClearPoints();

    bool HasBuffers() const { return gpu.Built(); }

    // Where the map of a stored path lies: the path as the project finds it ("_Other"), else its
    // bare file name found there. `found` holds the last path tried; false when neither is there.
    static bool FindMapFile(const std::filesystem::path& given, std::filesystem::path& found);
    // The text after the last slash or backslash: a path written on Windows names its folders
    // with backslashes, which are no separators here.
    static std::filesystem::path BareFileName(const std::filesystem::path& path);

    std::filesystem::path storedPath;  // the file that is read, as resolved in the project
    std::filesystem::path givenPath;   // as the owner passed it to the last Load
    glm::ivec2 targetResolution{-1, -1};
    int separatorMode = 0;
    int lastInputCounter = -1;  // the owner's: the counter of the texture it last sampled
    int dmxOffset = 0;
    bool useGridSize = false;
    int invalidUvCount = 0;       // points outside [0, 1]² at the last SetUseGridSize
    int invalidAddressCount = 0;  // points below linear address 512 at the last SetDmxOffset
    bool loaded = false;
    bool dirty = false;
    glm::ivec2 gridSize{1, 1};
    std::vector<PixelMapPoint> points;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colours;
    // The universes points occupied before an offset move; the owner empties the set.
    std::set<int> vacatedUniverses;

private:
    GlPointSampler gpu;
};
