#include "calibration/okul2/CaptureExport.h"

#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/PointCloudResolver.h"
#include "calibration/okul2/VorexaDotPattern.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// One picture written whole is a step of its own (OkulDetachedStep.h): the run's stop goes on at
// once and leaves the write in flight to end by itself. True when written; false when it failed
// or the stop came first (then `stopped` is set).
bool WritePicture(const OKULControllerV2& controller, const fs::path& file, const cv::Mat& image, bool& stopped)
{
    const OkulImageWrite write =
        WriteOkulImageUnlessStopped(file.string(), image, [&controller] { return controller.abort.load(); });
    stopped = !write.ended;
    return write.written;
}
}  // namespace

OkulCaptureExport::~OkulCaptureExport()
{
    if (m_controller.abort.load()) LetGoOkulDetached(std::make_shared<std::vector<cv::Mat>>(std::move(m_patterns)));
}

fs::path OkulCaptureExport::Folder(int stage) const
{
    return m_folder / m_controller.stageFolders[static_cast<size_t>(stage)];
}

void OkulCaptureExport::BeginRun()
{
    for (int stage : {0, 1})
    {
        const fs::path folder = Folder(stage);
        m_controller.Log(LogLevel_Info, "Clearing \"%s\" ...", folder.string().c_str());
        // A folder removed since the run was configured is made again, or nothing could be
        // written into it.
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
        {
            if (!fs::create_directories(folder, ec))
                m_controller.Log(LogLevel_Warning, "!Could not create \"%s\".", folder.string().c_str());
        }
        else if (!ClearFolder(folder))
            m_controller.Log(LogLevel_Warning, "Could not clear \"%s\".", folder.string().c_str());
    }
    m_width = m_height = 0;
    m_patterns.clear();
}

bool OkulCaptureExport::PatternsFor(int width, int height, int dotBoxSize, const std::vector<cv::Mat>*& images)
{
    images = &m_patterns;
    if (width == m_width && height == m_height && !m_patterns.empty()) return true;
    const auto pattern = MakeDotPattern(width, height, dotBoxSize);
    std::vector<cv::Mat> made;
    if (!pattern || !pattern->Generate(made))
    {
        m_controller.Log(LogLevel_Error, "Could not make the dot pattern for %dx%d.", width, height);
        return false;
    }
    if (m_controller.abort) return false;
    m_controller.Log(LogLevel_Info, "Exporting %d+%d pattern images ...", static_cast<int>(made.size()), 0);
    m_controller.itemIndex = 0;
    m_controller.itemCount = static_cast<int>(made.size());
    const fs::path folder = Folder(0);
    for (size_t i = 0; i < made.size(); ++i)
    {
        const fs::path file = folder / ProjectorPatternFileName(width, height, static_cast<int>(i));
        bool stopped = false;
        if (!WritePicture(m_controller, file, made[i], stopped))
        {
            if (stopped) return false;
            m_controller.Log(LogLevel_Error, "Could not write \"%s\".", file.string().c_str());
            return false;
        }
        ++m_controller.itemIndex;
        if (m_controller.abort) return false;
    }
    m_patterns = std::move(made);
    m_width = width;
    m_height = height;
    ++m_patternSets;
    return true;
}

bool OkulCaptureExport::WriteCameraImages(uint32_t projectorId, const std::vector<uint32_t>& cameraIds,
                                          const std::vector<std::vector<cv::Mat>>& images)
{
    if (cameraIds.empty() || images.empty() || images.front().empty()) return true;
    const size_t count = images.front().size();
    m_controller.Log(LogLevel_Info, "Exporting %d camera images ...", static_cast<int>(cameraIds.size() * count));
    const fs::path folder = Folder(1);
    for (size_t c = 0; c < cameraIds.size() && c < images.size(); ++c)
    {
        m_controller.itemIndex = 0;
        m_controller.itemCount = static_cast<int>(images[c].size());
        for (size_t n = 0; n < images[c].size(); ++n)
        {
            const fs::path file = folder / CameraCaptureFileName(cameraIds[c], projectorId, static_cast<int>(n));
            // A camera that delivered no image leaves the run without its pair: the
            // reconstruction could not load it.
            bool stopped = false;
            if (images[c][n].empty() || !WritePicture(m_controller, file, images[c][n], stopped))
            {
                if (stopped) return false;
                m_controller.Log(LogLevel_Error, "Could not write \"%s\".", file.string().c_str());
                return false;
            }
            ++m_controller.itemIndex;
            if (m_controller.abort) return false;
        }
    }
    return true;
}
