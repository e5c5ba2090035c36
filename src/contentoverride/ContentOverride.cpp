// The content override's modes: colours and the split are clears, the chessboard one program,
// the image modes an OpenCV picture (with FreeType text) uploaded once, and the animated modes quads and lines over
// a cached strip or label.
#include "contentoverride/ContentOverride.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/VXProperty.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/AppHooks.h"
#include "core/util/FramebufferHelpers.h"
#include "platform_text/TextLayout.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

ContentOverrideOwnerReaders& GetContentOverrideOwnerReaders()
{
    static ContentOverrideOwnerReaders readers;
    return readers;
}

namespace
{
constexpr int kStrobeFontSize = 64;
constexpr glm::vec3 kStrobeRed{0.93f, 0.11f, 0.14f};
constexpr glm::vec3 kStrobeGreen{0.65f, 0.85f, 0.18f};

// The GL state an owner had before a draw comes back when the draw ends.
class ScopedDrawState
{
public:
    ScopedDrawState()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_fbo);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        m_blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_src);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_dst);
    }
    ~ScopedDrawState()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_fbo));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        if (m_blend) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        glBlendFunc(static_cast<GLenum>(m_src), static_cast<GLenum>(m_dst));
    }
    ScopedDrawState(const ScopedDrawState&) = delete;
    ScopedDrawState& operator=(const ScopedDrawState&) = delete;

private:
    GLint m_fbo = 0;
    GLint m_viewport[4] = {};
    GLboolean m_blend = GL_FALSE;
    GLint m_src = GL_ONE, m_dst = GL_ZERO;
};

// Binds a target for drawing in its own y-down pixels and clears it.
void BeginTarget(const GlFbo& target, glm::vec4 clear, GLenum blendSrc, GLenum blendDst)
{
    target.Bind();
    SetTargetViewport(target.GetWidth(), target.GetHeight());
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(blendSrc, blendDst);
}

void FillRect(const GlRect& rect, glm::vec4 colour)
{
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    if (!program) return;
    program->Uniform("color", colour);
    DrawTexturedRect(*program, rect);
}

// Draws a texture name over rect with the texture program (upright in y-down space).
void DrawTexture(unsigned texture, const GlRect& rect, bool flipY = false, const GlRect& tex = {0, 0, 1, 1})
{
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return;
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", flipY);
    BindTexture2D(texture, 0);
    DrawTexturedRect(*program, rect, tex);
}

// A line of one pixel, or a band of the thickness, across the target at x (vertical) or y.
void DrawLineOrBand(bool vertical, int at, int thickness, int width, int height, glm::vec3 colour)
{
    const float t = static_cast<float>(std::max(1, thickness));
    const float a = static_cast<float>(at);
    if (vertical) FillRect(GlRect{a, 0.0f, a + t, static_cast<float>(height)}, glm::vec4(colour, 1.0f));
    else FillRect(GlRect{0.0f, a, static_cast<float>(width), a + t}, glm::vec4(colour, 1.0f));
}

uint32_t FrameNumber()
{
    return static_cast<uint32_t>(ApplicationFrameNumber());
}

// The owner's name as a card shows it: at most 63 characters, "<No name>" when empty.
std::string CardName(const std::string& name)
{
    if (name.empty()) return "<No name>";
    return name.substr(0, 63);
}

// Centred lines of text, each drawn by the program's text layout (FreeType) at its own size.
struct TextLine
{
    std::string text;
    int fontSize = 0;
};

// The face the cards name is Arial; where it is not installed, the system's sans-serif.
const FontFace* CardFace()
{
    static const std::optional<FontFace> face = [] {
        if (std::optional<FontFace> arial = FindFontFamily("Arial")) return arial;
        return DefaultFontFace();
    }();
    return face ? &*face : nullptr;
}

// The lines drawn one by one, each in white on transparent (its alpha is the text's coverage),
// and the size of the block they make with its padding.
struct DrawnLines
{
    std::vector<TextImage> images;
    cv::Size size;
    int pad = 0;
};

// Measured only: each line's size from the glyphs' metrics, nothing rasterised, which the
// fitting of a card's text asks for at a dozen sizes (composing each, or opening the font for
// each, held an 8K card's frame, for seconds with a name of a letter under its marks).
DrawnLines DrawLines(OpenedFontFace& face, const std::vector<TextLine>& lines, bool measureOnly = false)
{
    DrawnLines drawn;
    int width = 0, height = 0;
    for (const TextLine& line : lines)
    {
        TextImage image;
        if (measureOnly)
        {
            const TextSize measured = face.Measure(line.text, line.fontSize);
            image.width = measured.width;
            image.height = measured.height;
        }
        else
            image = face.Render(line.text, line.fontSize, {1, 1, 1, 1}, {0, 0, 0, 0});
        width = std::max(width, image.width);
        height += image.height;
        drawn.images.push_back(std::move(image));
    }
    drawn.pad = lines.empty() ? 0 : std::max(2, lines.front().fontSize / 8);
    drawn.size = cv::Size(width + 2 * drawn.pad, height + 2 * drawn.pad);
    return drawn;
}

// The card's face, opened for the lines of one picture (and every size its fitting tries).
struct CardFaceOpened
{
    const FontFace* chosen = CardFace();
    OpenedFontFace face{chosen ? *chosen : FontFace{}};
};

// The size RenderTextLayout gives the lines, without composing them.
cv::Size TextLayoutSize(OpenedFontFace& face, const std::vector<TextLine>& lines)
{
    return DrawLines(face, lines, true).size;
}

// Draws the lines centred on a background; with alpha, the text's coverage goes into the
// fourth channel over a transparent background (not premultiplied).
cv::Mat RenderTextLayout(OpenedFontFace& face, const std::vector<TextLine>& lines, cv::Scalar background,
                         cv::Scalar text, bool withAlpha)
{
    const DrawnLines drawn = DrawLines(face, lines);
    const cv::Size size = drawn.size;
    cv::Mat coverage(size, CV_8UC1, cv::Scalar(0));
    int y = drawn.pad;
    for (const TextImage& image : drawn.images)
    {
        const int x = (size.width - image.width) / 2;
        for (int r = 0; r < image.height; ++r)
            for (int c = 0; c < image.width; ++c)
                coverage.at<uint8_t>(y + r, x + c) = image.rgba[(static_cast<size_t>(r) * image.width + c) * 4 + 3];
        y += image.height;
    }
    if (withAlpha)
    {
        cv::Mat out(size, CV_8UC4, cv::Scalar(text[0], text[1], text[2], 0));
        std::vector<cv::Mat> channels;
        cv::split(out, channels);
        channels[3] = coverage;
        cv::merge(channels, out);
        return out;
    }
    cv::Mat out(size, CV_8UC3, background);
    cv::Mat ink(size, CV_8UC3, text);
    for (int r = 0; r < size.height; ++r)
        for (int c = 0; c < size.width; ++c)
        {
            const float a = coverage.at<uint8_t>(r, c) / 255.0f;
            if (a <= 0.0f) continue;
            cv::Vec3b& px = out.at<cv::Vec3b>(r, c);
            const cv::Vec3b& k = ink.at<cv::Vec3b>(r, c);
            for (int i = 0; i < 3; ++i) px[i] = static_cast<uint8_t>(std::lround(px[i] * (1.0f - a) + k[i] * a));
        }
    return out;
}

cv::Scalar ToScalar(glm::vec3 c, float scale = 1.0f)
{
    auto v = [scale](float x) { return std::clamp(x * scale, 0.0f, 1.0f) * 255.0; };
    return cv::Scalar(v(c.r), v(c.g), v(c.b));
}

// A picture made with OpenCV (rows top first, channels in r, g, b(, a) order) as a texture
// whose top row is at v = 1.
GlTextureRef TextureOfImage(const cv::Mat& image)
{
    Surface8 surface;
    surface.width = image.cols;
    surface.height = image.rows;
    surface.channels = image.channels();
    cv::Mat packed = image.isContinuous() ? image : image.clone();
    surface.pixels.assign(packed.data, packed.data + packed.total() * packed.elemSize());
    return TextureFromSurface(surface);
}

bool IsAnimatedMode(int32_t mode)
{
    return mode == ContentOverride_TravelingGradient || mode == ContentOverride_TravelingLines ||
           mode == ContentOverride_Strobe;
}

// The project frame rate lives in settings 16 and 17 of the global object.
void ProjectFrameRate(int32_t& num, int32_t& den)
{
    num = 60;
    den = 1;
    VXDummyObject* global = GlobalObject();
    if (!global) return;
    if (auto* p = dynamic_cast<VXProperty<int32_t>*>(global->FindProperty(16))) num = p->Value();
    if (auto* p = dynamic_cast<VXProperty<int32_t>*>(global->FindProperty(17))) den = p->Value();
}
}  // namespace

// A card larger than the GPU's texture limit can be neither made nor drawn: each side is held
// at the limit (a project's resolution may ask for more than this machine takes).
static glm::ivec2 DrawableCardSize(glm::ivec2 size)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest <= 0) return size;
    return glm::min(size, glm::ivec2(largest));
}

glm::vec4 ContentOverride::LocalMachineColour()
{
    const auto& hook = GetAppHooks().localMachineColour;
    if (hook)
        if (const auto machine = hook()) return glm::vec4((*machine)[0], (*machine)[1], (*machine)[2], 1.0f);
    return glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);  // no machine entry
}

int32_t StrobePeriodFrames(int32_t rateNumerator, int32_t rateDenominator)
{
    if (rateNumerator <= 0 || rateDenominator <= 0) return 1;
    const double frames = std::round(static_cast<double>(rateNumerator) / rateDenominator);
    return std::max<int32_t>(1, static_cast<int32_t>(std::min(frames, 1.0e6)));
}

ContentOverride::ContentOverride(ViewportActor* stageObject, VideoOutput* output, VDeviceNode* device)
    : StageObject(stageObject), Output(output), Device(device)
{
}

ContentOverride::~ContentOverride() = default;

ContentOverrideSettings ContentOverride::ReadSettings() const
{
    ContentOverrideSettings s;
    const ContentOverrideOwnerReaders& readers = GetContentOverrideOwnerReaders();
    if (StageObject)
    {
        if (readers.stageObject) readers.stageObject(*StageObject, s);
        else s.mode = ContentOverride_None;
    }
    else if (Output)
    {
        if (readers.output) readers.output(*Output, s);
        else s.mode = ContentOverride_None;
    }
    else if (Device)
    {
        s.mode = ContentOverride_ID;
        s.overrideColour = glm::vec3(1.0f, 0.0f, 1.0f);
        s.line0 = 1;
        s.line1 = 1;
        s.line2 = glm::vec3(0.0f);
        s.line3 = glm::vec3(1.0f);
        s.boxSize = 48;
        s.symbols = false;
        s.hasResolution = false;
        if (readers.deviceName) s.name = readers.deviceName(*Device);
    }
    else
    {
        s.mode = ContentOverride_None;
        s.overrideColour = glm::vec3(0.5f);
    }
    return s;
}

void ContentOverride::ReleaseSourceFrame()
{
    Drawn = false;
    DrawnTargets.clear();
    CardCache.reset();
    if (StageObject || Output)
    {
        if (IsAnimatedMode(ReadSettings().mode)) PatternCache.reset();
    }
}

bool ContentOverride::RenderIntoTargetOfSize(glm::ivec2 size, GlFboRef& target)
{
    size = DrawableCardSize(size);
    const bool remake = !target || target->GetWidth() != size.x || target->GetHeight() != size.y;
    if (remake)
    {
        EnsureFbo(size.x, size.y, target, 0);
        ReleaseSourceFrame();
    }
    if (target) Render(size, target);
    return remake;
}

bool ContentOverride::Render(glm::ivec2 size, const GlFboRef& target)
{
    // Of the static pictures only "Machine edit color" shows something its owner does not
    // hold: a colour given to this machine after the picture was drawn draws it again.
    if (Drawn && DrawnMachineColour && *DrawnMachineColour != LocalMachineColour())
    {
        Drawn = false;
        DrawnTargets.clear();
    }
    if (Drawn && HasDrawnInto(target)) return false;
    // A target the picture has not reached yet is drawn into; the others keep theirs.
    Drawn = false;
    if (!HasOwner()) return false;
    const ContentOverrideSettings s = ReadSettings();
    if (s.mode == ContentOverride_None) return false;
    if (!target || target->GetWidth() < 1 || target->GetHeight() < 1) return false;

    ScopedDrawState state;
    glmat::ScopedMatrices matrices;
    switch (s.mode)
    {
    case ContentOverride_ID:
    case ContentOverride_CirclesAndLines:
    case ContentOverride_DotPattern: return RenderImage(s, size, *target) && FinishStatic(target);
    case ContentOverride_PixelChessboard: return RenderChessboard(s, *target) && FinishStatic(target);
    case ContentOverride_TravelingGradient: return RenderTravelingGradient(s, *target);
    case ContentOverride_TravelingLines: return RenderTravelingLines(s, *target);
    case ContentOverride_Strobe: return RenderStrobe(s, size, *target);
    case ContentOverride_Black:
    case ContentOverride_White:
    case ContentOverride_BlackAndWhite:
    case ContentOverride_EditColor:
    case ContentOverride_MachineEditColor:
        if (!RenderColour(s, *target) || !FinishStatic(target)) return false;
        if (s.mode == ContentOverride_MachineEditColor) DrawnMachineColour = LocalMachineColour();
        return true;
    default: return false;  // a mode number this version does not know
    }
}

bool ContentOverride::HasDrawnInto(const GlFboRef& target) const
{
    for (const std::weak_ptr<GlFbo>& drawn : DrawnTargets)
        if (drawn.lock() == target) return true;
    return false;
}

bool ContentOverride::FinishStatic(const GlFboRef& target)
{
    PatternCache.reset();
    DrawnMachineColour.reset();
    Drawn = true;
    std::erase_if(DrawnTargets, [](const std::weak_ptr<GlFbo>& drawn) { return drawn.expired(); });
    DrawnTargets.push_back(target);
    return true;
}

bool ContentOverride::RenderImage(const ContentOverrideSettings& s, glm::ivec2 size, const GlFbo& target)
{
    // The card is made once per release and drawn into each target from the copy kept.
    if (!CardCache || CardCacheSize != size || CardCacheMode != s.mode)
    {
        GlTextureRef card;
        if (!DrawIdCard(card, size) || !card) return false;
        CardCache = card;
        CardCacheSize = size;
        CardCacheMode = s.mode;
    }
    const GlTextureRef card = CardCache;
    BeginTarget(target, glm::vec4(0.0f), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawTexture(card->GetId(),
                GlRect{0.0f, 0.0f, static_cast<float>(target.GetWidth()), static_cast<float>(target.GetHeight())},
                s.mode != ContentOverride_DotPattern);
    return true;
}

bool ContentOverride::RenderChessboard(const ContentOverrideSettings& s, const GlFbo& target)
{
    GlProgramRef program = UseBuiltinShader(Shader_CheckerCells);
    if (!program) return false;
    BeginTarget(target, glm::vec4(0.0f), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("uCol", glm::vec4(s.overrideColour, 1.0f));
    program->Uniform("uRes", glm::ivec2(target.GetWidth(), target.GetHeight()));
    DrawTexturedRect(*program,
                     GlRect{0.0f, 0.0f, static_cast<float>(target.GetWidth()), static_cast<float>(target.GetHeight())});
    return true;
}

bool ContentOverride::RenderTravelingGradient(const ContentOverrideSettings& s, const GlFbo& target)
{
    const int width = target.GetWidth(), height = target.GetHeight();
    const int columns = std::max(1, s.line0);
    // More columns than pixels would make a strip of no width; one pixel is the narrowest.
    const int stripWidth = std::max(1, width / columns);
    if (!PatternCache || PatternCache->GetWidth() != stripWidth || PatternCache->GetHeight() != height)
    {
        PatternCache.reset();
        EnsureFbo(stripWidth, height, PatternCache, 0);
        if (!PatternCache) return false;
        GlProgramRef program = UseBuiltinShader(Shader_Gradient);
        if (!program) return false;
        BeginTarget(*PatternCache, glm::vec4(0.0f), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        program->Uniform("uCol1", glm::vec4(s.line2, 1.0f));
        program->Uniform("uCol2", glm::vec4(s.line3, 1.0f));
        program->Uniform("uP1", glm::vec2(0.0f, 0.5f));
        program->Uniform("uGradVec", glm::vec2(1.0f, 0.5f));
        program->Uniform("uResolution", glm::vec2(1.0f));
        program->Uniform("uMode", 0);
        program->Uniform("uOpacity", 1.0f);
        // The ramp runs over the strip's relative width: background at the left edge, the
        // gradient colour at the right.
        DrawTexturedRect(*program, GlRect{0.0f, 0.0f, static_cast<float>(stripWidth), static_cast<float>(height)});
    }
    BeginTarget(target, glm::vec4(s.line2, 1.0f), GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const uint32_t travel = FrameNumber() * static_cast<uint32_t>(s.line1);
    const uint32_t cycle = static_cast<uint32_t>(width) + static_cast<uint32_t>(stripWidth);
    const int x = static_cast<int>(travel % cycle) - stripWidth;
    glmat::Translate(glm::vec2(static_cast<float>(x), 0.0f));
    DrawTexture(PatternCache->GetColourTexture(),
                GlRect{0.0f, 0.0f, static_cast<float>(stripWidth), static_cast<float>(height)});
    return true;
}

bool ContentOverride::RenderTravelingLines(const ContentOverrideSettings& s, const GlFbo& target)
{
    const int width = target.GetWidth(), height = target.GetHeight();
    const int thickness = std::max(1, s.line0);
    BeginTarget(target, glm::vec4(s.line2, 1.0f), GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const uint32_t travel = FrameNumber() * static_cast<uint32_t>(s.line1);
    const int x = static_cast<int>(travel % static_cast<uint32_t>(width));
    const int y = static_cast<int>(travel % static_cast<uint32_t>(height));
    DrawLineOrBand(true, x, thickness, width, height, s.line3);
    DrawLineOrBand(false, y, thickness, width, height, s.line3);
    return true;
}

bool ContentOverride::RenderStrobe(const ContentOverrideSettings& s, glm::ivec2 size, const GlFbo& target)
{
    const int width = target.GetWidth(), height = target.GetHeight();
    if (!PatternCache)
    {
        std::vector<TextLine> lines{{CardName(s.name), kStrobeFontSize}};
        if (s.hasResolution)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%d x %d px", s.resolution.x, s.resolution.y);
            lines.push_back({text, kStrobeFontSize});
        }
        CardFaceOpened opened;
        cv::Mat label = RenderTextLayout(opened.face, lines, cv::Scalar(0, 0, 0, 0), ToScalar(s.overrideColour), true);
        GlTextureRef texture = TextureOfImage(label);
        if (!texture) return false;
        EnsureFbo(label.cols, label.rows, PatternCache, 0);
        if (!PatternCache) return false;
        PatternCache->Bind();
        SetTargetViewport(label.cols, label.rows);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_BLEND);
        DrawTexture(texture->GetId(), GlRect{0.0f, 0.0f, static_cast<float>(label.cols), static_cast<float>(label.rows)});
    }
    const uint32_t frame = FrameNumber();
    int32_t num = 60, den = 1;
    ProjectFrameRate(num, den);
    const uint32_t period = static_cast<uint32_t>(StrobePeriodFrames(num, den));
    const glm::vec4 clear = frame % period == 0 ? glm::vec4(1.0f) : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    BeginTarget(target, clear, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const int lw = PatternCache->GetWidth(), lh = PatternCache->GetHeight();
    const float lx = static_cast<float>(width / 2 - lw / 2), ly = static_cast<float>(height / 2 - lh / 2);
    DrawTexture(PatternCache->GetColourTexture(), GlRect{lx, ly, lx + lw, ly + lh});

    const int thickness = std::max(1, s.line0);
    const uint32_t travel = frame * static_cast<uint32_t>(s.line1);
    const int x = static_cast<int>(travel % static_cast<uint32_t>(width));
    const int y = static_cast<int>(travel % static_cast<uint32_t>(height));
    DrawLineOrBand(false, y, thickness, width, height, kStrobeRed);
    DrawLineOrBand(true, x, thickness, width, height, kStrobeGreen);

    if (s.symbols)
    {
        const GlTextureRef& atlas = NumberLabelsTexture();
        if (atlas)
        {
            // The counter square is 196 px at the content's own width.
            const int contentWidth = size.x > 0 ? size.x : width;
            const int side = static_cast<int>(static_cast<float>(width) / contentWidth * 196.0f);
            const int cell = atlas->GetHeight() / 16;
            const int k = static_cast<int>(frame & 15u);
            // Atlas rows are top first with the top at v = 1: cell k spans these v values.
            const float vTop = 1.0f - static_cast<float>(k * cell) / atlas->GetHeight();
            const float vBottom = 1.0f - static_cast<float>(k * cell + cell) / atlas->GetHeight();
            DrawTexture(atlas->GetId(),
                        GlRect{0.0f, static_cast<float>(height - side), static_cast<float>(side), static_cast<float>(height)},
                        false, GlRect{0.0f, vBottom, 1.0f, vTop});
        }
    }
    return true;
}

bool ContentOverride::RenderColour(const ContentOverrideSettings& s, const GlFbo& target)
{
    glm::vec4 colour(0.0f, 0.0f, 0.0f, 1.0f);
    if (s.mode == ContentOverride_White) colour = glm::vec4(1.0f);
    else if (s.mode == ContentOverride_EditColor) colour = glm::vec4(s.overrideColour, 1.0f);
    else if (s.mode == ContentOverride_MachineEditColor)
        colour = LocalMachineColour();
    if (s.mode == ContentOverride_BlackAndWhite)
    {
        BeginTarget(target, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const float w = static_cast<float>(target.GetWidth()), h = static_cast<float>(target.GetHeight());
        FillRect(GlRect{w * 0.5f, 0.0f, w, h}, glm::vec4(1.0f));
    }
    else
    {
        target.Bind();
        SetTargetViewport(target.GetWidth(), target.GetHeight());
        glClearColor(colour.r, colour.g, colour.b, colour.a);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    return true;
}

bool ContentOverride::DrawIdCard(GlTextureRef& out, glm::ivec2 size)
{
    if (Drawn) return false;
    if (size.x < 1 || size.y < 1) return false;
    size = DrawableCardSize(size);
    const ContentOverrideSettings s = HasOwner() ? ReadSettings() : ContentOverrideSettings{};
    const int32_t mode = HasOwner() ? s.mode : ContentOverride_None;
    cv::Mat image(size.y, size.x, CV_8UC3, cv::Scalar(0, 0, 0));

    if (mode == ContentOverride_ID)
    {
        const glm::vec3 c = s.overrideColour;
        image.setTo(ToScalar(c, 0.5f));
        const std::string name = CardName(s.name);
        char resolution[64];
        std::snprintf(resolution, sizeof resolution, "%d x %d px", size.x, size.y);
        // The font size is the first of 40, 48, 56, ... 4096 whose text passes half the card (the
        // last when none does). The text grows with its size, so the sizes are tried at doubling
        // steps and the one found is narrowed down between the last two tried: about fifteen
        // layouts where trying each size in turn took a hundred on an 8K card (seconds of a
        // frozen main thread).
        // Only the chosen size is composed; the others are only measured.
        constexpr int kLastStep = (4096 - 40) / 8;
        const auto lines = [&](int step) {
            const int f = 40 + 8 * step;
            return std::vector<TextLine>{{name, f}, {resolution, f / 2}};
        };
        CardFaceOpened opened;
        const auto passesHalf = [&](int step) {
            const cv::Size t = TextLayoutSize(opened.face, lines(step));
            return t.width > size.x * 0.5 || t.height > size.y * 0.5;
        };
        int below = -1, above = -1;
        for (int step = 0;; step = std::min(kLastStep, 2 * step + 1))
        {
            if (passesHalf(step))
            {
                above = step;
                break;
            }
            below = step;
            if (step == kLastStep) break;
        }
        while (above >= 0 && above - below > 1)
        {
            const int middle = (below + above) / 2;
            (passesHalf(middle) ? above : below) = middle;
        }
        const cv::Mat text =
            RenderTextLayout(opened.face, lines(above >= 0 ? above : kLastStep), ToScalar(c, 0.5f), ToScalar(c), false);
        if (!text.empty() && text.cols < size.x && text.rows < size.y)
        {
            const int x = static_cast<int>(size.x * 0.5 - text.cols * 0.5);
            const int y = static_cast<int>(size.y * 0.5 - text.rows * 0.5);
            text.copyTo(image(cv::Rect(x, y, text.cols, text.rows)));
        }
        // The frame: bands of size.y / 32 pixels along the edges (a one-pixel line below that).
        const int border = std::max(1, size.y / 32);
        const cv::Scalar full = ToScalar(c);
        cv::rectangle(image, cv::Rect(0, 0, size.x, border), full, cv::FILLED);
        cv::rectangle(image, cv::Rect(0, size.y - border, size.x, border), full, cv::FILLED);
        cv::rectangle(image, cv::Rect(0, 0, border, size.y), full, cv::FILLED);
        cv::rectangle(image, cv::Rect(size.x - border, 0, border, size.y), full, cv::FILLED);
        cv::flip(image, image, 0);
    }
    else if (mode == ContentOverride_CirclesAndLines)
    {
        const cv::Scalar white(255, 255, 255);
        const double step = std::min(size.x, size.y) * 0.125;
        const double cx = size.x * 0.5, cy = size.y * 0.5;
        for (double r = 0.0; r < size.x / 2.0 || r < size.y / 2.0; r += step)
        {
            cv::circle(image, cv::Point(static_cast<int>(cx), static_cast<int>(cy)), static_cast<int>(r), white, 1,
                       cv::LINE_8);
            cv::line(image, cv::Point(static_cast<int>(cx - r), 0), cv::Point(static_cast<int>(cx - r), size.y), white,
                     1, cv::LINE_8);
            cv::line(image, cv::Point(static_cast<int>(cx + r), 0), cv::Point(static_cast<int>(cx + r), size.y), white,
                     1, cv::LINE_8);
            cv::line(image, cv::Point(0, static_cast<int>(cy - r)), cv::Point(size.x, static_cast<int>(cy - r)), white,
                     1, cv::LINE_8);
            cv::line(image, cv::Point(0, static_cast<int>(cy + r)), cv::Point(size.x, static_cast<int>(cy + r)), white,
                     1, cv::LINE_8);
            if (step <= 0.0) break;
        }
        cv::line(image, cv::Point(0, 0), cv::Point(size.x, size.y), white, 1, cv::LINE_8);
        cv::line(image, cv::Point(0, size.y), cv::Point(size.x, 0), white, 1, cv::LINE_8);
    }
    else if (mode == ContentOverride_DotPattern)
    {
        // A cell below one pixel (only from a damaged file) would divide by zero.
        const int e = std::max(1, s.boxSize);
        for (int i = 0; i < size.x / e; ++i)
            for (int j = 0; j < size.y / e; ++j)
                cv::circle(image, cv::Point(e / 2 + e * i, e / 2 + e * j), e / 4, cv::Scalar(255, 255, 255),
                           cv::FILLED, cv::LINE_8);
    }

    GlTextureRef texture = TextureOfImage(image);
    if (!texture) return false;
    out = texture;
    return true;
}
