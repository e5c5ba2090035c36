// The Okul calibration worker: image sets, camera points, thresholds, decoding, the pairs file
// and the run over the groups. See the header for how the controller drives it.
#include "calibration/okul/OkulWorker.h"

#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul/OkulGrayCodeDecoder.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/LogMessage.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace
{
const char* const kOkulStage0 = "Stage0_Patterns";
const char* const kOkulStage1 = "Stage1_CameraImages";
const char* const kOkulStage2 = "Stage2_Viewport";
const char* const kOkulStage3 = "Stage3_ProjectorImages";


const char* OkulDataSetLabel(int32_t dataSet)
{
    // A source the table lacks runs as the live feed does.
    const char* label = LabelAt(OkulImageSourceLabels, dataSet);
    return label ? label : OkulImageSourceLabels[0].label;
}


// Writes an image, making its folder when needed; a failed write is logged, not fatal. The write
// is a step of its own (OkulDetachedStep.h): an abort meanwhile leaves it to end by itself.
void OkulWriteImage(const fs::path& folder, const std::string& name, const cv::Mat& image, OkulWorkerHost& host)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path path = folder / name;
    const OkulImageWrite write =
        WriteOkulImageUnlessStopped(path.string(), image, [&host] { return host.IsAborted(); });
    if (write.ended && !write.written)
        host.Log(OkulLog_Okul, OkulLevel_Warning, OkulFormat("Failed to write \"%s\".", path.string().c_str()));
}

// The cross and rings marking a point in the exported pictures.
void OkulDrawPointMark(cv::Mat& image, cv::Point p)
{
    cv::line(image, cv::Point(p.x + 16, p.y), cv::Point(p.x - 16, p.y), cv::Scalar(255, 255, 255), 2, cv::LINE_8);
    cv::line(image, cv::Point(p.x, p.y + 16), cv::Point(p.x, p.y - 16), cv::Scalar(255, 255, 255), 2, cv::LINE_8);
    cv::circle(image, p, 8, cv::Scalar(255, 255, 255), cv::FILLED);
    cv::circle(image, p, 6, cv::Scalar(0, 0, 0), cv::FILLED);
}

cv::Point OkulPixelOf(const glm::vec2& p)
{
    return cv::Point(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

// A usable capture: 8-bit grey (colour captures are converted), not empty.
bool OkulToGrey(const cv::Mat& in, cv::Mat& out)
{
    if (in.empty() || in.depth() != CV_8U) return false;
    if (in.channels() == 1)
        out = in;
    else if (in.channels() == 3)
        cv::cvtColor(in, out, cv::COLOR_BGR2GRAY);
    else if (in.channels() == 4)
        cv::cvtColor(in, out, cv::COLOR_BGRA2GRAY);
    else
        return false;
    return true;
}

// The camera's capture of the projector: every image there, of one size, 8-bit grey. An abort
// is looked at before every image, so that a stop waits for one image at most; false then.
bool OkulLoadImageSet(const OkulWorkerCamera& camera, const OkulWorkerProjector& projector, const fs::path& stage1,
                  std::vector<cv::Mat>& images, OkulWorkerHost& host)
{
    images.clear();
    const size_t count = static_cast<size_t>(GrayCodeImageCount(projector.resolution.x, projector.resolution.y));
    if (!camera.images.empty())
    {
        if (camera.images.size() != count) return false;
        for (const cv::Mat& image : camera.images)
        {
            cv::Mat grey;
            if (host.IsAborted() || !OkulToGrey(image, grey)) return false;
            images.push_back(grey);
        }
    }
    else
    {
        std::vector<fs::path> paths;
        if (!FindSavedImageSet(stage1, projector.id, projector.resolution, camera.id, paths, -1)) return false;
        if (paths.size() != count) return false;
        for (const fs::path& path : paths)
        {
            // Each read is a step of its own: an abort meanwhile ends the load at once.
            cv::Mat image;
            const bool read =
                ReadOkulGreyImageUnlessStopped(path.string(), image, [&host] { return host.IsAborted(); });
            if (!read || image.empty()) return false;
            images.push_back(image);
        }
    }
    for (const cv::Mat& image : images)
        if (image.size() != images.front().size()) return false;
    return true;
}

struct OkulGroupPoints
{
    bool exists = false;
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> projectors;
};

// Decodes one point of A into B; false when it was dropped.
void OkulDecodePoint(const OkulPointRecord& a, const std::vector<cv::Mat>& patterns, const cv::Mat& white,
                 const cv::Mat& black, const OkulGrayCodeDecoder& decoder, int k, int whiteThreshold,
                 int blackThreshold, OkulPairRecord& b, OkulWorkerHost& host)
{
    const int x = static_cast<int>(std::lround(a.camera.x));
    const int y = static_cast<int>(std::lround(a.camera.y));
    const cv::Rect window(x - k, y - k, 2 * k + 1, 2 * k + 1);
    const cv::Rect inside = window & cv::Rect(0, 0, white.cols, white.rows);
    cv::Mat columns, rows, flags;
    if (!inside.empty()) decoder.DecodeRect(patterns, inside, columns, rows, flags);

    int outside = 0;
    int lowContrast = 0;
    int failed = 0;
    std::vector<cv::Point2f> cameraPixels;
    std::vector<cv::Point2f> projectorPixels;
    for (int dx = -k; dx <= k; ++dx)
    {
        for (int dy = -k; dy <= k; ++dy)
        {
            const int px = x + dx;
            const int py = y + dy;
            if (px < 0 || py < 0 || px >= white.cols || py >= white.rows)
            {
                ++outside;
                continue;
            }
            const int w = white.at<uint8_t>(py, px);
            const int d = w - static_cast<int>(black.at<uint8_t>(py, px));
            // A pixel the projector's white leaves under the white threshold, or whose white and
            // black differ by no more than the black threshold, is too faint to read its stripes.
            if (w < whiteThreshold || d <= blackThreshold)
            {
                ++lowContrast;
                continue;
            }
            const int r = py - inside.y;
            const int c = px - inside.x;
            // Every bright enough pixel that decodes inside the picture is taken, a faint stripe
            // of the finest patterns or not: the homography's RANSAC drops the ones that decoded
            // wrong. Taking only the pixels the decoder flags (a stripe and its inverse closer
            // than the white threshold) would refuse every point of a capture whose stripes are
            // all sharp, as a rendered camera's are, and take pixels that decode outside the
            // picture.
            const int column = columns.at<uint16_t>(r, c);
            const int row = rows.at<uint16_t>(r, c);
            if (column < decoder.Width() && row < decoder.Height())
            {
                cameraPixels.emplace_back(static_cast<float>(px), static_cast<float>(py));
                projectorPixels.emplace_back(static_cast<float>(column), static_cast<float>(row));
            }
            else
                ++failed;
        }
    }
    const size_t needed = static_cast<size_t>(std::max(k * k, 1));
    if (cameraPixels.size() < needed)
    {
        host.Log(OkulLog_Okul, OkulLevel_Warning,
                 OkulFormat("Pixel (%d, %d) skipped. ErrorCode: e%03d-%03d-%03d.", x, y, outside, lowContrast, failed));
        return;
    }
    cv::Mat h;
    try
    {
        h = cv::findHomography(cameraPixels, projectorPixels, cv::RANSAC, 10.0, cv::noArray(), 2000, 0.995);
    }
    catch (const cv::Exception&)
    {
        h.release();
    }
    if (h.empty() || h.rows != 3 || h.cols != 3)
    {
        host.Log(OkulLog_Okul, OkulLevel_Warning, OkulFormat("Pixel (%d, %d) skipped. ErrorCode: h001.", x, y));
        return;
    }
    h.convertTo(h, CV_64F);
    // The homography maps pixel indices, each standing for its pixel's centre. The world point
    // was taken at its position on the image, which is half a pixel short of the centre of the
    // pixel it falls in (a cell centre of the auto-generated points lies on a pixel corner), and
    // may fall in the pixel before the one its position names when the product of a normalized
    // position and the image size comes out a hair low: read at the pixel it would miss by, a
    // point's projector pixel belongs to a spot up to a pixel away from its world point, which
    // pulls the projector's lens wide and its pose along its axis.
    double cx = x, cy = y;
    if (a.cameraPosition.x >= 0.0f && a.cameraPosition.y >= 0.0f)
    {
        cx = double(a.cameraPosition.x) - 0.5;
        cy = double(a.cameraPosition.y) - 0.5;
    }
    const double hx = h.at<double>(0, 0) * cx + h.at<double>(0, 1) * cy + h.at<double>(0, 2);
    const double hy = h.at<double>(1, 0) * cx + h.at<double>(1, 1) * cy + h.at<double>(1, 2);
    const double hw = h.at<double>(2, 0) * cx + h.at<double>(2, 1) * cy + h.at<double>(2, 2);
    const double mx = hx / hw;
    const double my = hy / hw;
    if (!std::isfinite(mx) || !std::isfinite(my)) return;
    OkulPointRecord point = a;
    point.projector = glm::vec2(static_cast<float>(mx), static_cast<float>(my));
    b.points.push_back(point);
}

struct OkulRunContext
{
    const OkulWorkerInput& input;
    OkulWorkerHost& host;
    std::vector<OkulPairRecord> pairs;
    std::optional<OkulGrayCodeDecoder> decoder;
    bool support = false;
};

// One camera of the current group; false when the run was aborted while decoding.
bool OkulProcessCamera(OkulRunContext& run, int group, int index, std::vector<cv::Mat>& images, OkulGroupPoints& points)
{
    OkulWorkerHost& host = run.host;
    const OkulWorkerSettings& settings = run.input.settings;
    const OkulWorkerGroup& g = run.input.groups[group];
    const OkulWorkerCamera& camera = g.cameras[index];
    const OkulWorkerProjector& projector = g.projector;
    const fs::path& root = run.input.workingFolder;

    host.SelectCamera(group, index);
    host.Log(OkulLog_Okul, OkulLevel_Info, OkulFormat("Selecting camera \"%s\".", camera.name.c_str()));
    if (images.size() < 2) return true;

    const cv::Mat black = images.back();
    images.pop_back();
    const cv::Mat white = images.back();
    images.pop_back();

    // An empty mask leaves the whole picture usable; one of another size is stretched to it.
    cv::Mat mask;
    if (camera.mask.empty() || camera.mask.type() != CV_8UC1)
        mask = cv::Mat(white.size(), CV_8UC1, cv::Scalar(255));
    else if (camera.mask.size() != white.size())
        cv::resize(camera.mask, mask, white.size(), 0.0, 0.0, cv::INTER_NEAREST);
    else
        mask = camera.mask;
    cv::Mat whiteMasked, blackMasked;
    cv::bitwise_and(white, mask, whiteMasked);
    if (settings.autoThresholds) cv::bitwise_and(black, mask, blackMasked);

    host.Log(OkulLog_Okul, OkulLevel_Info, "Exporting mask images.");
    host.SetCameraStage(5);
    // Every image written is a wait of its own: an abort is looked at before each.
    if (host.IsAborted()) return false;
    OkulWriteImage(root / kOkulStage2, OkulFormat("Mask+Viewport_C%u_P%u.png", camera.id, projector.id), whiteMasked, host);
    if (host.IsAborted()) return false;
    OkulWriteImage(root / kOkulStage2, OkulFormat("Mask_C%u_P%u.png", camera.id, projector.id), mask, host);

    OkulPairRecord a;
    a.cameraId = camera.id;
    a.cameraName = camera.name;
    a.cameraResolution = glm::ivec2(white.cols, white.rows);
    a.projectorId = projector.id;
    a.projectorName = projector.name;
    a.projectorResolution = projector.resolution;
    host.Log(OkulLog_Okul, OkulLevel_Info, OkulFormat("Using \"%s\" data set.", OkulDataSetLabel(settings.dataSet)));
    ThresholdCameraPoints(camera, settings, a, whiteMasked, blackMasked, host);
    if (settings.autoThresholds)
    {
        host.Log(OkulLog_Points, OkulLevel_Info, OkulFormat("White threshold == %d.", a.whiteThreshold));
        host.Log(OkulLog_Points, OkulLevel_Info, OkulFormat("Black threshold == %d.", a.blackThreshold));
    }
    host.Log(OkulLog_Points, OkulLevel_Info, OkulFormat("Found %d suitable points.", static_cast<int>(a.points.size())));

    if (host.IsAborted()) return false;
    host.Log(OkulLog_Okul, OkulLevel_Info, "Exporting mask with points.");
    host.SetCameraStage(9);
    {
        cv::Mat marks(white.size(), CV_8UC3, cv::Scalar(0, 0, 0));
        for (const OkulPointRecord& p : a.points) OkulDrawPointMark(marks, OkulPixelOf(p.camera));
        OkulWriteImage(root / kOkulStage2, OkulFormat("Mask_with_points_C%u_P%u.png", camera.id, projector.id), marks, host);
    }

    if (host.IsAborted()) return false;
    host.SetCameraStage(10);
    OkulPairRecord b = a;
    b.points.clear();
    host.Log(OkulLog_Okul, OkulLevel_Info, "Calculating corresponding points for projector.");
    const int k = std::clamp(settings.kernel, 2, kOkulLargestKernel) / 2;
    const int whiteThreshold = settings.autoThresholds ? a.whiteThreshold : settings.whiteThreshold;
    const int blackThreshold = settings.autoThresholds ? a.blackThreshold : settings.blackThreshold;
    b.whiteThreshold = static_cast<uint8_t>(std::clamp(whiteThreshold, 0, 255));
    b.blackThreshold = static_cast<uint8_t>(std::clamp(blackThreshold, 0, 255));
    host.Log(OkulLog_Okul, OkulLevel_Info, OkulFormat("Thresholds: W == %d, B == %d", whiteThreshold, blackThreshold));
    run.decoder->SetWhiteThreshold(whiteThreshold);
    for (const OkulPointRecord& p : a.points)
    {
        OkulDecodePoint(p, images, white, black, *run.decoder, k, whiteThreshold, blackThreshold, b, host);
        if (host.IsAborted()) return false;
    }

    points.exists = true;
    for (const OkulPointRecord& p : b.points)
    {
        points.worlds.push_back(p.world);
        points.projectors.push_back(p.projector);
    }
    host.Log(OkulLog_Okul, OkulLevel_Info,
             OkulFormat("Found %d world-camera-projector point combinations.", static_cast<int>(points.worlds.size())));
    host.SetCameraStage(11);
    {
        cv::Mat marks(projector.resolution.y, projector.resolution.x, CV_8UC3, cv::Scalar(0, 0, 0));
        for (const glm::vec2& p : points.projectors) OkulDrawPointMark(marks, OkulPixelOf(p));
        OkulWriteImage(root / kOkulStage3, OkulFormat("Points_P%u.png", projector.id), marks, host);
    }
    run.pairs.push_back(std::move(b));
    return true;
}

// The run ends at once with the abort's error; no pairs file, no "Calibration finished.".
void OkulEndAborted(OkulWorkerHost& host)
{
    host.SetError(host.UserAborted() ? "Calibration aborted by user" : "Calibration aborted by application");
    host.SetCalibrationStage(6);
}

void OkulExportPatterns(OkulRunContext& run, glm::ivec2 size)
{
    OkulWorkerHost& host = run.host;
    host.SetProjectorStage(3);
    host.Log(OkulLog_Okul, OkulLevel_Info, "Exporting patterns");
    // OpenCV makes the patterns pixel by pixel, half a second at 1920 x 1080: a step of its own.
    auto made = std::make_shared<std::vector<cv::Mat>>();
    if (!RunOkulStepUnlessStopped([made, size] { *made = MakeGrayCodeImages(size.x, size.y); },
                                  [&host] { return host.IsAborted(); }))
        return;
    const std::vector<cv::Mat>& patterns = *made;
    host.SetProgress(static_cast<int32_t>(patterns.size()), 0);
    for (size_t i = 0; i < patterns.size() && !host.IsAborted(); ++i)
    {
        if (patterns[i].rows > 0 && patterns[i].cols > 0)
            OkulWriteImage(run.input.workingFolder / kOkulStage0,
                       OkulFormat("PATTERN_%dx%d_%03d.png", size.x, size.y, static_cast<int>(i)), patterns[i], host);
        host.SetProgressCurrent(static_cast<int32_t>(i + 1));
    }
    if (host.IsAborted()) return;
    host.Log(OkulLog_Okul, OkulLevel_Success, "Patterns exported.");
}
} // namespace

std::string OkulFormat(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string OkulLocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %X", &local);
    return text;
}

// ---- the host without a controller ---------------------------------------------------------------

void OkulWorkerHost::LogWaitEnd(const char* step)
{
    if (UserAborted()) Log(OkulLog_Okul, OkulLevel_Warning, OkulFormat("Aborted by user (%s).", step));
}

void OkulWorkerState::Log(int32_t kind, int32_t level, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({kind, level, text});
    }
    if (!forwardToLog) return;
    const char* category = kind == OkulLog_Images ? "OkulIMG" : kind == OkulLog_Points ? "OkulPTS" : "Okul";
    if (kind >= OkulLog_Okul && kind <= OkulLog_Points) LogMessage(category, level, "%s", text.c_str());
}

void OkulWorkerState::SetError(const std::string& text)
{
    errorText = text;
    errorCode = 1;
}

bool OkulWorkerState::Logged(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const LogLine& l) { return l.text == text; });
}

std::vector<OkulWorkerState::LogLine> OkulWorkerState::Lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

// ---- images and points ---------------------------------------------------------------------------

bool FindSavedImageSet(const fs::path& stage1, uint32_t projectorId, glm::ivec2 projectorResolution,
                       uint32_t cameraId, std::vector<fs::path>& paths, int index)
{
    std::error_code ec;
    if (!fs::is_directory(stage1, ec)) return false;
    const auto name = [&](int i) { return stage1 / OkulFormat("C%u_P%u_IMG%03d.png", cameraId, projectorId, i); };
    if (index >= 0)
    {
        const fs::path path = name(index);
        if (!fs::is_regular_file(path, ec)) return false;
        paths.push_back(path);
        return true;
    }
    const int count = GrayCodeImageCount(projectorResolution.x, projectorResolution.y);
    for (int i = 0; i < count; ++i)
    {
        const fs::path path = name(i);
        if (!fs::is_regular_file(path, ec)) return false;
        paths.push_back(path);
    }
    return true;
}

bool ThresholdCameraPoints(const OkulWorkerCamera& camera, const OkulWorkerSettings& settings, OkulPairRecord& pair,
                           const cv::Mat& whiteMasked, const cv::Mat& blackMasked, OkulWorkerHost& host)
{
    host.SetCameraStage(4);
    host.Log(OkulLog_Points, OkulLevel_Info, "Filtering camera points from captured images");
    host.SetCameraStage(6);
    if (!camera.candidates.empty())
        host.Log(OkulLog_Points, OkulLevel_Info,
                 OkulFormat("Thresholding %d possible points from captured images.",
                        static_cast<int>(camera.candidates.size())));

    const bool support = settings.supportLogging || IsRemoteSupportMode();
    const bool haveBlack = !blackMasked.empty() && blackMasked.size() == whiteMasked.size();
    int minWhite = 255;
    int maxBlack = 0;
    const auto consider = [&](glm::vec2 position, const glm::vec3& world) {
        // Compared as floats first: a position far off the picture has no int to truncate to.
        if (!(position.x < static_cast<float>(whiteMasked.cols)) || !(position.y < static_cast<float>(whiteMasked.rows)))
            return;
        const int px = static_cast<int>(position.x);
        const int py = static_cast<int>(position.y);
        if (px < 0 || py < 0 || px >= whiteMasked.cols || py >= whiteMasked.rows) return;
        const int w = whiteMasked.at<uint8_t>(py, px);
        OkulPointRecord point;
        point.world = world;
        point.camera = glm::vec2(static_cast<float>(px), static_cast<float>(py));
        point.cameraPosition = position;
        if (settings.autoThresholds)
        {
            const int b = haveBlack ? blackMasked.at<uint8_t>(py, px) : 0;
            if (support)
                host.Log(OkulLog_Points, OkulLevel_Info, OkulFormat("PT at %d,%d => W=%d, B=%d", px, py, w, b));
            if (w == 0 || w == b) return;
            minWhite = std::min(minWhite, w);
            maxBlack = std::max(maxBlack, b);
            point.white = w;
            point.black = b;
        }
        else if (w == 0 || w < settings.blackThreshold)
            return;
        pair.points.push_back(point);
    };
    // A position left of or above the picture is outside, not truncated onto its first pixel.
    for (const OkulCandidatePoint& c : camera.candidates)
    {
        if (!(c.u >= 0.0f) || !(c.v >= 0.0f)) continue;
        consider(glm::vec2(whiteMasked.cols * c.u, whiteMasked.rows * c.v), c.world);
    }
    if (settings.includeCameraPoints && camera.calibrationPoints.size() >= static_cast<size_t>(6))
    {
        host.SetCameraStage(8);
        host.Log(OkulLog_Points, OkulLevel_Info,
                 OkulFormat("Including %d suitable camera calibration points.",
                        static_cast<int>(camera.calibrationPoints.size())));
        for (const OkulCameraCalibrationPoint& c : camera.calibrationPoints)
        {
            if (!(c.pixel.x >= 0.0f) || !(c.pixel.y >= 0.0f)) continue;
            consider(c.pixel, c.world);
        }
    }
    pair.whiteThreshold = static_cast<uint8_t>(minWhite);
    pair.blackThreshold = static_cast<uint8_t>(maxBlack);
    return true;
}

// ---- pairs file ----------------------------------------------------------------------------------

fs::path PairsFilePath(const fs::path& workingFolder) { return workingFolder / kOkulStage1 / "OkulCalibrationPairs.json"; }

std::string PairsFileText(const std::vector<OkulPairRecord>& pairs, const std::string& date)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    const auto pair2 = [&w](double a, double b) {
        w.StartArray();
        w.Double(a);
        w.Double(b);
        w.EndArray();
    };
    const auto ints2 = [&w](int a, int b) {
        w.StartArray();
        w.Int(a);
        w.Int(b);
        w.EndArray();
    };
    w.StartObject();
    w.Key("Date");
    w.String(date.c_str());
    w.Key("Pairs");
    w.StartArray();
    for (const OkulPairRecord& p : pairs)
    {
        w.StartObject();
        w.Key("PROJ.id");
        w.Uint(p.projectorId);
        w.Key("PROJ.name");
        w.String(p.projectorName.c_str());
        w.Key("PROJ.res");
        ints2(p.projectorResolution.x, p.projectorResolution.y);
        w.Key("CAM.id");
        w.Uint(p.cameraId);
        w.Key("CAM.name");
        w.String(p.cameraName.c_str());
        w.Key("CAM.res");
        ints2(p.cameraResolution.x, p.cameraResolution.y);
        w.Key("CAM.thr.white");
        w.Uint(p.whiteThreshold);
        w.Key("CAM.thr.black");
        w.Uint(p.blackThreshold);
        w.Key("AutoGenerated");
        w.Bool(true);
        w.Key("PTS.Count");
        w.Int(static_cast<int>(p.points.size()));
        w.Key("PTS");
        w.StartArray();
        for (const OkulPointRecord& pt : p.points)
        {
            w.StartObject();
            w.Key("World");
            w.StartArray();
            for (int i = 0; i < 3; ++i) w.Double(pt.world[i]);
            w.EndArray();
            w.Key("Camera");
            pair2(pt.camera.x, pt.camera.y);
            if (pt.white != -1 || pt.black != -1)
            {
                w.Key("Thresholds(W+B)");
                ints2(pt.white, pt.black);
            }
            w.Key("Projector");
            pair2(pt.projector.x, pt.projector.y);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

bool WritePairsFile(const fs::path& path, const std::vector<OkulPairRecord>& pairs)
{
    const std::string text = PairsFileText(pairs, OkulLocalTimeText());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.close();
    return !out.fail();
}

// ---- the run -------------------------------------------------------------------------------------

namespace
{
void OkulRunGroups(const OkulWorkerInput& input, OkulWorkerHost& host, std::vector<OkulCalibrationResult>& results)
{
    host.ClearAbort();
    OkulRunContext run{input, host, {}, std::nullopt, input.settings.supportLogging || IsRemoteSupportMode()};
    const fs::path stage1 = input.workingFolder / kOkulStage1;

    // Which sets are not on disk yet (sets handed over in memory are never missing).
    std::vector<OkulMissingCapture> missing;
    for (size_t g = 0; g < input.groups.size(); ++g)
    {
        const OkulWorkerGroup& group = input.groups[g];
        OkulMissingCapture capture;
        capture.group = static_cast<int32_t>(g);
        const size_t count =
            static_cast<size_t>(GrayCodeImageCount(group.projector.resolution.x, group.projector.resolution.y));
        for (size_t c = 0; c < group.cameras.size(); ++c)
        {
            const OkulWorkerCamera& camera = group.cameras[c];
            if (!camera.images.empty()) continue;
            std::vector<fs::path> paths;
            if (!FindSavedImageSet(stage1, group.projector.id, group.projector.resolution, camera.id, paths, -1) ||
                paths.size() != count)
                capture.cameras.push_back(static_cast<int32_t>(c));
        }
        if (!capture.cameras.empty()) missing.push_back(std::move(capture));
    }
    if (missing.empty())
        host.Log(OkulLog_Okul, OkulLevel_Info, "All images loaded from drive successfully.");
    else if (!host.CaptureMissing(missing) || host.IsAborted())
    {
        // A capture that timed out or was aborted fails the run; nothing is calibrated.
        OkulEndAborted(host);
        return;
    }

    host.SetCalibrationStage(4);
    glm::ivec2 decoderSize{0, 0};
    for (size_t gi = 0; gi < input.groups.size(); ++gi)
    {
        if (host.IsAborted())
        {
            OkulEndAborted(host);
            return;
        }
        const OkulWorkerGroup& group = input.groups[gi];
        const OkulWorkerProjector& projector = group.projector;
        const int g = static_cast<int>(gi);
        host.SelectGroup(g);
        host.SetProjectorStage(0);

        std::vector<std::vector<cv::Mat>> sets(group.cameras.size());
        // Aborted, the group's pictures (hundreds of megabytes at 3840 x 2160) are let go on a
        // thread of their own: the stop does not wait for them to be freed.
        struct LetGoWhenAborted
        {
            OkulWorkerHost& host;
            std::vector<std::vector<cv::Mat>>& sets;
            ~LetGoWhenAborted()
            {
                if (host.IsAborted())
                    LetGoOkulDetached(std::make_shared<std::vector<std::vector<cv::Mat>>>(std::move(sets)));
            }
        } letGo{host, sets};
        bool loaded = true;
        for (size_t c = 0; c < group.cameras.size() && loaded; ++c)
            loaded = OkulLoadImageSet(group.cameras[c], projector, stage1, sets[c], host);
        if (host.IsAborted())
        {
            OkulEndAborted(host);
            return;
        }
        if (!loaded)
        {
            host.Log(OkulLog_Okul, OkulLevel_Warning,
                     OkulFormat("Failed to load all image sets for \"%s\".", projector.name.c_str()));
            continue;
        }
        host.Log(OkulLog_Okul, OkulLevel_Success, OkulFormat("All image sets for \"%s\" loaded.", projector.name.c_str()));

        if (!run.decoder || projector.resolution != decoderSize)
        {
            host.SetProjectorStage(2);
            host.Log(OkulLog_Okul, OkulLevel_Info,
                     OkulFormat("Generating graycodes (%dx%d px)", projector.resolution.x, projector.resolution.y));
            run.decoder.emplace(projector.resolution.x, projector.resolution.y);
            decoderSize = projector.resolution;
            host.Log(OkulLog_Okul, OkulLevel_Success,
                     OkulFormat("%d graycode images generated.",
                            GrayCodeImageCount(projector.resolution.x, projector.resolution.y)));
            if (run.support) OkulExportPatterns(run, projector.resolution);
        }
        if (host.IsAborted())
        {
            OkulEndAborted(host);
            return;
        }
        // Every set must decode at this resolution: the right count of one-channel pictures.
        bool decodable = true;
        for (const std::vector<cv::Mat>& set : sets)
            if (set.size() < 2 || !run.decoder->CanDecode(std::vector<cv::Mat>(set.begin(), set.end() - 2)))
                decodable = false;
        if (!decodable)
        {
            host.Log(OkulLog_Okul, OkulLevel_Warning,
                     OkulFormat("Failed to load all image sets for \"%s\".", projector.name.c_str()));
            continue;
        }

        host.SetProjectorStage(6);
        host.SetProgress(static_cast<int32_t>(group.cameras.size()), 0);
        OkulGroupPoints points;
        for (size_t c = 0; c < group.cameras.size(); ++c)
        {
            host.SetProgressCurrent(static_cast<int32_t>(c));
            if (!OkulProcessCamera(run, g, static_cast<int>(c), sets[c], points))
            {
                OkulEndAborted(host);
                return;
            }
        }

        host.SetProjectorStage(7);
        host.Log(OkulLog_Okul, OkulLevel_Info, OkulFormat("Calibrating \"%s\".", projector.name.c_str()));
        if (!points.exists)
        {
            host.ClearUserAbort();
            host.SetError("Calibration aborted by application");
            host.SetCalibrationStage(6);
            return;
        }
        if (points.worlds.size() < static_cast<size_t>(kOkulMinWorldPoints))
        {
            results.push_back(InsufficientPointsResult(projector, points.worlds, points.projectors, host));
            continue;
        }
        if (host.IsAborted())
        {
            OkulEndAborted(host);
            return;
        }
        const bool calibrated =
            CalibrateOkulProjector(projector, input.settings, points.worlds, points.projectors, host, results);
        if (host.IsAborted())
        {
            OkulEndAborted(host);
            return;
        }
        if (!calibrated) continue;
        if (host.WaitForProjector(g))
        {
            host.LogWaitEnd("Projector disable");
            OkulEndAborted(host);
            return;
        }
    }

    const fs::path pairsPath = PairsFilePath(input.workingFolder);
    {
        std::error_code ec;
        fs::create_directories(pairsPath.parent_path(), ec);
    }
    if (WritePairsFile(pairsPath, run.pairs))
        host.Log(OkulLog_Okul, OkulLevel_Success, OkulFormat("\"%s\" exported.", pairsPath.string().c_str()));

    host.SetCalibrationStage(5);
    if (host.EnableProjectorsAndWait())
    {
        host.LogWaitEnd("Projectors enable");
        OkulEndAborted(host);
        return;
    }
    host.Log(OkulLog_Okul, OkulLevel_Success, "Calibration finished.");
    host.SetCalibrationStage(6);
}
} // namespace

void RunOkulCalibrationWorker(const OkulWorkerInput& input, OkulWorkerHost& host,
                              std::vector<OkulCalibrationResult>& results)
{
    // The run is a thread's whole body: whatever a library throws ends the run as failed
    // instead of the program.
    try
    {
        OkulRunGroups(input, host, results);
    }
    catch (const std::exception& e)
    {
        host.Log(OkulLog_Okul, OkulLevel_Error, OkulFormat("ERROR: %s", e.what()));
        host.SetError(e.what());
        host.SetCalibrationStage(6);
    }
    catch (...)
    {
        host.Log(OkulLog_Okul, OkulLevel_Error, "UNKNOWN ERROR");
        host.SetError("Unknown error.");
        host.SetCalibrationStage(6);
    }
}
