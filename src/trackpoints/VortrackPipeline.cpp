/*
 * Turns a depth picture into floor points on the stage. A frame is cleaned into a grey picture
 * that keeps the depths and an 8-bit picture for the blob detector; each blob is projected onto
 * the floor through the sensor's view, and its height comes from the depths or from a fixed value.
 * Points go into the sensor's own farm entry, but the duplicate test looks through all entries, so
 * processing one sensor can remove an older point of another. The caller's running count of
 * accepted points limits how many are added.
 */
#include "trackpoints/VortrackPipeline.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegToRad = 0.017453292f;
}

glm::vec2 VortrackFloorExtent(const VortrackSensorView& view)
{
    // At a height of 3 m and 90 degrees the width is 2 * 3 * tan(45) = 6 m, and an aspect of 1.5
    // makes the other side 4 m.
    const float w = 2.0f * view.Height() * std::tan(view.hfovDegrees * 0.5f * kDegToRad);
    const float aspect = view.aspect != 0.0f ? view.aspect : 1.0f;
    return {w, w / aspect};
}

glm::vec3 VortrackImageToStage(const VortrackSensorView& view, float x, float y)
{
    const float aspect = view.aspect != 0.0f ? view.aspect : 1.0f;
    float w = float(view.resolution.x), h = float(view.resolution.y);
    // Without a known resolution the picture counts as 512 wide. VortrackProcessFrame takes the
    // same 512 for its metres per pixel, and the two must agree.
    if (view.resolution.x == 0)
    {
        w = 512.0f;
        h = 512.0f / aspect;
    }
    if (h == 0.0f) h = w / aspect;
    // The pictures reach the tracker upright: row 0 is the top of what the camera sees, the
    // side its own up (+y) points to. Counted from the bottom row, as pictures stored the way
    // GL reads them are, every person would land at the mirror image of where the sensor sees
    // them.
    const float u = x / w;
    const float v = y / h;
    const glm::vec2 extent = VortrackFloorExtent(view);
    // The sensor looks along its own -z, with the floor at its height. For an extent of 6 by 4 m
    // and a height of 3, the middle pixel gives (0, 0, -3) and pixel (0, 0) gives (-3, 2, -3),
    // before the world matrix is applied.
    const glm::vec4 local((u - 0.5f) * extent.x, (0.5f - v) * extent.y, -view.Height(), 1.0f);
    return glm::vec3(view.world * local);
}

bool VortrackCleanFrame(const cv::Mat& frame, const VortrackFilterSettings& settings, cv::Mat& a, cv::Mat& b)
{
    cv::Mat g;
    switch (frame.channels())
    {
    case 1: g = frame.clone(); break;
    case 3: cv::cvtColor(frame, g, cv::COLOR_BGR2GRAY); break;
    case 4: cv::cvtColor(frame, g, cv::COLOR_BGRA2GRAY); break;
    default: break;
    }
    // An unsupported channel count leaves g empty; both outputs are then released so that no
    // earlier picture stays in them.
    if (g.empty() || frame.empty())
    {
        a.release();
        b.release();
        return false;
    }
    if (settings.invert)
    {
        // Only the pixels that carry a depth flip; "no reading" stays 0.
        a = cv::Mat::zeros(g.size(), g.type());
        cv::Mat flipped;
        cv::bitwise_not(g, flipped);
        flipped.copyTo(a, g > 0);
    }
    else
        a = g;
    if (settings.threshold != 0)
        cv::threshold(a, b, settings.threshold, 255, cv::THRESH_BINARY);
    else
        b = a.clone();  // the morphology works on B in place; A keeps the depths for the heights
    if (b.depth() != CV_8U) b.convertTo(b, CV_8U, 1, 0);

    int op = -1;
    switch (settings.morphType)
    {
    case 1: op = cv::MORPH_ERODE; break;
    case 2: op = cv::MORPH_DILATE; break;
    case 3: op = cv::MORPH_OPEN; break;
    case 4: op = cv::MORPH_CLOSE; break;
    default: break;
    }
    if (op >= 0)
    {
        // A size of 1 gives a 3 by 3 ellipse; the side is odd so that the element has a middle
        // pixel.
        const int k = std::max(1, settings.morphSize);
        const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * k + 1, 2 * k + 1));
        cv::morphologyEx(b, b, op, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                         cv::morphologyDefaultBorderValue());
    }
    return true;
}

cv::SimpleBlobDetector::Params VortrackDetectorParams(const VortrackFilterSettings& settings)
{
    cv::SimpleBlobDetector::Params p;
    // OpenCV has the colour, inertia and convexity filters on by default, so they must be switched
    // off here.
    p.filterByColor = false;
    p.filterByCircularity = false;
    p.filterByInertia = false;
    p.filterByConvexity = false;
    p.filterByArea = settings.useArea;
    // The limits are side lengths in pixels, squared into areas, and may come in either order: 50
    // and 10 give 100 to 2500.
    const float lo = float(std::min(settings.areaMin, settings.areaMax));
    const float hi = float(std::max(settings.areaMin, settings.areaMax));
    p.minArea = lo * lo;
    p.maxArea = hi * hi;
    p.minDistBetweenBlobs = float(settings.minDistance);
    return p;
}

// Compares the settings that VortrackDetectorParams reads. One added there must be added here, or
// its change would pass as the same detector.
bool VortrackSameDetector(const VortrackFilterSettings& a, const VortrackFilterSettings& b)
{
    return a.useArea == b.useArea && a.areaMin == b.areaMin && a.areaMax == b.areaMax &&
           a.minDistance == b.minDistance;
}

// The first stored point closer than d decides: from the same or a newer frame it makes the new
// point a duplicate, while an older one is removed to make way for the new point. The search ends
// there, as erasing invalidates the iterator. A d of 0 finds no neighbour.
bool VortrackIsDuplicatePoint(VortrackFarm& farm, float x, float z, int32_t frame, float d)
{
    for (VortrackFarmEntry& entry : farm)
    {
        for (auto it = entry.points.begin(); it != entry.points.end(); ++it)
        {
            const float dx = it->x - x, dz = it->z - z;
            if (std::sqrt(dx * dx + dz * dz) >= d) continue;
            if (it->frame >= frame) return true;
            entry.points.erase(it);
            return false;
        }
    }
    return false;
}

bool VortrackPointIsFinite(const VortrackPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.z) && std::isfinite(p.imageX) && std::isfinite(p.imageY) &&
           std::isfinite(p.height) && std::isfinite(p.radius);
}

namespace
{
// The mean of A over every pixel of the wanted labels, in one pass (the others are not summed).
std::vector<double> LabelMeans(const cv::Mat& labels, int count, const cv::Mat& a, const std::vector<char>& wanted)
{
    const std::size_t n = std::size_t(std::max(count, 0));
    std::vector<double> means(n, 0.0);
    std::vector<uint64_t> counts(n, 0);
    const bool bytes = a.depth() == CV_8U;
    cv::Mat deep;
    if (!bytes) a.convertTo(deep, CV_64F);
    std::vector<uint64_t> byteSums(bytes ? n : 0, 0);
    for (int r = 0; r < labels.rows; ++r)
    {
        const int* l = labels.ptr<int>(r);
        const uint8_t* b8 = bytes ? a.ptr<uint8_t>(r) : nullptr;
        const double* d64 = bytes ? nullptr : deep.ptr<double>(r);
        for (int c = 0; c < labels.cols; ++c)
        {
            // As unsigned, a negative label becomes a huge number and fails the range test too.
            const unsigned k = unsigned(l[c]);
            if (k >= n || !wanted[k]) continue;
            ++counts[k];
            if (bytes)
                byteSums[k] += b8[c];
            else
                means[k] += d64[c];
        }
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const double sum = bytes ? double(byteSums[i]) : means[i];
        means[i] = counts[i] ? sum / double(counts[i]) : 0.0;
    }
    return means;
}
}  // namespace

void VortrackProcessFrame(VortrackFarm& farm, std::size_t entryIndex, const cv::Mat& frame, int32_t counter,
                          const VortrackSensorView& view, const VortrackFilterSettings& settings,
                          cv::SimpleBlobDetector& detector, int& accepted, std::vector<VortrackPoint>* written)
{
    if (entryIndex >= farm.size()) return;
    farm[entryIndex].lastFrame = counter;
    // Cleared before the frame is checked, so an unusable frame leaves no old points behind. They
    // would also reject the new ones as duplicates if the same counter came again.
    farm[entryIndex].points.clear();

    cv::Mat a, b;
    if (!VortrackCleanFrame(frame, settings, a, b)) return;

    {
        VortrackFarmEntry& entry = farm[entryIndex];
        const glm::vec3 c = glm::clamp(view.editColour, glm::vec3(0.0f), glm::vec3(1.0f));
        entry.image.create(b.size(), CV_8UC3);
        entry.image.setTo(cv::Scalar(128.0 * c.b, 128.0 * c.g, 128.0 * c.r));
        entry.image.setTo(cv::Scalar(255, 255, 255), b != 0);
    }

    std::vector<cv::KeyPoint> keypoints;
    detector.detect(b, keypoints);

    // Heights from the depths are read only when they are not fixed: the labels serve nothing
    // else, and only the labels under the blobs are averaged.
    cv::Mat labels;
    std::vector<double> means;
    if (!settings.fixedHeight)
    {
        cv::Mat stats, centroids, source;
        if (view.sourceInverted == settings.invert)
            cv::bitwise_not(b, source);
        else
            source = b;
        const int count = cv::connectedComponentsWithStats(source, labels, stats, centroids, 8, CV_32S);
        std::vector<char> wanted(std::size_t(std::max(count, 0)), 0);
        for (const cv::KeyPoint& k : keypoints)
        {
            // The height step below looks up the label with the same rounding and clamping. Both
            // must pick the same pixel, or it would read the 0 of a label that was not averaged.
            const int row = std::clamp(int(k.pt.y), 0, labels.rows - 1);
            const int col = std::clamp(int(k.pt.x), 0, labels.cols - 1);
            const int label = labels.at<int>(row, col);
            if (label >= 0 && label < count) wanted[std::size_t(label)] = 1;
        }
        means = LabelMeans(labels, count, a, wanted);
    }

    const glm::vec2 extent = VortrackFloorExtent(view);
    const float pixels = view.resolution.x != 0 ? float(view.resolution.x) : 512.0f;
    const float metresPerPixel = extent.x / pixels;
    const glm::vec2 centre(float(frame.cols / 2), float(frame.rows / 2));

    for (const cv::KeyPoint& k : keypoints)
    {
        if (accepted >= settings.maxResults) break;
        VortrackFarmEntry& entry = farm[entryIndex];
        const float s = k.size;
        glm::vec2 p(k.pt.x, k.pt.y);
        if (settings.inward)
        {
            // Moves the point towards the picture's middle by half the blob size times the factor:
            // with a middle of (320, 240) and a factor of 1, a blob of size 40 at (420, 240) moves
            // to (400, 240). A blob right on the middle has no direction and stays.
            const glm::vec2 v = p - centre;
            const float len = std::sqrt(v.x * v.x + v.y * v.y);
            if (len != 0.0f) p -= v / len * (s * 0.5f) * settings.inwardFactor;
        }
        const cv::Point at(cvRound(k.pt.x), cvRound(k.pt.y));
        if (settings.useArea)
        {
            cv::circle(entry.image, at, settings.areaMin / 2, cv::Scalar(0, 255, 0), 1, cv::LINE_8);
            cv::circle(entry.image, at, settings.areaMax / 2, cv::Scalar(0, 255, 0), 1, cv::LINE_8);
        }
        cv::circle(entry.image, cv::Point(cvRound(p.x), cvRound(p.y)), int(s * 0.5f), cv::Scalar(0, 0, 255), 4,
                   cv::LINE_8);

        const glm::vec3 q = VortrackImageToStage(view, p.x, p.y);
        // Must come before the duplicate test: a NaN distance fails the comparison with d there,
        // so the first stored point would count as a neighbour and could be removed.
        if (!std::isfinite(q.x) || !std::isfinite(q.z)) continue;
        // The pixel distance becomes metres: 6 m across 600 pixels is 0.01 m each, so a
        // minDistance of 50 means 0.5 m.
        if (VortrackIsDuplicatePoint(farm, q.x, q.z, counter, float(settings.minDistance) * metresPerPixel)) continue;

        float height = view.Height() - 0.05f;
        if (!settings.fixedHeight)
        {
            const int row = std::clamp(int(k.pt.y), 0, labels.rows - 1);
            const int col = std::clamp(int(k.pt.x), 0, labels.cols - 1);
            const int label = labels.at<int>(row, col);
            const double m = label >= 0 && std::size_t(label) < means.size() ? means[std::size_t(label)] : 0.0;
            // Undoes the flip made while cleaning, so a mean of 204 with invert and one of 51
            // without both give 0.2. If the source is not inverted, a range of 0.5 to 4.5 m makes
            // that a depth of 1.3 m, and a sensor 3 m up yields a height of 1.7 m.
            float t = float((settings.invert ? 255.0 - m : m) / 255.0);
            float depth = 0.0f;
            if (view.hasDepthRange)
            {
                if (view.sourceInverted) t = 1.0f - t;
                depth = view.nearMetres + t * (view.farMetres - view.nearMetres);
            }
            height = view.Height() - depth;
        }

        VortrackPoint point;
        point.sensorId = int32_t(view.sensorId);
        point.x = q.x;
        point.z = q.z;
        point.imageX = p.x;
        point.imageY = p.y;
        point.height = height;
        point.radius = s * 0.5f * metresPerPixel;
        point.frame = counter;
        if (!VortrackPointIsFinite(point)) continue;
        farm[entryIndex].points.push_back(point);
        if (written) written->push_back(point);
        // Blobs skipped above do not use up maxResults.
        ++accepted;
    }
}
