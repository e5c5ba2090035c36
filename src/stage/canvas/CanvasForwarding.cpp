// Canvas pictures onto the receiving stage objects: once per frame the layouts of the areas
// placed on them run on their input pictures, then every receiving object that shows areas of
// canvases drawn this frame gets one picture of its own size with each of those areas (their
// layouts' results where they have one) placed, turned and flipped where the canvas maps put
// it, handed to it as its content.
#include "stage/canvas/CanvasController.h"

#include "core/util/FramebufferHelpers.h"
#include "stage/outputs/AreaDrawing.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/ContentSource.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ContentDrawing.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"

#include <epoxy/gl.h>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace
{
// The canvas whose content the area cuts, when that canvas drew this frame.
const VCanvas* DrawnCanvasOf(const OutputContentArea& area)
{
    const InputContentArea* input = area.InputArea;
    const ViewportActor* object = input && input->Owner ? input->Owner->Object : nullptr;
    const auto* canvas = object && object->Type == ViewportActorType_Canvas ? static_cast<const VCanvas*>(object) : nullptr;
    if (!canvas || canvas->IsEffectivelyDisabled()) return nullptr;
    return canvas->FrameRenderCount > 0 || !canvas->FrameNodes.empty() ? canvas : nullptr;
}

}  // namespace

void CanvasController::RunTargetAreaLayouts()
{
    // Once a frame, before anything reads an area's picture: the forwarding below and the
    // objects' own drawing of their areas later in the frame both show what the layout made.
    std::vector<ViewportActor*> objects;
    CollectAllActors(objects);
    for (ViewportActor* target : objects)
    {
        if (!target || !target->ContentSources) continue;
        for (OutputContentArea* area : target->ContentSources->Blocks)
        {
            if (!area || !area->Layout) continue;
            if (IsContentSourceDisabled(area->InputArea ? area->InputArea->Object : nullptr)) continue;
            EvaluateAreaLayout(*area, area->InputArea ? area->InputArea->GetTexture() : nullptr);
        }
    }
}

void CanvasController::ForwardCanvasAreas()
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, MapViewActorTypes);
    for (ViewportActor* target : objects)
    {
        if (!target || !target->ContentSources) continue;
        std::vector<std::pair<OutputContentArea*, NodeTextureRef>> shown;
        for (OutputContentArea* area : target->ContentSources->Blocks)
            if (area && DrawnCanvasOf(*area))
                if (NodeTextureRef picture = area->GetTexture()) shown.emplace_back(area, picture);
        if (shown.empty()) continue;
        const glm::ivec2 size = target->GetResolution();
        if (size.x < 1 || size.y < 1) continue;
        // Kept at the largest size the GPU takes; the areas scale down with it.
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        const float s = largest > 0 ? std::min(1.0f, static_cast<float>(largest) / static_cast<float>(std::max(size.x, size.y))) : 1.0f;
        const int width = std::max(1, static_cast<int>(std::trunc(size.x * s)));
        const int height = std::max(1, static_cast<int>(std::trunc(size.y * s)));
        GlFboRef& frame = mTargetFrames[target];
        if (!EnsureFbo(width, height, frame, 0) && !frame) continue;
        GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
        if (!program) return;
        {
            ScopedGlDrawState saved;
            glmat::ScopedMatrices matrices;
            frame->Bind();
            SetTargetViewport(width, height);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            for (const auto& [area, picture] : shown) DrawPlacedArea(*program, *area, *picture, s, 1.0f);
            frame->MarkWritten();
        }
        target->RenderTextureToContent(NodeTexture::OfFramebuffer(frame));
    }
}

void CanvasController::ForgetTargetFrame(const VXObject* object) { mTargetFrames.erase(object); }
