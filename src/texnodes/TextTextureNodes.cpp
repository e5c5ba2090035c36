#include "texnodes/TextTextureNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TexturePinHelpers.h"
#include "platform_text/TextLayout.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/MarkBlocks.h"
#include "ui/Buttons.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kLogCategory = "String To Texture";

PinColor RandomOpaqueColor()
{
    const glm::vec3 c = RandomColor();
    return {c.r, c.g, c.b, 1.0f};
}

// The face a name is drawn in: the family itself, else the fallback face, else the system's
// sans-serif (where the fallback is not installed either).
std::optional<FontFace> FaceToDraw(const std::string& name)
{
    if (auto face = FindFontFamily(name)) return face;
    if (auto face = FindFontFamily(VStringToTextureNode::kFallbackFace)) return face;
    return DefaultFontFace();
}

// An RGBA8 texture of the picture, its first row at the top as rendered pictures have it.
NodeTextureRef UploadTextImage(const TextImage& image)
{
    NodeTextureRef t = NodeTexture::Create(image.width, image.height, GL_RGBA8);
    if (!t) return nullptr;
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> flipped(image.rgba.size());
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.rgba.begin() + static_cast<ptrdiff_t>(y * row), row,
                    flipped.begin() + static_cast<ptrdiff_t>((image.height - 1 - y) * row));
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}
}

VStringToTextureNode::VStringToTextureNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kStringToTextureNodeType, position),
      Face(this, kStringToTextureFacePropertyId, kFallbackFace, RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&Face);
    stringPin = static_cast<VStringInput*>(AddInput(PinDataType_String, "String"));
    stringPin->SetValue("String");
    lastFontColor = RandomOpaqueColor();
    lastBackgroundColor = RandomOpaqueColor();
    fontColorPin = AddColorParameter(*this, "Font color", lastFontColor);
    backgroundColorPin = AddColorParameter(*this, "Background color", lastBackgroundColor);
    fontSizePin = AddIntegerParameter(*this, "Font size", 32, 1, kIntegerPinRangeLimit, kDragRate1x);
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
}

NodeTextureRef VStringToTextureNode::GetPreviewTexture() const { return outputPin->texture; }

void VStringToTextureNode::RefreshStatus()
{
    if (Passthrough.Value()) texture.reset();
}

void VStringToTextureNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VStringToTextureNode::DrawSettings()
{
    ImGui::LabelText("Max length", "%d characters", static_cast<int>(kMaxTextLength));
    ImGui::LabelText("Max font size", "%d", kMaxFontSize);
    const std::vector<std::string>& families = InstalledFontFamilies();
    // Family names are the installed fonts' own: shown whole, a "##" in one included.
    if (BeginNameCombo("Font face", Face.Text()))
    {
        for (size_t i = 0; i < families.size(); ++i)
        {
            if (NameSelectable(families[i], static_cast<int>(i), families[i] == Face.Text()))
            {
                Face.SetAndCommit(families[i]);
                needsRender = true;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::BeginDisabled(stringPin->IsConnected());
    InputTextProperty(stringPin->value);
    ImGui::EndDisabled();
}

void VStringToTextureNode::OnPropertyChanged(int propertyId)
{
    if (propertyId != kStringToTextureFacePropertyId) return;
    if (IsFontFamilyInstalled(Face.Text())) return;
    ::LogMessage(kLogCategory, LogLevel_Warning, "Font \"%s\" not installed on system. Switching to \"%s\".",
                 Face.Text(), kFallbackFace);
    Face.SetText(kFallbackFace);
}

void VStringToTextureNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Face");
    writer.String(Face.Text());
    writer.EndObject();
}

void VStringToTextureNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject() || !value.HasMember("Face") || !value["Face"].IsString()) return;
    Face.SetText(std::string(value["Face"].GetString(), value["Face"].GetStringLength()));
}

void VStringToTextureNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (Passthrough.Value())
    {
        texture.reset();
        needsRender = true;
        outputPin->SetValue(nullptr);
        return;
    }
    std::string text = stringPin->GetValue();
    if (text.empty())
    {
        lastString.clear();
        texture.reset();
        outputPin->SetValue(nullptr);
        return;
    }
    // A component that is no finite number (a wired 0 / 0) counts as the pin's default: taken
    // raw it drew a wrong colour and, never equal to itself, drew the text again in every frame.
    needsRender |= CacheChanged(lastFontColor, FiniteColor(fontColorPin->GetValue(), fontColorPin->defaultValue.Value()));
    needsRender |= CacheChanged(lastBackgroundColor,
                                FiniteColor(backgroundColorPin->GetValue(), backgroundColorPin->defaultValue.Value()));
    needsRender |= CacheChanged(lastFontSize, std::clamp(fontSizePin->GetValue(), 1, kMaxFontSize));
    needsRender |= CacheChanged(lastFace, std::string(Face.Text()));
    // The cut counts bytes, so the last character may be split; its remains are not drawn.
    if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    needsRender |= CacheChanged(lastString, text);
    if (!needsRender) return;
    Render();
    outputPin->SetValue(texture);
    needsRender = false;
}

void VStringToTextureNode::Render()
{
    texture.reset();
    const std::optional<FontFace> face = FaceToDraw(lastFace);
    if (!face)
    {
        if (mReportedSubstitute != "none")
            ::LogMessage(kLogCategory, LogLevel_Warning, "No font installed to draw \"%s\" with.", lastFace.c_str());
        mReportedSubstitute = "none";
        return;
    }
    drawnFamily = face->family;
    // Once per face name: the family the text is really drawn in, when it is another one.
    const std::string substitute = lastFace + "\n" + face->family;
    if (face->family != lastFace && mReportedSubstitute != substitute)
    {
        ::LogMessage(kLogCategory, LogLevel_Warning, "Font \"%s\" not installed on system. Drawing with \"%s\".",
                     lastFace.c_str(), face->family.c_str());
    }
    mReportedSubstitute = substitute;
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const TextImage image =
        RenderTextLine(lastString, *face, lastFontSize, {lastFontColor.r, lastFontColor.g, lastFontColor.b, lastFontColor.a},
                       {lastBackgroundColor.r, lastBackgroundColor.g, lastBackgroundColor.b, lastBackgroundColor.a},
                       maxSide > 0 ? maxSide : 16384);
    ++renderCount;
    if (image.width < 1 || image.height < 1) return;
    if (image.rgba.empty())
    {
        ::LogMessage(kLogCategory, LogLevel_Warning, "Text at size %d is %d x %d pixels, larger than a texture can be.",
                     lastFontSize, image.width, image.height);
        return;
    }
    texture = UploadTextImage(image);
}

VLayerNode* MakeStringToTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VStringToTextureNode>(requestedId, position);
}

// ---- Texture label ----------------------------------------------------------------------------

namespace
{
struct Canvas8
{
    int width, height;
    std::vector<uint8_t>& rgba;

    // Straight "over" of one colour with the given alpha onto an opaque card.
    void Blend(int x, int y, const PinColor& c, float alpha)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f) return;
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f * alpha + p[k] * (1.0f - alpha)));
        p[3] = 255;
    }
    void Row(float y, const PinColor& c)
    {
        const int r = static_cast<int>(std::floor(y));
        for (int x = 0; x < width; ++x) Blend(x, r, c, 1.0f);
    }
    void Column(float x, const PinColor& c)
    {
        const int col = static_cast<int>(std::floor(x));
        for (int y = 0; y < height; ++y) Blend(col, y, c, 1.0f);
    }
    // A one-pixel outline: the pixels whose centre lies within half a pixel of the circle.
    void Circle(float cx, float cy, float radius, const PinColor& c)
    {
        const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius - 1))), y1 = std::min(height - 1, static_cast<int>(std::ceil(cy + radius + 1)));
        auto test = [&](int x, int y) {
            if (x < 0 || x >= width) return;
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            if (std::fabs(d - radius) <= 0.5f) Blend(x, y, c, 1.0f);
        };
        // Only the pixels near the ring in each row are tested (two short runs, one each side of
        // the centre): testing the whole square about the circle took seconds on an 8K card.
        for (int y = y0; y <= y1; ++y)
        {
            const double dy = y + 0.5 - cy;
            const double outer = (radius + 0.5) * (radius + 0.5) - dy * dy;
            const double inner = radius > 0.5f ? (radius - 0.5) * (radius - 0.5) - dy * dy : 0.0;
            const double far = std::sqrt(std::max(outer, 0.0)), near = std::sqrt(std::max(inner, 0.0));
            // Pixel x's centre is x + 0.5: the run covers |x + 0.5 - cx| in [near, far], with a
            // pixel to spare at each end for rounding; the test itself decides.
            const int rightFrom = static_cast<int>(std::floor(cx + near - 0.5)) - 1, rightTo = static_cast<int>(std::ceil(cx + far - 0.5)) + 1;
            const int leftFrom = static_cast<int>(std::floor(cx - far - 0.5)) - 1, leftTo = static_cast<int>(std::ceil(cx - near - 0.5)) + 1;
            for (int x = std::max(0, leftFrom); x <= std::min(width - 1, leftTo); ++x) test(x, y);
            for (int x = std::max({0, rightFrom, leftTo + 1}); x <= std::min(width - 1, rightTo); ++x) test(x, y);
        }
    }
    // A straight RGBA picture at (left, top), its colours multiplied by the tint.
    void Picture(const std::vector<uint8_t>& src, int w, int h, int srcStride, int left, int top, const PinColor& tint)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* s = &src[(static_cast<size_t>(y) * srcStride + x) * 4];
                const PinColor c{s[0] / 255.0f * tint.r, s[1] / 255.0f * tint.g, s[2] / 255.0f * tint.b, 1.0f};
                Blend(left + x, top + y, c, s[3] / 255.0f);
            }
    }
};

// The title over the subtitle, each line centred, as one straight RGBA block.
TextImage TitleBlock(OpenedFontFace& face, int size, const std::string& title, const std::string& subtitle,
                     const PinColor& color)
{
    const TextColor text{color.r, color.g, color.b, 1.0f}, clear{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<TextImage> lines;
    if (!title.empty()) lines.push_back(face.Render(title, size, text, clear));
    if (!subtitle.empty()) lines.push_back(face.Render(subtitle, std::max(1, size / 2), text, clear));
    TextImage block;
    for (const TextImage& l : lines)
    {
        block.width = std::max(block.width, l.width);
        block.height += l.height;
    }
    block.rgba.assign(static_cast<size_t>(block.width) * block.height * 4, 0);
    int top = 0;
    for (const TextImage& l : lines)
    {
        const int left = (block.width - l.width) / 2;
        for (int y = 0; y < l.height; ++y)
            std::copy_n(l.rgba.begin() + static_cast<ptrdiff_t>(y) * l.width * 4, l.width * 4,
                        block.rgba.begin() + (static_cast<ptrdiff_t>(top + y) * block.width + left) * 4);
        top += l.height;
    }
    return block;
}

// The size TitleBlock would have, from the glyphs' metrics: no glyph is rasterised.
glm::ivec2 TitleBlockSize(OpenedFontFace& face, int size, const std::string& title, const std::string& subtitle)
{
    glm::ivec2 block(0, 0);
    auto add = [&](const std::string& line, int pixelSize) {
        if (line.empty()) return;
        const TextSize l = face.Measure(line, pixelSize);
        block.x = std::max(block.x, l.width);
        block.y += l.height;
    };
    add(title, size);
    add(subtitle, std::max(1, size / 2));
    return block;
}

// A line longer than this is kept to its middle bytes: centred on the card, only its middle can
// show, and this many characters of ordinary text at the first size tried, 16, are already
// wider than the widest card. A wired title may be a whole file's text, which drawn whole took seconds and
// gigabytes (a split character at a cut is skipped like any byte that is no UTF-8).
constexpr size_t kMaxShownLineBytes = 8192;

std::string MiddleOf(const std::string& line)
{
    if (line.size() <= kMaxShownLineBytes) return line;
    return line.substr((line.size() - kMaxShownLineBytes) / 2, kMaxShownLineBytes);
}

// The largest title size tried; a card wider than any line of this size shows it anyway.
constexpr int kMaxTitleSize = 4096;
}

VTextureLabelNode::VTextureLabelNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTextureLabelNodeType, position)
{
    resolutionPin = AddResolutionParameter(*this, "Resolution", {1920, 1080});
    titlePin = static_cast<VStringInput*>(AddInput(PinDataType_String, "Title"));
    titlePin->SetValue("Title");
    subtitlePin = static_cast<VStringInput*>(AddInput(PinDataType_String, "Subtitle"));
    subtitlePin->SetValue("Subtitle");
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = NodeFlag_PreviewIcon;
}

VTextureLabelNode::~VTextureLabelNode() = default;

void VTextureLabelNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

void VTextureLabelNode::DrawNodeUi()
{
    if (ranThisFrame && preview && framebufferTexture) DrawNodeThumbnail(*this, *framebufferTexture);
}

void VTextureLabelNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

PinColor VTextureLabelNode::LineColor()
{
    if (!ImGui::GetCurrentContext()) return {1.0f, 1.0f, 1.0f, 1.0f};
    const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_Text];
    return {c.x, c.y, c.z, 1.0f};
}

LabelCard VTextureLabelNode::ComposeCard(int width, int height, const std::string& title, const std::string& subtitle,
                                         const PinColor& lineColor, float uiScale)
{
    LabelCard card;
    if (width < 1 || height < 1) return card;
    card.width = width;
    card.height = height;
    card.rgba.resize(static_cast<size_t>(width) * height * 4);
    uint8_t background[4];
    for (int k = 0; k < 4; ++k) background[k] = static_cast<uint8_t>(std::lround(kBackground[k] * 255.0f));
    for (size_t p = 0; p < card.rgba.size(); p += 4) std::copy_n(background, 4, card.rgba.begin() + static_cast<ptrdiff_t>(p));
    Canvas8 canvas{width, height, card.rgba};
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float step = W / 16.0f;
    canvas.Row(H / 2.0f, lineColor);
    canvas.Column(W / 2.0f, lineColor);
    for (int i = 1; i <= 7; ++i)
    {
        canvas.Column(W / 2.0f + i * step, lineColor);
        canvas.Column(W / 2.0f - i * step, lineColor);
    }
    const int rows = static_cast<int>(std::ceil(H / step));
    for (int i = 1; i < rows; ++i)
    {
        canvas.Row(H / 2.0f + i * step, lineColor);
        canvas.Row(H / 2.0f - i * step, lineColor);
    }
    for (int i = 1; i <= 7; ++i) canvas.Circle(W / 2.0f, H / 2.0f, i * step, lineColor);

    // The emblem: the 69 x 69 area at (0, 13) of the small mark, in each corner.
    static const Surface8 mark = MarkSurfaceFromBlock(SmallMarkBlock(), 300, 96);
    const std::vector<uint8_t> emblem(mark.pixels.begin() + static_cast<ptrdiff_t>(13) * mark.width * 4, mark.pixels.end());
    const int mx = static_cast<int>(std::lround(2 * 12 * uiScale)), my = static_cast<int>(std::lround(2 * 8 * uiScale));
    const int e = kEmblemSize;
    for (const glm::ivec2 at : {glm::ivec2(mx, my), glm::ivec2(width - e - mx, my), glm::ivec2(width - e - mx, height - e - my),
                                glm::ivec2(mx, height - e - my)})
        canvas.Picture(emblem, e, e, mark.width, at.x, at.y, lineColor);

    if (title.empty() && subtitle.empty()) return card;
    const std::string shownTitle = MiddleOf(title), shownSubtitle = MiddleOf(subtitle);
    const std::optional<FontFace> chosen = FaceToDraw(VStringToTextureNode::kFallbackFace);
    if (!chosen) return card;
    // Each size tried is only measured, from the glyphs' metrics, on a face opened once for the
    // card: drawing every try (or opening the font for each) held the main thread for seconds on
    // an 8K card, and a minute for a letter under thousands of marks. The block is drawn once, at
    // the size chosen.
    OpenedFontFace face(*chosen);
    for (int s = 16; s <= kMaxTitleSize; s += 16)
    {
        const glm::ivec2 measured = TitleBlockSize(face, s, shownTitle, shownSubtitle);
        card.textSize = s;
        if (measured.x >= width / 2 || measured.y >= height / 2) break;
    }
    const TextImage block = TitleBlock(face, card.textSize, shownTitle, shownSubtitle, lineColor);
    card.textWidth = block.width;
    card.textHeight = block.height;
    // The block is in the line colour and drawn tinted by it once more.
    canvas.Picture(block.rgba, block.width, block.height, block.width, width / 2 - block.width / 2,
                   height / 2 - block.height / 2, lineColor);
    return card;
}

void VTextureLabelNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;  // bypass does not apply: there is nothing to pass through
    const glm::ivec2 size = resolutionPin->GetValue();
    const std::string title = titlePin->GetValue(), subtitle = subtitlePin->GetValue();
    if (size == lastResolution && title == lastTitle && subtitle == lastSubtitle) return;
    if (size.x < 1 || size.y < 1) return;  // the last card and output stay
    if (framebuffer && (framebuffer->GetWidth() != size.x || framebuffer->GetHeight() != size.y))
    {
        framebuffer.reset();
        framebufferTexture.reset();
    }
    if (!framebuffer)
    {
        EnsureFbo(size.x, size.y, framebuffer, 0);
        framebufferTexture = NodeTexture::OfFramebuffer(framebuffer);
        UpdateVramUsage();
    }
    lastResolution = size;
    lastTitle = title;
    lastSubtitle = subtitle;
    Render();
    outputPin->SetValue(framebufferTexture);
}

void VTextureLabelNode::Render()
{
    if (!framebufferTexture) return;
    const int w = framebufferTexture->GetWidth(), h = framebufferTexture->GetHeight();
    const LabelCard card = ComposeCard(w, h, lastTitle, lastSubtitle, LineColor(), UiScale);
    if (card.width != w || card.height != h) return;
    // The card reaches the framebuffer's texture with its top row at the top.
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> flipped(card.rgba.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(card.rgba.begin() + static_cast<ptrdiff_t>(y * row), row,
                    flipped.begin() + static_cast<ptrdiff_t>((h - 1 - y) * row));
    glBindTexture(GL_TEXTURE_2D, framebufferTexture->GetId());
    // Written without binding the framebuffer: its generation must say so, or readers that
    // keep what they drew from an unchanged picture (a Render texture node, a canvas) would
    // go on showing the previous card.
    if (framebuffer) framebuffer->MarkWritten();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    ++renderCount;
}

VLayerNode* MakeTextureLabelNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VTextureLabelNode>(requestedId, position);
}
