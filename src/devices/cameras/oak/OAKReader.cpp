#include "devices/cameras/oak/OAKReader.h"

#include "core/util/LogMessage.h"
#include "platform/sdk/depthai/DepthAiLibrary.h"

#include <imgui.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int NextCounter(int counter) { return counter >= 512 ? 1 : counter + 1; }

// The bytes a library frame needs for the size and kind it states, 0 when they are none the
// reader can view (a view over them would read past the buffer, or be no image at all).
uint64_t FrameBytesNeeded(const vxdepthai::Frame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.channels < 1 || frame.channels > 4) return 0;
    if (frame.bytesPerValue != 1 && frame.bytesPerValue != 2) return 0;
    return uint64_t(frame.width) * uint64_t(frame.height) * uint64_t(frame.channels) * uint64_t(frame.bytesPerValue);
}
}  // namespace

const std::vector<OakOption>& OakColorResolutions()
{
    static const std::vector<OakOption> t = {{0, "1920 x 1080"}, {4, "1280 x 720"}, {6, "1920 x 1200"}};
    return t;
}
const std::vector<OakOption>& OakMonoResolutions()
{
    static const std::vector<OakOption> t = {{0, "1280 x 720"}, {1, "1280 x 800"}, {2, "640 x 400"}, {3, "640 x 480"}};
    return t;
}
const std::vector<OakOption>& OakColorOrders()
{
    static const std::vector<OakOption> t = {{0, "BGR"}, {1, "RGB"}};
    return t;
}
const std::vector<OakOption>& OakStereoPresets()
{
    static const std::vector<OakOption> t = {{0, "HIGH_ACCURACY"}, {1, "HIGH_DENSITY"}};
    return t;
}
const std::vector<OakOption>& OakMedianFilters()
{
    static const std::vector<OakOption> t = {{0, "MEDIAN_OFF"}, {3, "KERNEL_3x3"}, {5, "KERNEL_5x5"}, {7, "KERNEL_7x7"}};
    return t;
}
const std::vector<OakOption>& OakColorMaps()
{
    static const std::vector<OakOption> t = {
        {0, "COLORMAP_AUTUMN"},  {1, "COLORMAP_BONE"},     {2, "COLORMAP_JET"},      {3, "COLORMAP_WINTER"},
        {4, "COLORMAP_RAINBOW"}, {5, "COLORMAP_OCEAN"},    {6, "COLORMAP_SUMMER"},   {7, "COLORMAP_SPRING"},
        {8, "COLORMAP_COOL"},    {9, "COLORMAP_HSV"},      {10, "COLORMAP_PINK"},    {11, "COLORMAP_HOT"},
        {12, "COLORMAP_PARULA"}, {13, "COLORMAP_MAGMA"},   {14, "COLORMAP_INFERNO"}, {15, "COLORMAP_PLASMA"},
        {16, "COLORMAP_VIRIDIS"}, {17, "COLORMAP_CIVIDIS"}, {18, "COLORMAP_TWILIGHT"},
        {19, "COLORMAP_TWILIGHT_SHIFTED"}, {20, "COLORMAP_TURBO"}, {21, "COLORMAP_DEEPGREEN"}};
    return t;
}

int32_t OakOptionValue(const std::vector<OakOption>& table, int row)
{
    if (row < 0 || row >= static_cast<int>(table.size())) return table.empty() ? 0 : table.front().value;
    return table[static_cast<size_t>(row)].value;
}

bool ParseOakResolution(const char* label, int& width, int& height)
{
    if (!label) return false;
    char* end = nullptr;
    const long w = std::strtol(label, &end, 10);
    if (end == label) return false;
    const char* x = std::strchr(end, 'x');
    if (!x) return false;
    char* end2 = nullptr;
    const long h = std::strtol(x + 1, &end2, 10);
    if (end2 == x + 1 || w <= 0 || h <= 0) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

float DisparityAtRange(float focalPx, float baselineCm, int rangeMm)
{
    if (rangeMm <= 0) return 0.0f;
    return focalPx * baselineCm / (static_cast<float>(rangeMm) * 0.1f);
}

float DepthCmOfDisparity(float focalPx, float baselineCm, float disparity)
{
    if (!(disparity > 0.0f)) return 0.0f;
    return focalPx * baselineCm / disparity;
}

cv::Mat ShapeDisparity(const cv::Mat& raw, float dispAtMinRange, float dispAtMaxRange, int colorMap)
{
    cv::Mat values;
    raw.convertTo(values, CV_32F);
    // The thresholds are in the camera's own disparity units: near (large) to far (small).
    const float lo = std::min(dispAtMaxRange, dispAtMinRange), hi = std::max(dispAtMaxRange, dispAtMinRange);
    const float span = hi - lo;
    cv::Mat inside = (values >= lo) & (values <= hi);
    cv::Mat stretched;
    if (span > 0.0f)
        values.convertTo(stretched, CV_8U, 255.0 / span, -lo * 255.0 / span);
    else
        stretched = cv::Mat(values.size(), CV_8U, cv::Scalar(255));
    cv::Mat clipped(values.size(), CV_8U, cv::Scalar(0));
    stretched.copyTo(clipped, inside);
    cv::Mat out;
    if (colorMap < 0)
        cv::cvtColor(clipped, out, cv::COLOR_GRAY2BGR);
    else
        cv::applyColorMap(clipped, out, std::clamp(colorMap, 0, 21));
    return out;
}

void DrawSimulatedDisc(cv::Mat& picture, const SimulatedEntity& e)
{
    if (picture.empty() || !std::isfinite(e.x) || !std::isfinite(e.y)) return;
    const int radius = std::max(0, e.radius);
    const cv::Scalar grey(std::clamp(e.range, 0, 255));
    // OpenCV's disc walks its whole rim, clipped or not, and its integer steps overflow past
    // 2^30: a disc near the picture is drawn by it, any other row by row, which costs one
    // span per row however far away or however large the disc is.
    constexpr float kNear = 32768.0f;
    if (radius <= int(kNear) && std::fabs(e.x) <= kNear && std::fabs(e.y) <= kNear)
    {
        cv::circle(picture, cv::Point(static_cast<int>(e.x), static_cast<int>(e.y)), radius, grey, cv::FILLED,
                   cv::LINE_8);
        return;
    }
    const double cx = std::trunc(double(e.x)), cy = std::trunc(double(e.y)), r = double(radius);
    for (int row = 0; row < picture.rows; ++row)
    {
        const double dy = double(row) - cy;
        if (std::fabs(dy) > r) continue;
        const double half = std::sqrt(r * r - dy * dy);
        const double first = std::max(0.0, std::ceil(cx - half - 0.5));
        const double last = std::min(double(picture.cols - 1), std::floor(cx + half + 0.5));
        if (first > last) continue;
        picture.row(row).colRange(int(first), int(last) + 1).setTo(grey);
    }
}

OAKReader::OAKReader() = default;

OAKReader::~OAKReader()
{
    running = false;
    JoinWorker();
}

void OAKReader::JoinWorker()
{
    if (!worker) return;
    if (worker->joinable()) worker->join();
    worker.reset();
}

void OAKReader::DropImage()
{
    std::lock_guard<std::mutex> lock(imageLock);
    image.release();
}

bool OAKReader::Start(const std::string& id)
{
    status = -1;
    vxdepthai::DeviceInfo info;
    if (!vxdepthai::GetLibrary().FindDevice(id, info)) return false;
    // Every path to a new start has cleared running: the old worker ends.
    running = false;
    JoinWorker();
    // A start that follows a stop before the frame's reap: the last run's picture, never taken,
    // would otherwise be handed out as the first of this run.
    DropImage();
    mxId = id;
    {
        std::lock_guard<std::mutex> lock(maskLock);
        mask.dirty = true;
    }
    running = true;
    finished = false;
    status = 1;
    worker = std::make_unique<std::thread>([this] { RunStream(); });
    return true;
}

void OAKReader::StartSimulator()
{
    running = false;
    JoinWorker();
    DropImage();
    status = -1;
    running = true;
    finished = false;
    status = 1;
    AddEntity();
    worker = std::make_unique<std::thread>([this] { RunSimulator(); });
}

bool OAKReader::Stop()
{
    {
        std::lock_guard<std::mutex> lock(entityLock);
        entities.clear();
    }
    running = false;
    return true;
}

void OAKReader::Reap()
{
    if (!finished.exchange(false)) return;
    JoinWorker();
    DropImage();
}

bool OAKReader::TakeImage(cv::Mat& out)
{
    std::lock_guard<std::mutex> lock(imageLock);
    if (frameCounter == lastSeenFrame || image.empty()) return false;
    out = image;  // shares pixels the worker never writes again: it publishes a new matrix
    lastSeenFrame = frameCounter;
    return true;
}

int OAKReader::FrameCounter() const
{
    std::lock_guard<std::mutex> lock(imageLock);
    return frameCounter;
}

std::vector<std::pair<int, std::string>> OAKReader::TakeReports()
{
    std::lock_guard<std::mutex> lock(reportLock);
    std::vector<std::pair<int, std::string>> out;
    out.swap(reports);
    return out;
}

void OAKReader::Report(int code, const std::string& text)
{
    std::lock_guard<std::mutex> lock(reportLock);
    reports.emplace_back(code, text);
}

void OAKReader::SetMask(bool enabled, bool inverted, const std::vector<glm::vec2>& polygon)
{
    std::lock_guard<std::mutex> lock(maskLock);
    mask.useMask = enabled;
    mask.invertMask = inverted;
    mask.nodes = polygon;
    mask.dirty = true;
}

void OAKReader::Publish(const cv::Mat& frame)
{
    cv::Mat copy = frame.clone();
    std::lock_guard<std::mutex> lock(imageLock);
    image = copy;
    frameCounter = NextCounter(frameCounter);
}

void OAKReader::MaskImage(cv::Mat& frame, cv::Mat& raster)
{
    CvMaskSettings settings;
    {
        std::lock_guard<std::mutex> lock(maskLock);
        if (!mask.useMask)
        {
            raster.release();
            return;
        }
        if (raster.empty())
        {
            // The first frame after the mask is switched on only makes the raster.
            raster = cv::Mat(frame.rows, frame.cols, CV_8UC1, cv::Scalar(mask.invertMask ? 255 : 0));
            mask.dirty = true;
            return;
        }
        if (mask.dirty || raster.rows != frame.rows || raster.cols != frame.cols)
        {
            settings = mask;
            mask.dirty = false;
            raster.create(frame.rows, frame.cols, CV_8UC1);
            RasteriseCvMask(raster, settings.nodes, settings.invertMask);
        }
    }
    cv::Mat masked;
    if (frame.channels() == 1)
        cv::bitwise_and(frame, raster, masked);
    else
        frame.copyTo(masked = cv::Mat::zeros(frame.size(), frame.type()), raster);  // colour: the mask selects pixels
    frame = masked;
}

void OAKReader::FrameRateWindow(int64_t& windowStart)
{
    const int64_t now = NowNs();
    if ((now - windowStart) / 1000000 >= 1000)
    {
        frameRate = frameCount.load();
        frameCount = 0;
        windowStart = now;
    }
}

void OAKReader::RunStream()
{
    vxdepthai::StreamConfig config;
    config.color = useColorStream;
    int w = 640, h = 400;
    ParseOakResolution(OakMonoResolutions()[static_cast<size_t>(std::clamp(previewSizeIndex, 0, 3))].label, w, h);
    config.previewWidth = w;
    config.previewHeight = h;
    config.colorResolution = OakOptionValue(OakColorResolutions(), sensorResolutionIndex);
    config.colorOrder = OakOptionValue(OakColorOrders(), colorOrderIndex);
    config.interleaved = interleaved;
    config.monoResolution = OakOptionValue(OakMonoResolutions(), monoResolutionIndex);
    config.preset = OakOptionValue(OakStereoPresets(), presetIndex);
    config.median = OakOptionValue(OakMedianFilters(), medianIndex);
    config.minRangeMm = minRangeMm;
    config.maxRangeMm = maxRangeMm;
    config.leftRightCheck = leftRightCheck;
    config.extendedDisparity = extendedDisparity;
    config.subpixel = subpixel;
    config.laserDotMa = laserDotMa;
    config.floodLightMa = floodLightMa;

    std::string error;
    std::unique_ptr<vxdepthai::Device> device = vxdepthai::GetLibrary().Open(mxId, config, error);
    if (!device)
    {
        status = -1;
        // A stop during the boot ended the attempt: the device no longer wants the camera, so
        // the failure is nobody's to warn about or retry.
        const bool wanted = running.exchange(false);
        if (wanted) Report(OakReport_OpenFailed, error);
        finished = true;
        return;
    }
    if (!running)
    {
        // Stopped while the camera booted: the device no longer wants it, so nothing started.
        device.reset();
        status = -1;
        finished = true;
        return;
    }
    int probeW = 640, probeH = 400;
    ParseOakResolution(OakMonoResolutions()[static_cast<size_t>(std::clamp(monoResolutionIndex, 0, 3))].label, probeW,
                       probeH);
    baselineCm = device->BaselineCm();
    focalPx = device->FocalPx();
    // The stream counts disparity in its own steps (eighths of a pixel when subpixel): the
    // range's thresholds are taken into them, and the probe's value back into pixels.
    const float stepsPerPixel = device->DisparityStepsPerPixel() > 0.0f ? device->DisparityStepsPerPixel() : 1.0f;
    dispAtMinRange = DisparityAtRange(focalPx, baselineCm, minRangeMm) * stepsPerPixel;
    dispAtMaxRange = DisparityAtRange(focalPx, baselineCm, maxRangeMm) * stepsPerPixel;
    status = 0;
    int64_t windowStart = NowNs();
    int64_t lastFrameTime = windowStart;
    cv::Mat raster;
    Report(OakReport_Status, useColorStream ? "RGB started." : "DEPTH started.");
    bool interrupted = false;
    bool refusedLogged = false;
    vxdepthai::Frame frame;
    while (running)
    {
        if (frameRequested.load())
        {
            bool got = false;
            try
            {
                got = device->TryNextFrame(frame);
                // A frame whose buffer is shorter than its stated size (a damaged transfer) is
                // no frame: the view below would read past its end. It counts as none taken.
                const uint64_t needed = got ? FrameBytesNeeded(frame) : 0;
                if (got && (needed == 0 || needed > frame.data.size()))
                {
                    if (!refusedLogged)
                        LogMessage("OAK", LogLevel_Warning, "Camera frame of %d x %d x %d refused: it holds %zu bytes",
                                   frame.width, frame.height, frame.channels, frame.data.size());
                    refusedLogged = true;
                    got = false;
                }
                if (got)
                {
                    const int type = frame.bytesPerValue == 2 ? CV_16UC(frame.channels) : CV_8UC(frame.channels);
                    cv::Mat view(frame.height, frame.width, type, frame.data.data());
                    cv::Mat shaped;
                    if (useColorStream)
                        shaped = view;
                    else
                    {
                        // The probe and the clip work on raw disparity.
                        const int px = std::clamp(probeX.load(), 0, frame.width - 1);
                        const int py = std::clamp(probeY.load(), 0, frame.height - 1);
                        const float d = frame.bytesPerValue == 2 ? static_cast<float>(view.at<uint16_t>(py, px))
                                                                 : static_cast<float>(view.at<uint8_t>(py, px));
                        probeDepthCm = DepthCmOfDisparity(focalPx, baselineCm, d / stepsPerPixel);
                        shaped = ShapeDisparity(view, dispAtMinRange, dispAtMaxRange, colorMap);
                        if (IsRemoteSupportMode())
                            cv::circle(shaped, cv::Point(px, py), 4,
                                       colorMap < 0 ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 255), 2, cv::LINE_8);
                    }
                    MaskImage(shaped, raster);
                    Publish(shaped);
                    ++frameCount;
                    lastFrameTime = NowNs();
                }
            }
            catch (const std::exception&)
            {
                got = false;
            }
            if (!got && !useColorStream && (NowNs() - lastFrameTime) / 1000000 > kStreamTimeoutMs)
            {
                interrupted = true;
                running = false;
            }
            FrameRateWindow(windowStart);
            frameRequested = false;
        }
        SleepMs(1);
    }
    raster.release();
    device.reset();
    status = -1;
    if (interrupted) Report(OakReport_StreamFailed, "Stream interrupted.");
    finished = true;
}

void OAKReader::AddEntity()
{
    SimulatedEntity e;
    e.velocityY = static_cast<float>(std::rand() % 200 + 1) * 0.01f;
    e.velocityX = static_cast<float>(std::rand() % 200 + 1) * 0.01f;
    std::lock_guard<std::mutex> lock(entityLock);
    entities.push_back(e);
}

std::vector<SimulatedEntity> OAKReader::Entities() const
{
    std::lock_guard<std::mutex> lock(entityLock);
    return entities;
}

bool OAKReader::SetEntity(size_t index, const SimulatedEntity& entity)
{
    std::lock_guard<std::mutex> lock(entityLock);
    if (index >= entities.size()) return false;
    entities[index] = entity;
    return true;
}

void OAKReader::RunSimulator()
{
    cv::Mat picture(simHeight, simWidth, CV_8UC1, cv::Scalar(0));
    status = 0;
    int64_t windowStart = NowNs();
    cv::Mat raster;
    Report(OakReport_Status, "Simulator started.");
    while (running)
    {
        if (frameRequested.load())
        {
            picture.setTo(cv::Scalar(0));
            // Drawn from a copy: the panel edits the entities on the main thread every frame and
            // must never wait for a drawing.
            for (const SimulatedEntity& e : Entities()) DrawSimulatedDisc(picture, e);
            cv::Mat frame = picture.clone();
            MaskImage(frame, raster);
            Publish(frame);
            {
                std::lock_guard<std::mutex> lock(entityLock);
                for (SimulatedEntity& e : entities)
                {
                    if (!e.steadyPosition)
                    {
                        e.x += e.velocityX * 60.0f / 15.0f;
                        e.y += e.velocityY * 60.0f / 15.0f;
                        // In floats: a radius typed into the panel can be any integer.
                        const float r = static_cast<float>(e.radius);
                        if (e.x < r || e.x > static_cast<float>(simWidth) - r) e.velocityX = -e.velocityX;
                        if (e.y < r || e.y > static_cast<float>(simHeight) - r) e.velocityY = -e.velocityY;
                    }
                    // Counted past the int: the panel can hold its largest value, whose next
                    // step starts the cycle again rather than turning negative.
                    if (!e.steadyRadius) e.radius = int64_t(e.radius) + 1 > 64 ? 30 : e.radius + 1;
                    if (!e.steadyRange) e.range = int64_t(e.range) + 1 > 255 ? 0 : e.range + 1;
                }
            }
            ++frameCount;
            FrameRateWindow(windowStart);
            frameRequested = false;
            // The pause is cut short when the reader is stopped.
            for (int waited = 0; waited < simFramePauseMs && running; waited += 2) SleepMs(2);
        }
        SleepMs(1);
    }
    status = -1;
    finished = true;
}

void OAKReader::DrawSimulatorSettings()
{
    ImGui::Text("%d x %d", simWidth, simHeight);
    std::lock_guard<std::mutex> lock(entityLock);
    for (size_t i = 0; i < entities.size(); ++i)
    {
        SimulatedEntity& e = entities[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::Indent();
        ImGui::Separator();
        ImGui::Text("PERSON%d", static_cast<int>(i));
        ImGui::Checkbox("Steady pos", &e.steadyPosition);
        ImGui::BeginDisabled(!e.steadyPosition);
        ImGui::DragFloat("X", &e.x, 1.0f, 0.0f, 0.0f, "%.3f");
        ImGui::DragFloat("Y", &e.y, 1.0f, 0.0f, 0.0f, "%.3f");
        ImGui::EndDisabled();
        float velocity[2] = {e.velocityX, e.velocityY};
        if (ImGui::DragFloat2("Vel", velocity, 0.01f, 0.0f, 0.0f, "%.3f"))
        {
            e.velocityX = velocity[0];
            e.velocityY = velocity[1];
        }
        ImGui::Checkbox("Steady radius", &e.steadyRadius);
        ImGui::BeginDisabled(!e.steadyRadius);
        ImGui::DragInt("Radius", &e.radius, 1.0f, 0, 0, "%d");
        ImGui::EndDisabled();
        ImGui::Checkbox("Steady range", &e.steadyRange);
        ImGui::BeginDisabled(!e.steadyRange);
        ImGui::DragInt("Range (0-255)", &e.range, 1.0f, 0, 0, "%d");
        ImGui::EndDisabled();
        ImGui::Unindent();
        ImGui::PopID();
    }
    if (ImGui::Button("Add entity", ImVec2(-1.0f, 0.0f)))
    {
        SimulatedEntity added;
        added.velocityY = static_cast<float>(std::rand() % 200 + 1) * 0.01f;
        added.velocityX = static_cast<float>(std::rand() % 200 + 1) * 0.01f;
        entities.push_back(added);
    }
}
