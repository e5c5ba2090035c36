#include "core/util/ViewZoom.h"

#include "core/util/Timecode.h"
#include "core/util/ViewZoomTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTimelineWidth = 1024.0f;

int RowOf(float level)
{
    return std::clamp(static_cast<int>(level), 0, kTimelineZoomLevelCount - 1);
}
}

float GetTimelineZoomStep(float level, TimelineZoomStep& out)
{
    const int row = RowOf(level);
    const TimelineZoomRow& entry = kTimelineZoomTable[row];
    float step = entry.step;
    int subSteps = entry.subSteps;
    if (row >= kTimelineFirstFrameLevel)
    {
        const int fps = std::max(1, static_cast<int>(std::lround(GetProjectTimecodeRate())));
        step = 1.0f / static_cast<float>(fps);
        subSteps = fps;
    }
    out.pixelsPerSecond = kTimelineWidth / entry.visible;
    out.pixelsPerStep = kTimelineWidth * step / entry.visible;
    out.subSteps = subSteps;
    return out.pixelsPerSecond;
}

bool StepZoomLevel(int delta, float pointerX, float viewLeftX, int& level, float& scrollX)
{
    if (delta == 0)
        return true;
    const int next = level + delta;
    if (next < 1 || next > 24 || level < 0 || level > 24)
        return false;
    const float m = pointerX - viewLeftX;
    const float t = (m + scrollX) / (kTimelineWidth / kTimelineZoomTable[level].visible);
    level = next;
    scrollX = t * (kTimelineWidth / kTimelineZoomTable[next].visible) - m;
    return true;
}

namespace
{
bool ZoomAbout(int delta, int maxLevel, int& level, glm::vec2& offset, glm::vec2 viewSize, glm::vec2 viewOrigin,
               glm::vec2 pointer)
{
    if (delta == 0)
    {
        offset = pointer - viewSize * 0.5f;
        return true;
    }
    const int next = level + delta;
    if (next < 1 || next > maxLevel || level < 1)
        return false;
    const glm::vec2 m = pointer - viewOrigin;
    offset = (m + offset) * static_cast<float>(next) / static_cast<float>(level) - m;
    level = next;
    return true;
}
}

bool ZoomCanvasAtPoint(int delta, int& level, glm::vec2& offset, glm::vec2 viewSize, glm::vec2 viewOrigin,
                       glm::vec2& pointer, bool altHeld)
{
    if (altHeld)
        pointer = viewOrigin + viewSize * 0.5f;
    return ZoomAbout(delta, 48, level, offset, viewSize, viewOrigin, pointer);
}

bool ZoomNodeCanvasAtPoint(int delta, glm::vec2 viewOrigin, glm::vec2 viewSize, glm::vec2 pointer, int& level,
                           glm::vec2& offset)
{
    return ZoomAbout(delta, 24, level, offset, viewSize, viewOrigin, pointer);
}

int TakeWheelNotches(float wheel, float& rest)
{
    if (!std::isfinite(rest)) rest = 0.0f;
    if (std::isfinite(wheel)) rest += wheel;
    const float whole = std::trunc(rest);
    rest -= whole;
    return static_cast<int>(std::clamp(whole, -1000.0f, 1000.0f));
}

bool PointInRect(glm::vec2 point, glm::vec2 minimum, glm::vec2 maximum)
{
    return minimum.x <= point.x && point.x <= maximum.x && minimum.y <= point.y && point.y <= maximum.y;
}

bool BoxOverlapsRect(glm::vec2 p, glm::vec2 s, glm::vec2 minimum, glm::vec2 maximum)
{
    return !(p.y > maximum.y || minimum.x > p.x + s.x || minimum.y > p.y + s.y || p.x > maximum.x);
}

glm::ivec2 GetMainWindowCenter(glm::ivec2 size, bool twoScreens)
{
    glm::ivec2 centre(size.x / 2, size.y / 2);
    if (twoScreens)
        centre /= 2;
    return centre;
}

glm::vec2 GetMainWindowCenterPivot(bool twoScreens)
{
    return twoScreens ? glm::vec2(0.25f, 0.25f) : glm::vec2(0.5f, 0.5f);
}
