#include "texnodes/ColorGridNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "platform_text/TextLayout.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TexturePinHelpers.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
const PinColor kLeft(0.1f, 0.9f, 0.9f, 1.0f), kMiddle(0.3f, 0.3f, 0.9f, 1.0f), kRight(0.9f, 0.1f, 0.9f, 1.0f);

// Straight-alpha "over" of a colour onto an opaque picture.
void Blend(float* pixel, const glm::vec3& colour, float alpha)
{
    for (int c = 0; c < 3; ++c) pixel[c] = pixel[c] * (1.0f - alpha) + colour[c] * alpha;
}

// The labels' face: Arial, or the face drawn to its metrics. Looked up once; fontconfig's list
// does not change while the program runs.
const FontFace* LabelFace()
{
    static const std::optional<FontFace> face = ArialOrMetricCompatibleFace();
    return face ? &*face : nullptr;
}
}

std::string ColorGridLabel(int column, int row)
{
    return {static_cast<char>('A' + row % 26), static_cast<char>('0' + column % 10)};
}

VColorGridNode::VColorGridNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kColorGridNodeType, position)
{
    resolutionPin = AddResolutionParameter(*this, "Resolution", {1920, 1080});
    columnsPin = AddIntegerParameter(*this, "Columns", 16);
    columnsPin->minimum.SetSilently(1);
    rowsPin = AddIntegerParameter(*this, "Rows", 9);
    rowsPin->minimum.SetSilently(1);
    lineWidthPin = AddIntegerParameter(*this, "Grid line width", 0);
    lineWidthPin->minimum.SetSilently(0);
    auto* group = static_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Gradient"));
    leftPin = AddColorParameter(*this, "Left", kLeft);
    middlePin = AddColorParameter(*this, "Middle", kMiddle);
    rightPin = AddColorParameter(*this, "Right", kRight);
    if (group)
        for (VNodeInput* pin : {static_cast<VNodeInput*>(leftPin), static_cast<VNodeInput*>(middlePin),
                                static_cast<VNodeInput*>(rightPin)})
            group->AddToGroup(pin);
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = NodeFlag_PreviewIcon;
}

VColorGridNode::~VColorGridNode() { Release(); }

void VColorGridNode::Release()
{
    if (!framebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    outputPin->SetValue(nullptr);
    UpdateVramUsage();
}

void VColorGridNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

void VColorGridNode::OnFrameEnd()
{
    if (!ranThisFrame) Release();
}

void VColorGridNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    struct Key
    {
        const char* name;
        glm::vec3* last;
        VColorInput* pin;
    } keys[] = {{"left", &lastLeft, leftPin}, {"middle", &lastMiddle, middlePin}, {"right", &lastRight, rightPin}};
    for (const Key& key : keys)
    {
        // Three numbers a float holds, or the key is left out: an endless component would turn
        // the cells it reaches to no number and be saved as another value.
        float rgb[3];
        if (!ReadJsonFloats(key.name, value, rgb, 3)) continue;
        *key.last = {rgb[0], rgb[1], rgb[2]};
        key.pin->value.SetSilently(PinColor(*key.last, 1.0f));
        key.pin->defaultValue.SetSilently(PinColor(*key.last, 1.0f));
    }
}

void VColorGridNode::ResetColours()
{
    // One undo step of its own, or part of the step already open.
    ScopedUndoStep step("");
    for (VColorInput* pin : {leftPin, middlePin, rightPin})
        if (!pin->IsConnected()) pin->value.Set(pin->defaultValue.Value());
    needsRender = true;
}

void VColorGridNode::DrawNodeUi()
{
    if (NodeButton("Reset")) ResetColours();
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VColorGridNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;  // bypass does not apply: there is nothing to pass through
    const glm::ivec2 size = resolutionPin->GetValue();
    if (size.x < 1 || size.y < 1)
    {
        SetStatusBits(NodeStatus_InvalidInputOutput);
        return;
    }
    if (statusBits & NodeStatus_InvalidInputOutput) ClearStatusBits(NodeStatus_InvalidInputOutput);
    const int32_t columns = std::max(columnsPin->GetValue(), 1), rows = std::max(rowsPin->GetValue(), 1);
    const int32_t lineWidth = lineWidthPin->GetValue();
    bool render = !framebuffer || needsRender;
    if (size != lastResolution)
    {
        lastResolution = size;
        Release();
        render = true;
    }
    render |= CacheChanged(lastColumns, columns);
    render |= CacheChanged(lastRows, rows);
    render |= CacheChanged(lastLineWidth, lineWidth);
    // A component that is no number is the default's, as the checkerboard takes it.
    for (auto [last, pin] : {std::pair{&lastLeft, leftPin}, std::pair{&lastMiddle, middlePin}, std::pair{&lastRight, rightPin}})
        render |= CacheChanged(*last, glm::vec3(FiniteColor(pin->GetValue(), pin->defaultValue.Value())));
    if (render)
    {
        Render();
        if (framebuffer) outputPin->SetValue(framebufferTexture);
    }
    needsRender = false;
}

void VColorGridNode::Render()
{
    if (!framebuffer)
    {
        EnsureFbo(lastResolution.x, lastResolution.y, framebuffer, 0);
        UpdateVramUsage();
        if (!framebuffer) return;
        framebufferTexture = NodeTexture::OfFramebuffer(framebuffer);
    }
    const int W = framebuffer->GetWidth(), H = framebuffer->GetHeight();
    // A cell is at least a pixel wide and high: counts beyond the picture's pixels (wired in)
    // would only draw cells that no pixel shows, one at a time.
    const int columns = std::min(lastColumns, W), rows = std::min(lastRows, H);
    const float cw = static_cast<float>(W) / columns, ch = static_cast<float>(H) / rows;
    const float g = (columns + rows) / 2.0f;
    // One line of text per distinct label, white at 0.8 alpha over nothing, not premultiplied.
    const int labelSize = std::max(1, static_cast<int>(std::lround(0.75f * std::min(cw, ch))));
    std::map<std::string, TextImage> labels;
    const FontFace* face = LabelFace();
    const auto label = [&](int i, int j) -> const TextImage* {
        if (!face) return nullptr;
        const std::string text = ColorGridLabel(i, j);
        auto found = labels.find(text);
        if (found == labels.end())
            found = labels.emplace(text, RenderTextLine(text, *face, labelSize, {1.0f, 1.0f, 1.0f, 0.8f},
                                                        {0.0f, 0.0f, 0.0f, 0.0f}, std::max(W, H)))
                        .first;
        return found->second.rgba.empty() ? nullptr : &found->second;
    };
    // The pixels whose centres lie in cell row j (or column i): [ceil(j ch - 0.5), ceil((j + 1) ch - 0.5)).
    const auto edge = [](int k, float size) { return static_cast<int>(std::ceil(k * size - 0.5f)); };
    const float half = lastLineWidth / 2.0f;
    // On a line when the pixel's centre lies in the stroke (edge - half, edge + half] of the
    // nearest cell edge: one test per pixel, whatever the number of cells or the width. The
    // stroke is open on one side so that it covers as many pixels as it is wide: where an edge
    // falls on a whole pixel (1920 / 16), the centres nearest it lie half a pixel off on both
    // sides, and a test of distance below half the width lit none of them at width 1 and one
    // pixel too few at every odd width.
    const auto onLine = [&](float position, float step, int count) {
        const long nearest = std::clamp(std::lround(position / step), 0L, static_cast<long>(count));
        const float offset = position - static_cast<float>(nearest) * step;
        return offset > -half && offset <= half;
    };

    // The picture is composed in bands of rows, each handed to the framebuffer's texture as it
    // is done: a whole picture's worth of floats would be four times the framebuffer itself
    // (4 GiB at 16384 x 16384), for nothing.
    constexpr size_t kBandBytes = size_t(16) << 20;
    const int bandRows = static_cast<int>(std::clamp<size_t>(kBandBytes / (static_cast<size_t>(W) * 4 * sizeof(float)),
                                                             size_t(1), static_cast<size_t>(H)));
    std::vector<float> band(static_cast<size_t>(W) * bandRows * 4);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, framebuffer->GetColourTexture());
    framebuffer->MarkWritten();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int y0 = 0; y0 < H; y0 += bandRows)
    {
        const int y1 = std::min(H, y0 + bandRows);
        // y counts from the top; the band is kept in the texture's own row order (GL keeps the
        // bottom row first), so its first row is the picture's row y1 - 1.
        auto pixel = [&](int x, int y) { return &band[(static_cast<size_t>(y1 - 1 - y) * W + x) * 4]; };
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x)
            {
                float* p = pixel(x, y);
                p[0] = p[1] = p[2] = 0.0f;
                p[3] = 1.0f;
            }
        // The cell rows the band touches, and a label's height around them: a label is centred
        // on its cell and may reach past it.
        const int reach = labelSize * 2 + 2;
        const int jFirst = std::clamp(static_cast<int>(std::floor((y0 - reach) / ch)) - 1, 0, rows - 1);
        const int jLast = std::clamp(static_cast<int>(std::floor((y1 + reach) / ch)) + 1, 0, rows - 1);
        for (int i = 0; i < columns; ++i)
            for (int j = jFirst; j <= jLast; ++j)
            {
                const float k = static_cast<float>(i + j);
                const float a = std::clamp(k / g, 0.0f, 1.0f), b = std::clamp((k - g) / g, 0.0f, 1.0f);
                const glm::vec3 colour = ((1.0f - a) * lastLeft + a * lastMiddle) * (1.0f - b) + b * lastRight;
                const int x0 = edge(i, cw), x1 = edge(i + 1, cw);
                for (int y = std::max(edge(j, ch), y0); y < std::min(edge(j + 1, ch), y1); ++y)
                    for (int x = std::max(x0, 0); x < std::min(x1, W); ++x)
                    {
                        float* p = pixel(x, y);
                        p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
                    }
                // The label, centred on the cell by its picture's size.
                const TextImage* text = label(i, j);
                if (!text) continue;
                const int left = static_cast<int>(std::lround((i + 0.5f) * cw - text->width / 2.0f));
                const int top = static_cast<int>(std::lround((j + 0.5f) * ch - text->height / 2.0f));
                for (int y = std::max(top, y0); y < std::min(top + text->height, y1); ++y)
                    for (int x = std::max(left, 0); x < std::min(left + text->width, W); ++x)
                    {
                        const uint8_t* t = &text->rgba[(static_cast<size_t>(y - top) * text->width + (x - left)) * 4];
                        if (t[3] > 0) Blend(pixel(x, y), glm::vec3(t[0], t[1], t[2]) / 255.0f, t[3] / 255.0f);
                    }
            }
        if (lastLineWidth > 0)
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < W; ++x)
                    if (onLine(x + 0.5f, cw, columns) || onLine(y + 0.5f, ch, rows))
                    {
                        float* p = pixel(x, y);
                        p[0] = p[1] = p[2] = 1.0f;
                    }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, H - y1, W, y1 - y0, GL_RGBA, GL_FLOAT, band.data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    ++renderCount;
}

VLayerNode* MakeColorGridNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VColorGridNode>(requestedId, position);
}
