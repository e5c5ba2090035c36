// Loading an Okul v2 run's images and finding the pattern dots in what each camera saw.
#include "calibration/okul2/PointCloudResolver.h"

#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul2/OkulWorkerLog.h"
#include "core/util/LogMessage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
std::string Format(const char* format, int a, int b, int c)
{
    char text[96];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A stop raised by the flow that runs the work (a camera removed, the run aborted): the work
// ends at the next image, camera or step instead of holding whoever waits for it.
bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

bool StoppedLoading()
{
    OkulLog(LogLevel_Info, "Loading of images stopped.");
    return false;
}

// The flow's stop as a step's stop; none when the flow has none.
std::function<bool()> StopOf(const std::atomic<bool>* stop)
{
    if (!stop) return {};
    return [stop] { return stop->load(); };
}

// A step that cannot be broken into (an image read or written whole, a detection over a whole
// picture): with a stop it runs detached (OkulDetachedStep.h), so that a raised stop goes on at
// once and leaves it to end by itself; without one it is a plain call. False when stopped.
bool RunStep(std::function<void()> step, const std::atomic<bool>* stop)
{
    return RunOkulStepUnlessStopped(std::move(step), StopOf(stop));
}

// Unreadable files become empty images; the callers decide what an empty image means. False
// when the stop was raised first (nothing read).
bool ReadGray(const fs::path& path, cv::Mat& out, const std::atomic<bool>* stop)
{
    return ReadOkulGreyImageUnlessStopped(path.string(), out, StopOf(stop));
}

// The three digits just before a four-character extension; -1 when they are not digits.
int PatternIndexOf(const std::string& name)
{
    if (name.size() < 7) return -1;
    const std::string digits = name.substr(name.size() - 7, 3);
    int value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool WorkingDirectoryReady(const fs::path& workingDirectory)
{
    std::error_code error;
    if (!workingDirectory.empty() && !IsFolder(workingDirectory)) fs::create_directories(workingDirectory, error);
    if (workingDirectory.empty() || !IsFolder(workingDirectory))
    {
        OkulLog(LogLevel_Error, "Working directory does not exist.");
        return false;
    }
    return true;
}

bool SameGray8(const cv::Mat& a, const cv::Mat& b)
{
    return !a.empty() && !b.empty() && a.size() == b.size() && a.type() == CV_8UC1 && b.type() == CV_8UC1;
}

bool Contains(const cv::Mat& image, int x, int y)
{
    return !image.empty() && image.type() == CV_8UC1 && x >= 0 && y >= 0 && x < image.cols && y < image.rows;
}
}

cv::SimpleBlobDetector::Params BlobDetectorParams(const BlobDetectorSettings& s)
{
    cv::SimpleBlobDetector::Params p;
    // The settings hold whole grey levels and their panel offers a step of 0, which OpenCV
    // refuses (every detection of the run would throw): a step below one is the finest, one.
    p.thresholdStep = s.thresholdStep >= 1.0f ? s.thresholdStep : 1.0f;
    p.minThreshold = s.minThreshold;
    p.maxThreshold = s.maxThreshold;
    p.filterByArea = s.filterByArea;
    p.minArea = float(s.minArea);
    p.maxArea = float(s.maxArea);
    p.filterByCircularity = s.filterByCircularity;
    p.minCircularity = s.minCircularity;
    p.filterByConvexity = s.filterByConvexity;
    p.minConvexity = s.minConvexity;
    p.filterByInertia = s.filterByInertia;
    p.minInertiaRatio = s.minInertiaRatio;
    p.filterByColor = s.filterByColor;
    p.blobColor = uchar(s.blobColor);
    return p;
}

std::string ProjectorPatternFileName(int width, int height, int index)
{
    return Format("Pattern_%dx%d_IMG%03d.png", width, height, index);
}

std::string CameraCaptureFileName(uint32_t cameraId, uint32_t projectorId, int index)
{
    char text[96];
    std::snprintf(text, sizeof(text), "C%u_P%u_IMG%03d.png", cameraId, projectorId, index);
    return text;
}

std::string BlobPreviewFileName(uint32_t cameraId, uint32_t projectorId)
{
    char text[96];
    std::snprintf(text, sizeof(text), "C%u_P%u_blob.png", cameraId, projectorId);
    return text;
}

bool LoadPatternImages(const fs::path& workingDirectory, int dotBoxSize, const std::vector<ResolverUnitInput>& groups,
                       PointCloudResolver& resolver, ResolverLoadProgress* progress, const std::atomic<bool>* stop)
{
    if (!WorkingDirectoryReady(workingDirectory)) return false;

    resolver.units.clear();
    for (const ResolverUnitInput& group : groups)
    {
        ResolverUnit unit;
        unit.projectorId = group.projectorId;
        unit.projectorName = group.projectorName;
        for (const ResolverCameraInput& input : group.cameras)
        {
            ResolverCamera camera;
            camera.cameraId = input.cameraId;
            camera.name = input.name;
            camera.K = input.K.clone();
            camera.D = input.D.clone();
            unit.cameras.push_back(std::move(camera));
        }
        resolver.units.push_back(std::move(unit));
    }

    const fs::path patternsFolder = workingDirectory / kPatternsFolder;
    if (!IsFolder(patternsFolder))
    {
        OkulLog(LogLevel_Error, "Working patterns directory does not exist.");
        return false;
    }

    int imageCount = 0;
    std::shared_ptr<VorexaDotPattern> pattern;
    const ResolverUnitInput* previous = nullptr;
    for (size_t u = 0; u < resolver.units.size(); ++u)
    {
        ResolverUnit& unit = resolver.units[u];
        const ResolverUnitInput& group = groups[u];
        unit.width = group.width;
        unit.height = group.height;
        char namePattern[96];
        std::snprintf(namePattern, sizeof(namePattern), "Pattern_%dx%d_IMG.*", unit.width, unit.height);
        const std::regex matcher(namePattern);

        const bool sameAsPrevious = previous && pattern && previous->width == group.width && previous->height == group.height;
        if (!sameAsPrevious)
        {
            pattern = MakeDotPattern(group.width, group.height, dotBoxSize);
            if (!pattern)
            {
                OkulLog(LogLevel_Error, "No dot pattern for %s at %d x %d.", unit.projectorName.c_str(),
                           group.width, group.height);
                return false;
            }
            imageCount += pattern->DotImageCount();
        }
        previous = &group;
        unit.pattern = pattern;
        const int count = pattern->DotImageCount();

        unit.patternImages.assign(size_t(count), cv::Mat());
        std::error_code error;
        for (fs::directory_iterator it(patternsFolder, error), end; !error && it != end; it.increment(error))
        {
            if (!it->is_regular_file(error)) continue;
            const std::string name = it->path().filename().string();
            if (!std::regex_match(name, matcher)) continue;
            const int index = PatternIndexOf(name);
            if (index < 0 || index >= count) continue;
            if (!ReadGray(it->path(), unit.patternImages[size_t(index)], stop)) return StoppedLoading();
        }
        for (const cv::Mat& image : unit.patternImages)
        {
            if (!image.empty()) continue;
            OkulLog(LogLevel_Error, "Not all patterns for %s found.", unit.projectorName.c_str());
            return false;
        }

        unit.dotColumns = pattern->columns;
        unit.dotRows = pattern->rows;
        unit.dotGrid.clear();
        unit.dotGrid.reserve(size_t(unit.dotColumns) * size_t(unit.dotRows));
        const int half = pattern->cellSize / 2;
        for (int i = 0; i < unit.dotRows; ++i)
            for (int j = 0; j < unit.dotColumns; ++j)
                unit.dotGrid.emplace_back(float(half + j * pattern->cellSize), float(half + i * pattern->cellSize));

        const fs::path cameraFolder = workingDirectory / kCameraImagesFolder;
        if (!IsFolder(cameraFolder))
        {
            OkulLog(LogLevel_Error, "Working patterns directory does not exist.");
            return false;
        }
        for (ResolverCamera& camera : unit.cameras)
        {
            camera.codeCaptures.assign(size_t(count - 3), cv::Mat());
            if (progress)
            {
                progress->total = count;
                progress->done = 0;
            }
            for (int k = 0; k < count; ++k)
            {
                const fs::path file = cameraFolder / CameraCaptureFileName(camera.cameraId, unit.projectorId, k);
                if (!IsFile(file))
                {
                    OkulLog(LogLevel_Error, "Failed to load images. Grab them again. Canceling ...");
                    return false;
                }
                cv::Mat image;
                if (!ReadGray(file, image, stop)) return StoppedLoading();
                if (k == 0) camera.black = image;
                else if (k == 1) camera.white = image;
                else if (k == 2) camera.allDots = image;
                else camera.codeCaptures[size_t(k - 3)] = image;
                if (progress) progress->done = k + 1;
            }
            imageCount += count;
        }
    }
    OkulLog(LogLevel_Info, "Expected number of images found (%d)", imageCount);
    return true;
}

cv::Point2f RefineBlobCentre(const cv::Mat& image, cv::Point2f position, float radius)
{
    if (image.empty() || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(radius))
        return position;
    const int a = int(std::lround(radius)) + 2;
    if (a <= 0) return position;
    const cv::Rect window(int(std::lround(position.x)) - a, int(std::lround(position.y)) - a, 2 * a, 2 * a);
    const cv::Rect cut = window & cv::Rect(0, 0, image.cols, image.rows);
    if (cut.empty()) return position;
    const cv::Moments m = cv::moments(image(cut), false);
    if (m.m00 == 0.0) return position;
    return {float(m.m10 / m.m00 + cut.x), float(m.m01 / m.m00 + cut.y)};
}

DecodedDot DecodeDotIdentity(cv::Point2f position, const std::vector<cv::Mat>& codeCaptures,
                             const VorexaDotPattern& pattern, const cv::Mat& allDots, const cv::Mat& black)
{
    DecodedDot dot;
    dot.position = position;
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return dot;
    const int x = int(std::lround(position.x));
    const int y = int(std::lround(position.y));
    if (!Contains(allDots, x, y) || !Contains(black, x, y)) return dot;
    const int planes = pattern.columnBits + pattern.rowBits;
    if (int(codeCaptures.size()) < planes) return dot;
    for (int k = 0; k < planes; ++k)
        if (!Contains(codeCaptures[size_t(k)], x, y)) return dot;

    const int b = black.at<uchar>(y, x);
    const int c = int(allDots.at<uchar>(y, x)) - b;
    if (c < 15) return dot;
    const float threshold = float(b) + float(c) * 0.5f;

    int columnCode = 0;
    for (int k = 0; k < pattern.columnBits; ++k)
        if (float(codeCaptures[size_t(k)].at<uchar>(y, x)) > threshold) columnCode |= 1 << k;
    int rowCode = 0;
    for (int k = 0; k < pattern.rowBits; ++k)
        if (float(codeCaptures[size_t(pattern.columnBits + k)].at<uchar>(y, x)) > threshold) rowCode |= 1 << k;

    const int column = pattern.ColumnOfBits(columnCode);
    const int row = pattern.RowOfBits(rowCode);
    if (column < 0 || row < 0) return dot;
    dot.column = column;
    dot.row = row;
    dot.id = row * pattern.columns + column;
    dot.valid = true;
    return dot;
}

CameraDetection DetectCameraDots(ResolverCamera& camera, uint32_t projectorId, const VorexaDotPattern& pattern,
                                 const BlobDetectorSettings& settings, DetectionUse use, const fs::path& storeFolder,
                                 const std::atomic<bool>* stop)
{
    CameraDetection result;
    const char* name = camera.name.c_str();
    if (!SameGray8(camera.allDots, camera.black))
    {
        camera.blobImage = cv::Mat();
        if (use == DetectionUse::Reconstruction)
            OkulLog(LogLevel_Warning, "%s: No usable black and all-dots captures.", name);
        return result;
    }

    cv::Mat difference;
    if (Stopped(stop)) return result;
    cv::subtract(camera.allDots, camera.black, difference);

    // The detection over the whole picture is one step: two thirds of a second at 3840 x 2160.
    auto found = std::make_shared<std::vector<cv::KeyPoint>>();
    if (!RunStep(
            [found, difference, params = BlobDetectorParams(settings)] {
                cv::SimpleBlobDetector::create(params)->detect(difference, *found);
            },
            stop))
        return result;
    const std::vector<cv::KeyPoint>& keypoints = *found;
    if (Stopped(stop)) return result;
    result.candidates = int(keypoints.size());
    if (use == DetectionUse::Reconstruction)
        OkulLog(LogLevel_Info, "%s: Detected %d candidates. Filtering ...", name, result.candidates);

    std::vector<cv::Point2f> centres;
    centres.reserve(keypoints.size());
    for (const cv::KeyPoint& keypoint : keypoints)
        centres.push_back(RefineBlobCentre(difference, keypoint.pt, keypoint.size * 0.5f));

    if (Stopped(stop)) return result;
    cv::cvtColor(difference, camera.blobImage, cv::COLOR_GRAY2BGR);
    cv::drawKeypoints(camera.blobImage, keypoints, camera.blobImage, cv::Scalar(0, 255, 0),
                      cv::DrawMatchesFlags::DRAW_OVER_OUTIMG | cv::DrawMatchesFlags::DRAW_RICH_KEYPOINTS);

    const int arm = use == DetectionUse::Reconstruction ? 4 : 2;
    for (const cv::Point2f& centre : centres)
    {
        if (Stopped(stop)) return result;
        const DecodedDot dot = DecodeDotIdentity(centre, camera.codeCaptures, pattern, camera.allDots, camera.black);
        if (!dot.valid) continue;
        const cv::Point p(int(std::lround(centre.x)), int(std::lround(centre.y)));
        cv::line(camera.blobImage, p - cv::Point(arm, 0), p + cv::Point(arm, 0), cv::Scalar(0, 0, 0), 2, cv::LINE_8);
        cv::line(camera.blobImage, p - cv::Point(0, arm), p + cv::Point(0, arm), cv::Scalar(0, 0, 0), 2, cv::LINE_8);
        result.dots.push_back(dot);
    }
    // The preview says the same as the reconstruction: a blob whose identity could not be read is
    // not a valid dot, however many candidates there were.
    OkulLog(LogLevel_Info, "%s: Detected %d valid, high-precision blobs.", name, int(result.dots.size()));

    if (!storeFolder.empty() && !Stopped(stop))
    {
        std::error_code error;
        fs::create_directories(storeFolder, error);
        const fs::path file = storeFolder / BlobPreviewFileName(camera.cameraId, projectorId);
        if (use == DetectionUse::Preview || !IsFile(file))
        {
            OkulLog(LogLevel_Info, "Exporting initial blob detection for %s to \"%s\"", name,
                       file.string().c_str());
            // A colour picture: a third of a second at 3840 x 2160, one step.
            const OkulImageWrite write = WriteOkulImageUnlessStopped(file.string(), camera.blobImage, StopOf(stop));
            if (write.ended && !write.written)
                OkulLog(LogLevel_Error, "Could not write \"%s\".", file.string().c_str());
        }
    }
    return result;
}

DotObservations ObservationsOf(const CameraDetection& detection)
{
    DotObservations observations;
    for (const DecodedDot& dot : detection.dots)
        if (dot.valid) observations[dot.id] = dot.position;
    return observations;
}

bool PreviewBlobs(const fs::path& workingDirectory, const std::vector<ResolverUnitInput>& groups,
                  const BlobPreviewRequest& request, std::vector<std::pair<uint32_t, std::string>>& previews)
{
    if (!WorkingDirectoryReady(workingDirectory)) return false;
    OkulLog(LogLevel_Info, "Loading camera images ...");
    if (request.blobProjectorId == 0)
    {
        OkulLog(LogLevel_Warning, "No Projector selected. Cancelling loading of camera images ...");
        return false;
    }
    const auto stopped = [&request] {
        if (!Stopped(request.stop)) return false;
        OkulLog(LogLevel_Info, "Previews stopped.");
        return true;
    };
    auto resolver = std::make_shared<PointCloudResolver>();
    // Stopped, the pictures loaded so far (a gigabyte for four cameras at 3840 x 2160) are let go
    // on a thread of their own: the stop does not wait for them to be freed.
    struct LetGoWhenStopped
    {
        std::shared_ptr<PointCloudResolver>& resolver;
        const std::atomic<bool>* stop;
        ~LetGoWhenStopped()
        {
            if (Stopped(stop)) LetGoOkulDetached(std::move(resolver));
        }
    } letGo{resolver, request.stop};
    if (!LoadPatternImages(workingDirectory, request.dotBoxSize, groups, *resolver, nullptr, request.stop))
    {
        if (!stopped()) OkulLog(LogLevel_Error, "Failed to load images from directory. Canceling.");
        return false;
    }
    const bool blobs = request.previewIndex == 3;
    const fs::path previewFolder = workingDirectory / (blobs ? kPointCloudsFolder : kCameraImagesFolder);
    const int captureNumber = request.previewIndex == 1 ? 0 : request.previewIndex == 2 ? 1 : 2;

    OkulLog(LogLevel_Info, "Building blob detector.");
    for (ResolverUnit& unit : resolver->units)
    {
        if (unit.projectorId != request.blobProjectorId || !unit.pattern) continue;
        for (ResolverCamera& camera : unit.cameras)
        {
            if (stopped()) return false;
            bool listed = false;
            for (const auto& entry : previews) listed = listed || entry.first == camera.cameraId;
            if (listed) continue;
            if (request.detect && !camera.allDots.empty() && !camera.black.empty())
                DetectCameraDots(camera, unit.projectorId, *unit.pattern, request.settings, DetectionUse::Preview,
                                 request.storeCapturedImages ? workingDirectory / kPointCloudsFolder : fs::path(),
                                 request.stop);
            if (stopped()) return false;
            const fs::path file = previewFolder / (blobs ? BlobPreviewFileName(camera.cameraId, unit.projectorId)
                                                         : CameraCaptureFileName(camera.cameraId, unit.projectorId,
                                                                                 captureNumber));
            if (IsFile(file)) previews.emplace_back(camera.cameraId, file.string());
        }
    }
    resolver.reset();
    OkulLog(LogLevel_Info, "Found %d%s previews in \"%s\".%s", int(previews.size()),
               blobs ? " blob detection" : "", previewFolder.string().c_str(),
               request.blobProjectorId == 0 ? " Projector not set." : "");
    return true;
}
