#include "stage/objects/FixturePixels.h"

#include "core/util/LogMessage.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportDrawing.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The context current on this thread (EGL headless, GLX on the desktop); null for none.
const void* CurrentGlContext()
{
    if (const EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
    return glXGetCurrentContext();
}

// A read-back colour may be anything a float texture holds: NaN and values outside 0..1 become
// the nearest level, never a byte that wrapped.
float Unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
uint8_t Level(float v) { return static_cast<uint8_t>(static_cast<int>(Unit(v) * 255.0f)); }

float White(DMXPixelCalcMethod_ method, float r, float g, float b)
{
    switch (method)
    {
    case DMXPixelCalcMethod_Average: return (r + g + b) * 0.333f;
    case DMXPixelCalcMethod_Maximum: return std::max({r, g, b});
    case DMXPixelCalcMethod_Minimum: return std::min({r, g, b});
    case DMXPixelCalcMethod_Luminance:
    default: return 0.2126f * r + 0.7152f * g + 0.0722f * b;
    }
}

int ChannelsOf(const FixtureModel& model) { return std::clamp(model.GetBytesPerPixel(), 0, kMaxFixturePixelChannels); }

// Where the next pixel's channels begin: on the next universe when the pixel may not run over
// a universe's end and would.
long PlacePixel(long position, int channels, bool allowSplitting)
{
    if (!allowSplitting && position % vxdmx::kUniverseSize + channels > vxdmx::kUniverseSize)
        position = (position / vxdmx::kUniverseSize + 1) * vxdmx::kUniverseSize;
    return position;
}

constexpr long kBufferChannels = static_cast<long>(vxdmx::kUniverseCount) * vxdmx::kUniverseSize;

// One square's instance record, as program 16 reads it.
struct InstanceRecord
{
    glm::mat4 modelMatrix;
    glm::vec4 modelColor;
};
}  // namespace

int PackFixturePixel(const FixtureModel& model, glm::vec4 colour, float dimming,
                     std::array<uint8_t, kMaxFixturePixelChannels>& channels)
{
    const float r = Unit(colour.r), g = Unit(colour.g), b = Unit(colour.b), a = Unit(colour.a);
    const float d = Unit(dimming);
    const float ra = r * a * d, ga = g * a * d, ba = b * a * d;
    const float w = White(model.whiteMethod, r, g, b) * a * d;
    const int count = ChannelsOf(model);
    switch (model.pixelType)
    {
    case FixturePixelType_RGB: channels[0] = Level(ra), channels[1] = Level(ga), channels[2] = Level(ba); break;
    case FixturePixelType_RGBW:
        channels[0] = Level(ra), channels[1] = Level(ga), channels[2] = Level(ba), channels[3] = Level(w);
        break;
    case FixturePixelType_BGR: channels[0] = Level(ba), channels[1] = Level(ga), channels[2] = Level(ra); break;
    case FixturePixelType_BGRW:
        channels[0] = Level(ba), channels[1] = Level(ga), channels[2] = Level(ra), channels[3] = Level(w);
        break;
    case FixturePixelType_W: channels[0] = Level(w); break;
    case FixturePixelType_CUSTOM:
        for (int i = 0; i < count; ++i)
        {
            const char letter = i < static_cast<int>(model.customOrder.size()) ? model.customOrder[size_t(i)] : '\0';
            float v = 0.0f;
            // White, amber and yellow come from the colour alone: alpha does not weigh them.
            switch (letter)
            {
            case 'R': v = ra; break;
            case 'G': v = ga; break;
            case 'B': v = ba; break;
            case 'W': v = std::min({r, g, b}) * d; break;
            case 'A': v = std::max(std::min(r, g) - std::min({r, g, b}), 0.0f) * d; break;
            case 'Y': v = (0.299f * r + 0.587f * g + 0.114f * b) * d; break;
            default: break;
            }
            channels[size_t(i)] = Level(v);
        }
        break;
    default: return 0;
    }
    return count;
}

long FixtureDmxEnd(const FixtureModel& model, const FixtureDmxPlacement& placement)
{
    const int channels = ChannelsOf(model);
    long n = std::clamp(placement.startChannel, 1, vxdmx::kUniverseSize) - 1;
    for (int32_t p : model.dmxOrder)
        if (p >= 0 && p < static_cast<int32_t>(model.pixels.size()))
            n = PlacePixel(n, channels, placement.allowPixelSplitting) + channels;
    return n + static_cast<long>(vxdmx::kUniverseSize) * placement.startUniverse;
}

// ---- the pixel list and its GPU objects ---------------------------------------------------

FixturePixels::~FixturePixels() { ReleaseGpuObjects(); }

int FixturePixels::ChannelsPerPixel() const { return mModel ? ChannelsOf(*mModel) : 0; }

bool FixturePixels::Rebuild(const FixtureModel* model)
{
    ReleaseGpuObjects();
    mModel = model;
    mPixels.clear();
    mSampledLastFrame = false;
    mDropLogged = false;
    if (!model) return false;
    mPixels.reserve(model->dmxOrder.size());
    for (int32_t p : model->dmxOrder)
    {
        // An order entry naming no pixel (a damaged file) takes no place: there is nothing to sample.
        if (p < 0 || p >= static_cast<int32_t>(model->pixels.size())) continue;
        const FixturePixel& pixel = model->pixels[size_t(p)];
        mPixels.push_back({p, glm::vec2(pixel.x + 0.5f, pixel.y + 0.5f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)});
    }
    BuildSamplingObjects();
    BuildInstances();
    return true;
}

void FixturePixels::BuildSamplingObjects()
{
    mContext = CurrentGlContext();
    std::vector<glm::vec2> coordinates(mPixels.size());
    std::vector<glm::vec4> colours(mPixels.size());
    for (size_t i = 0; i < mPixels.size(); ++i)
    {
        coordinates[i] = mPixels[i].coordinate;
        colours[i] = mPixels[i].colour;
    }
    mSampler.Build(coordinates, colours);
}

void FixturePixels::BuildInstances()
{
    if (!mModel) return;
    const GlProgramRef program = UseBuiltinShader(Shader_InstancedColorModels);
    const float w = mModel->width, h = mModel->height;
    // Each square is 95 percent of its grid cell, so neighbours stay apart.
    const float sx = w / 100.0f / static_cast<float>(std::max(1, mModel->columns)) * 0.95f;
    const float sz = h / 100.0f / static_cast<float>(std::max(1, mModel->rows)) * 0.95f;
    const glm::vec3 square[6] = {{-sx / 2, 0, -sz / 2}, {-sx / 2, 0, sz / 2}, {sx / 2, 0, -sz / 2},
                                 {sx / 2, 0, -sz / 2},  {-sx / 2, 0, sz / 2}, {sx / 2, 0, sz / 2}};
    std::vector<InstanceRecord> records(mPixels.size());
    for (size_t i = 0; i < mPixels.size(); ++i)
    {
        const FixturePixel& pixel = mModel->pixels[size_t(mPixels[i].pixelIndex)];
        records[i].modelMatrix =
            glm::translate(glm::mat4(1.0f), glm::vec3(w * pixel.x * 0.01f, 0.0f, h * pixel.y * 0.01f));
        records[i].modelColor = mPixels[i].colour;
    }

    GLint previousBuffer = 0, previousArray = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGenVertexArrays(1, &mInstanceArray);
    glBindVertexArray(mInstanceArray);
    glGenBuffers(1, &mSquareBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mSquareBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttrib4f(GlAttrib_Normal, 0.0f, 1.0f, 0.0f, 0.0f);

    glGenBuffers(1, &mInstanceBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mInstanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records.size() * sizeof(InstanceRecord)),
                 records.empty() ? nullptr : records.data(), GL_STATIC_DRAW);
    if (program)
    {
        const GLint matrix = glGetAttribLocation(program->GetId(), "modelMatrix");
        const GLint colour = glGetAttribLocation(program->GetId(), "modelColor");
        if (matrix >= 0)
            for (GLuint column = 0; column < 4; ++column)
            {
                const GLuint location = static_cast<GLuint>(matrix) + column;
                glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceRecord),
                                      reinterpret_cast<const void*>(column * sizeof(glm::vec4)));
                glEnableVertexAttribArray(location);
                glVertexAttribDivisor(location, 1);
            }
        if (colour >= 0)
        {
            glVertexAttribPointer(static_cast<GLuint>(colour), 4, GL_FLOAT, GL_FALSE, sizeof(InstanceRecord),
                                  reinterpret_cast<const void*>(offsetof(InstanceRecord, modelColor)));
            glEnableVertexAttribArray(static_cast<GLuint>(colour));
            glVertexAttribDivisor(static_cast<GLuint>(colour), 1);
        }
    }
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
}

void FixturePixels::ReleaseGpuObjects()
{
    // Without the context the names were made in (a fixture destroyed after the program's
    // context went) they are only forgotten: a GL call then reaches no context or another one.
    if (mContext && mContext != CurrentGlContext())
    {
        mSampler.Release();
        mInstanceArray = mSquareBuffer = mInstanceBuffer = 0;
        mContext = nullptr;
        return;
    }
    mContext = nullptr;
    if (mInstanceArray) glDeleteVertexArrays(1, &mInstanceArray);
    if (mSquareBuffer) glDeleteBuffers(1, &mSquareBuffer);
    if (mInstanceBuffer) glDeleteBuffers(1, &mInstanceBuffer);
    mInstanceArray = mSquareBuffer = mInstanceBuffer = 0;
    mSampler.Release();
}

// ---- per frame ------------------------------------------------------------------------------

void FixturePixels::Sample(unsigned texture)
{
    mReadBack.resize(mPixels.size());
    if (!mSampler.Sample(texture, mReadBack) || mPixels.empty()) return;
    // One read-back of the captured colours, then one mapped copy into the squares.
    for (size_t i = 0; i < mPixels.size(); ++i) mPixels[i].colour = mReadBack[i];
    GLint previousBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mInstanceBuffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(mPixels.size() * sizeof(InstanceRecord));
    if (auto* records = static_cast<InstanceRecord*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT)))
    {
        for (size_t i = 0; i < mPixels.size(); ++i) records[i].modelColor = mPixels[i].colour;
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
}

bool FixturePixels::SampleFrame(int contentState, unsigned texture)
{
    const bool hasContent = contentState != -1;
    if (!hasContent && !mSampledLastFrame) return false;
    Sample(texture);
    mSampledLastFrame = hasContent;
    return true;
}

void FixturePixels::Draw(const glm::mat4& model) const
{
    if (!mInstanceArray || mPixels.empty()) return;
    const GlProgramRef program = UseBuiltinShader(Shader_InstancedColorModels);
    if (!program) return;
    GLint previousProgram = 0, previousArray = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    program->Bind();
    ApplyViewportMatrices(*program, model);
    glBindVertexArray(mInstanceArray);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(mPixels.size()));
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glUseProgram(static_cast<GLuint>(previousProgram));
}

// ---- DMX ------------------------------------------------------------------------------------

void FixturePixels::WriteDmx(vxdmx::DmxUniverses& out, const FixtureDmxPlacement& placement,
                             std::vector<vxdmx::DmxWrittenSpan>& written)
{
    if (!mModel || !out.IsAllocated() || placement.startUniverse < 0 || placement.startChannel < 1) return;
    const int channels = ChannelsOf(*mModel);
    if (channels <= 0) return;
    // The channel is kept within a universe as the fixture's own setting is; a larger value
    // never shifts the fixture into the universes after its own.
    const int startChannel = std::min(placement.startChannel, vxdmx::kUniverseSize);
    long position = static_cast<long>(placement.startUniverse) * vxdmx::kUniverseSize + startChannel - 1;
    long dropped = 0;
    long runStart = -1, runEnd = -1;
    const auto closeRun = [&] {
        if (runStart < 0) return;
        written.push_back({runStart / vxdmx::kUniverseSize, runStart % vxdmx::kUniverseSize, runEnd - runStart});
        runStart = runEnd = -1;
    };
    std::array<uint8_t, kMaxFixturePixelChannels> levels{};
    for (const FixturePixelSample& pixel : mPixels)
    {
        position = PlacePixel(position, channels, placement.allowPixelSplitting);
        PackFixturePixel(*mModel, pixel.colour, placement.dimming, levels);
        const long end = position + channels;
        if (position >= 0 && end <= kBufferChannels && position / vxdmx::kUniverseSize == (end - 1) / vxdmx::kUniverseSize)
            if (uint8_t* universe = out.Out(position / vxdmx::kUniverseSize))
            {
                // The common case: the whole pixel inside one universe of the buffer.
                std::memcpy(universe + position % vxdmx::kUniverseSize, levels.data(), size_t(channels));
                if (position != runEnd) closeRun();
                if (runStart < 0) runStart = position;
                runEnd = position = end;
                continue;
            }
        for (int c = 0; c < channels; ++c, ++position)
        {
            // Every byte is checked on its own: a pixel may start inside the buffer and end past it.
            if (position < 0 || position >= kBufferChannels)
            {
                ++dropped;
                continue;
            }
            uint8_t* universe = out.Out(position / vxdmx::kUniverseSize);
            if (!universe)
            {
                ++dropped;
                continue;
            }
            universe[position % vxdmx::kUniverseSize] = levels[size_t(c)];
            if (position != runEnd) closeRun();
            if (runStart < 0) runStart = position;
            runEnd = position + 1;
        }
    }
    closeRun();

    const std::array<int, 3> key{placement.startUniverse, placement.startChannel, placement.allowPixelSplitting ? 1 : 0};
    if (dropped == 0)
    {
        mDropLogged = false;
        return;
    }
    if (mDropLogged && mDropLoggedFor == key) return;
    mDropLogged = true;
    mDropLoggedFor = key;
    LogMessage("Fixture", LogLevel_Warning,
               "%ld DMX channels of the fixture at universe %d, channel %d lie past universe 65535 and are not sent",
               dropped, placement.startUniverse, placement.startChannel);
}

void WriteStageFixtureLevels(const std::vector<ViewportActor*>& actors, vxdmx::DmxUniverses& out,
                             std::vector<vxdmx::DmxWrittenSpan>& written)
{
    for (ViewportActor* actor : actors)
    {
        if (!actor || actor->Type != ViewportActorType_Fixture) continue;
        auto* writer = dynamic_cast<FixtureDmxWriter*>(actor);
        if (writer && writer->IsDmxEnabled()) writer->WriteDmx(out, written);
    }
}
