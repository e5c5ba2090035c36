// The dot cloud export of an Okul v2 alignment.
#include "calibration/okul2/DotPointCloudExport.h"

#include "calibration/okul2/OkulWorkerLog.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/util/TextFileWriter.h"

#include <algorithm>
#include <cmath>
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
    // A colour that is no number passes a clamp unchanged, so it is taken as 0 first.
    if (std::isnan(component)) return 0;
    const float scaled = std::clamp(component, 0.0f, 1.0f) * 255.0f;
    return static_cast<int>(scaled);
}
} // namespace

bool WriteDotPointCloudFile(const std::filesystem::path& file, const glm::vec3& colour,
                            const std::vector<glm::vec3>& points)
{
    // Explicit CR LF: the file reads the same on every platform.
    const char* eol = "\r\n";
    // The colour part of every point line is the same: formatted once.
    const std::string colourText = " " + std::to_string(ColourByte(colour.r)) + " " +
                                   std::to_string(ColourByte(colour.g)) + " " + std::to_string(ColourByte(colour.b));
    std::ostringstream text;
    text << "ply" << eol << "format ascii 1.0" << eol << "element vertex " << points.size() << eol
         << "property float x" << eol << "property float y" << eol << "property float z" << eol
         << "property uint8 red" << eol << "property uint8 green" << eol << "property uint8 blue" << eol
         << "end_header" << eol;
    for (const glm::vec3& p : points) text << p.x << ' ' << p.y << ' ' << p.z << colourText << eol;
    const std::string content = text.str();

    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
    {
        // A device or a pipe in the file's place is written through: a rename would replace it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << content;
        out.flush();
        bool written = static_cast<bool>(out);
        out.close();
        return written && !out.fail();
    }
    // The Okul system may be reading the cloud when a rebuild is asked for meanwhile: the new
    // cloud takes the place of the old one whole, so a reader has the old file or the new one,
    // never a cut one.
    if (WriteTextFile(file, content)) return true;
    // A cloud that could not be replaced would be drawn as this alignment's: it goes.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)))
        std::filesystem::remove(file, ec);
    return false;
}

bool ExportDotPointCloud(uint32_t okulSystemId, const glm::vec3& colour, std::vector<glm::vec3> dotPoints)
{
    return ExportDotPointCloud(CurrentProjectPath(), okulSystemId, colour, std::move(dotPoints));
}

bool ExportDotPointCloud(const std::filesystem::path& projectFile, uint32_t okulSystemId, const glm::vec3& colour,
                         std::vector<glm::vec3> dotPoints)
{
    const std::vector<glm::vec3> points = std::move(dotPoints);
    // The project's "Okul" folder, made when it is not there (as the project's sub-folders are).
    std::filesystem::path folder;
    if (!GetSubfolderOfProject(projectFile, folder, "Okul", true))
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
