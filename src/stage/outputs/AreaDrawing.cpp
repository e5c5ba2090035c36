#include "stage/outputs/AreaDrawing.h"

#include "core/util/JsonReaders.h"
#include "core/util/NodeTexture.h"
#include "stage/outputs/ContentArea.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <utility>

void DrawPlacedArea(const GlProgram& program, const OutputContentArea& area, const NodeTexture& picture, float s,
                    float alpha)
{
    // Pixel places are whole numbers, cut towards zero and held to the int range.
    auto cut = [](float v) { return static_cast<float>(SaturatingInt32(std::trunc(v))); };
    const int rot = area.DrawnTurnDegrees();
    float w = cut(static_cast<float>(area.Resolution.Value().x) * s);
    float h = cut(static_cast<float>(area.Resolution.Value().y) * s);
    if (rot == 90 || rot == 270) std::swap(w, h);
    glmat::PushModelView();
    glmat::Translate(glm::vec2(cut(static_cast<float>(area.UlDock.Value().x) * s),
                               cut(static_cast<float>(area.UlDock.Value().y) * s)));
    glmat::Rotate(glm::radians(static_cast<float>(rot)));
    if (rot == 90) glmat::Translate(glm::vec2(0.0f, -h));
    else if (rot == 180) glmat::Translate(glm::vec2(-w, -h));
    else if (rot == 270) glmat::Translate(glm::vec2(-w, 0.0f));
    // Flips mirror the picture in its own frame, before the turn.
    GlRect tex{0.0f, 0.0f, 1.0f, 1.0f};
    if (area.FlipH.Value()) std::swap(tex.x1, tex.x2);
    if (area.FlipV.Value()) std::swap(tex.y1, tex.y2);
    program.Bind();
    program.Uniform("tex0", 0);
    program.Uniform("uMultipliers", glm::vec4(1.0f, 1.0f, 1.0f, alpha));
    program.Uniform("uFlipX", false);
    program.Uniform("uFlipY", false);
    BindTexture2D(picture.GetId(), 0);
    {
        // Held at the picture's edges, and bilinear when the block stretches or shrinks it: the
        // picture is a framebuffer's, whose own wrap repeats past its edges and whose own
        // filter takes the nearest texel when shrunk. Shown at its own size and turned by a
        // right angle, each pixel reads its own texel's centre, and nearest is the same value
        // for less work.
        const bool ownSize = rot % 90 == 0 && w == static_cast<float>(picture.GetWidth()) &&
                             h == static_cast<float>(picture.GetHeight());
        ScopedSampler sampler(0, ownSize ? GL_NEAREST : GL_LINEAR, GL_CLAMP_TO_EDGE);
        DrawTexturedRect(program, GlRect{0.0f, 0.0f, w, h}, tex);
    }
    glmat::PopModelView();
}
