#include "calibration/pose/PoseCalibrationPicture.h"

#include "calibration/pose/CalibrationCircles.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/util/GlFbo.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace
{
// A rectangle of the target (GL rows, 0 at the bottom) cleared to a colour.
void FillRect(int x0, int y0, int x1, int y1, const glm::vec3& colour, int width, int height)
{
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    if (x1 <= x0 || y1 <= y0) return;
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glClearColor(colour.r, colour.g, colour.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}
} // namespace

bool RenderPoseCalibrationView(PoseSetupModel& m, glm::ivec2 resolution, const PoseCalibrationLook& look,
                               GlFbo& target)
{
    if (resolution.x < 1 || resolution.y < 1 || target.GetWidth() < 1 || target.GetHeight() < 1) return false;
    const float r = std::max(1.0f, look.radius);
    const float t = std::max(1.0f, look.thickness);
    bool redraw = m.CalibrationViewDirty;
    if (!m.CalibrationViewFbo || m.CalibrationViewFbo->GetWidth() != resolution.x ||
        m.CalibrationViewFbo->GetHeight() != resolution.y)
    {
        m.CalibrationViewFbo = GlFbo::Create(resolution.x, resolution.y, GlFbo::Format{});
        redraw = true;
    }
    if (!m.CalibrationViewFbo) return false;
    if (redraw)
    {
        std::vector<CalibrationCircle> circles;
        for (const auto& q : m.ProjectedPoints)
            circles.push_back({glm::vec2(q.screen[0], q.screen[1]), m.FindVirtualPoint(q.virtualPointId) >= 0});
        const cv::Mat image =
            DrawCalibrationCircles(resolution, look.background, look.circle, r, circles, m.SelectedProjectedIndex);
        if (image.empty() || !image.isContinuous()) return false;
        glBindTexture(GL_TEXTURE_2D, m.CalibrationViewFbo->GetColourTexture());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, resolution.x, resolution.y, GL_BGR, GL_UNSIGNED_BYTE, image.data);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        m.CalibrationViewFbo->MarkWritten();
        m.CalibrationViewDirty = false;
    }

    const int w = target.GetWidth(), h = target.GetHeight();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.CalibrationViewFbo->GetId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.GetId());
    glBlitFramebuffer(0, 0, resolution.x, resolution.y, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    target.Bind();

    // The crosshair at the mouse: a line of the circle colour along its column and row, a ring
    // of background around the mouse and a dot of the circle colour on it.
    const glm::vec2 scale(float(w) / resolution.x, float(h) / resolution.y);
    // The cursor comes from the mouse or a peer: a place far off the picture (or no number)
    // draws off it, never through a conversion to int that overflows.
    auto onPicture = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 2.0f) : -1.0f; };
    const int cx = static_cast<int>(std::floor(onPicture(m.CursorPosition.x) * w));
    const int cy = static_cast<int>(std::floor((1.0f - onPicture(m.CursorPosition.y)) * h));
    // Radius and thickness come from the project: a width past the picture covers it as well
    // as any larger one, so none is taken wider than that before it becomes an int.
    const float widest = static_cast<float>(w + h);
    auto pixels = [widest](float v) {
        return static_cast<int>(std::lround(std::isfinite(v) ? std::min(v, widest) : widest));
    };
    const int half = std::max(1, pixels(r * 0.5f * scale.x));
    const int gap = pixels(8.0f * t * scale.x);
    const int dot = std::max(1, pixels(t * scale.x));
    glEnable(GL_SCISSOR_TEST);
    FillRect(cx - half, 0, cx + half, h, look.circle, w, h);
    FillRect(0, cy - half, w, cy + half, look.circle, w, h);
    FillRect(cx - gap, cy - gap, cx + gap, cy + gap, look.background, w, h);
    FillRect(cx - dot, cy - dot, cx + dot, cy + dot, look.circle, w, h);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.MarkWritten();
    target.MarkOpaque();
    return true;
}
