// The dot cloud export of an Okul v2 alignment.
#include "calibration/okul2/DotPointCloudExport.h"

#include "calibration/okul2/OkulWorkerLog.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace
{
int ColourByte(float component)
{
    // Out-of-range colours are clamped first: converting such a float to an integer is undefined.
    const float scaled = std::clamp(component, 0.0f, 1.0f) * 255.0f;
    return static_cast<int>(scaled);
}
} // namespace

bool WriteDotPointCloudFile(const std::filesystem::path& file, const glm::vec3& colour,
                            const std::vector<glm::vec3>& points)
{
    // Binary mode with explicit CR LF: the file reads the same on every platform.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const char* eol = "\r\n";
    // The colour part of every point line is the same: formatted once.
    const std::string colourText = " " + std::to_string(ColourByte(colour.r)) + " " +
                                   std::to_string(ColourByte(colour.g)) + " " + std::to_string(ColourByte(colour.b));
    out << "ply" << eol << "format ascii 1.0" << eol << "element vertex " << points.size() << eol
        << "property float x" << eol << "property float y" << eol << "property float z" << eol
        << "property uint8 red" << eol << "property uint8 green" << eol << "property uint8 blue" << eol
        << "end_header" << eol;
    for (const glm::vec3& p : points) out << p.x << ' ' << p.y << ' ' << p.z << colourText << eol;
    out.flush();
    bool written = static_cast<bool>(out);
    out.close();
    written = written && !out.fail();
    if (!written)
    {
        // A half-written cloud would be drawn as if complete: it goes.
        // Only a regular file of ours: a device written to stays as it is.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
    }
    return written;
}

bool ExportDotPointCloud(uint32_t okulSystemId, const glm::vec3& colour, std::vector<glm::vec3> dotPoints)
{
    const std::vector<glm::vec3> points = std::move(dotPoints);
    std::filesystem::path folder;
    if (!GetProjectSubfolder(folder, "Okul", true))
    {
        OkulLog(LogLevel_Error, "Working directory does not exist.");
        return false;
    }
    if (points.empty())
    {
        OkulLog(LogLevel_Info, "Nothing to export.");
        return false;
    }
    OkulLog(LogLevel_Info, "Exporting PLY file...");
    const std::filesystem::path stageFolder = folder / "Stage3_PointClouds";
    std::error_code ec;
    std::filesystem::create_directories(stageFolder, ec);
    char name[32];
    std::snprintf(name, sizeof(name), "%u_DOTPC.ply", okulSystemId);
    const std::filesystem::path file = stageFolder / name;
    if (!WriteDotPointCloudFile(file, colour, points))
    {
        OkulLog(LogLevel_Error, "Point cloud file \"%s\" could not be written.", file.string().c_str());
        return false;
    }
    OkulLog(LogLevel_Info, "Point cloud file%s exported ...", "");
    return true;
}
