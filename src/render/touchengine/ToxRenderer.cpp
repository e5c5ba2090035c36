/*
 * Keeps one image per texture link and exchanges these images with the component instance through
 * OpenGL. The base class holds a changed mark per input and a texture reference per output, and
 * OpenGLRenderer's image lists must match them index for index. Setup comes first, with a context
 * current, since Configure and SetOutputImage use the TouchEngine context it creates. An input
 * goes from AddInputImage or SetInputImage to GetInputImage, which wraps it for the runtime once
 * per change; an output is fetched and locked by SetOutputImage, then drawn by Render or handed
 * out by GetOutputImage.
 */
#include "render/touchengine/ToxRenderer.h"

#include <epoxy/gl.h>

#include <stdexcept>

using namespace vxte;

// Images share this object through shared pointers, so an owned texture is deleted when its last
// holder goes, which may be the runtime's. Names that are not owned are left to whoever made them.
ToxGlName::~ToxGlName()
{
    if (owned && name) glDeleteTextures(1, &name);
}

// ---- the base ----------------------------------------------------------------------------------

TOXRenderer::~TOXRenderer()
{
    for (TETexture*& texture : outputTextures) TERelease_(texture);
}

bool TOXRenderer::GetOutputImage(size_t, int32_t&, int32_t&, uint32_t&) const { return false; }

bool TOXRenderer::Setup(void* windowHandle)
{
    window = windowHandle;
    return true;
}

bool TOXRenderer::Configure(TEInstance*, std::string&) { return true; }

void TOXRenderer::Resize(int32_t newWidth, int32_t newHeight)
{
    width = newWidth;
    height = newHeight;
}

void TOXRenderer::Stop()
{
    // Drops the references but keeps the slots, so output indexes stay in range until
    // ClearOutputImages.
    for (TETexture*& texture : outputTextures) TERelease_(texture);
}

// A new input starts as changed, so the first GetInputImage hands it over.
void TOXRenderer::AddInputImage() { inputChanged.push_back(true); }

// Adds no mark here; the OpenGL override calls the version without arguments to add it.
void TOXRenderer::AddInputImage(const uint8_t*, int32_t, int32_t, int32_t) {}

void TOXRenderer::ClearInputImages() { inputChanged.clear(); }

// The slot stays null until SetOutputImage first gets a value for it.
void TOXRenderer::AddOutputImage() { outputTextures.push_back(nullptr); }

void TOXRenderer::ClearOutputImages()
{
    for (TETexture*& texture : outputTextures) TERelease_(texture);
    outputTextures.clear();
}

// ---- OpenGL ------------------------------------------------------------------------------------

namespace
{
constexpr const char* kCopyVertex = R"(#version 330
layout(location = 0) in vec2 vertCoord;
layout(location = 1) in vec2 texCoord;
out vec2 passCoord;
void main()
{
    passCoord = texCoord;
    gl_Position = vec4(vertCoord, 1.0, 1.0);
}
)";
constexpr const char* kCopyFragment = R"(#version 330
uniform sampler2D tex;
in vec2 passCoord;
out vec4 colour;
void main() { colour = texture(tex, passCoord); }
)";

// Returns 0 when the source does not compile. OpenGL never uses 0 as a shader name, so callers can
// test for it.
GLuint CompileStage(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The runtime lets go of an input texture it was given: the holder goes with what it keeps.
struct InputHolder
{
    ToxImage image;
};

void ReleaseInputHolder(uint32_t, int32_t event, void* info)
{
    // Other events leave the holder in use; freeing it on one of them would leave the runtime with
    // a dead pointer for the release.
    if (event != TEObjectEventRelease) return;
    auto* holder = static_cast<InputHolder*>(info);
    TERelease_(holder->image.texture);
    // Deleting the holder also drops its share of the OpenGL name, which deletes an owned texture
    // if no image uses it any more.
    delete holder;
}
}  // namespace

// Returns a linked program that the caller has to delete, or 0 if either stage or the link fails.
unsigned LinkToxCopyProgram()
{
    GLuint program = 0;
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, kCopyVertex);
    GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kCopyFragment);
    if (vertex && fragment)
    {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A shader still attached to the program lives on until the program is deleted, so both can go
    // here. This also cleans up the one that compiled when the other did not.
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    return program;
}

// The attribute setup is recorded in the bound vertex array, so the caller binds one first, as
// Render does.
void LoadToxQuad(unsigned buffer, unsigned position, unsigned texCoord)
{
    // Each corner is x, y, u, v, in strip order: top left, top right, bottom left, bottom right.
    // That makes 16 bytes per corner with u, v starting at byte 8, the stride and offset used
    // below.
    const float quad[16] = {-1, 1, 0, 1, 1, 1, 1, 1, -1, -1, 0, 0, 1, -1, 1, 0};
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(texCoord);
    glVertexAttribPointer(texCoord, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
}

// Images are unlocked and released before the context that their textures were obtained through.
OpenGLRenderer::~OpenGLRenderer()
{
    for (ToxImage& image : inputImages) ReleaseImage(image);
    for (ToxImage& image : outputImages) ReleaseImage(image);
    TERelease_(context);
}

void OpenGLRenderer::ReleaseImage(ToxImage& image)
{
    // A locked texture has to be unlocked while this reference still keeps it alive, so the unlock
    // precedes the release.
    if (image.texture && image.texture->locked) TEOpenGLTextureUnlock(image.texture);
    TERelease_(image.texture);
    image.glName.reset();
}

// Can run again on the same renderer, as it does on each Load: the program and the context of the
// earlier run are replaced.
bool OpenGLRenderer::Setup(void* windowHandle)
{
    window = windowHandle;
    // The extension loader answers only with a context current on this thread.
    if (epoxy_gl_version() == 0) return false;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    deviceName = renderer ? renderer : "";

    if (displayProgram) glDeleteProgram(displayProgram);
    displayProgram = LinkToxCopyProgram();
    if (!displayProgram) return false;
    // Setting a uniform needs the program in use, so the caller's current program is saved and put
    // back.
    GLint was = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &was);
    glUseProgram(displayProgram);
    glUniform1i(glGetUniformLocation(displayProgram, "tex"), 0);
    glUseProgram(static_cast<GLuint>(was));
    // A location is -1 if the linked program lacks the attribute; Render checks for that before it
    // draws.
    vertCoordLocation = glGetAttribLocation(displayProgram, "vertCoord");
    texCoordLocation = glGetAttribLocation(displayProgram, "texCoord");

    TERelease_(context);
    return TEOpenGLContextCreate(nullptr, nullptr, &context) == TEResultSuccess;
}

// Needs the context from Setup. When it returns false, the player shows errorText as the configure
// error.
bool OpenGLRenderer::Configure(TEInstance* instance, std::string& errorText)
{
    if (TEOpenGLContextSupportsTexturesForInstance(context, instance)) return true;
    errorText = "OpenGL is not supported. The selected GPU does not have needed features.\nThe selected GPU is: " +
                deviceName;
    return false;
}

void OpenGLRenderer::Stop()
{
    TOXRenderer::Stop();
    // The destructor does not delete the program, so Stop has to run before the renderer goes.
    // Zeroing the name makes a later Render stop after clearing.
    if (displayProgram) glDeleteProgram(displayProgram);
    displayProgram = 0;
}

void OpenGLRenderer::Render()
{
    glClearColor(backgroundColour[0], backgroundColour[1], backgroundColour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!displayProgram || vertCoordLocation < 0 || texCoordLocation < 0) return;
    // The vertex array and buffer live for this call only, so nothing has to be kept or rebuilt
    // between frames.
    GLuint buffer = 0, array = 0;
    glGenVertexArrays(1, &array);
    glGenBuffers(1, &buffer);
    glBindVertexArray(array);
    LoadToxQuad(buffer, static_cast<GLuint>(vertCoordLocation), static_cast<GLuint>(texCoordLocation));
    glUseProgram(displayProgram);
    glActiveTexture(GL_TEXTURE0);
    for (const auto* images : {&inputImages, &outputImages})
        for (const ToxImage& image : *images)
        {
            const uint32_t name = image.glName ? image.glName->name : 0;
            // Passes over outputs with no texture fetched yet and inputs that were set to name 0.
            if (!name) continue;
            glBindTexture(GL_TEXTURE_2D, name);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
    // Bindings are set to 0 and not restored, so a caller with its own program, texture or vertex
    // array has to bind it again.
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
}

// Image and changed mark are added together; GetInputImage needs both lists to reach the index.
void OpenGLRenderer::AddInputImage()
{
    inputImages.emplace_back();
    TOXRenderer::AddInputImage();
}

void OpenGLRenderer::AddInputImage(const uint8_t* pixels, int32_t rowBytes, int32_t imageWidth, int32_t imageHeight)
{
    // Rows must be packed, 4 bytes per pixel: a width of 256 needs rowBytes of 1024. The check
    // comes before any texture is generated, so throwing leaks nothing.
    if (rowBytes != imageWidth * 4) throw std::runtime_error("Needs work");
    ToxImage image;
    image.glName = std::make_shared<ToxGlName>();
    image.glName->owned = true;
    glGenTextures(1, &image.glName->name);
    GLint was = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
    glBindTexture(GL_TEXTURE_2D, image.glName->name);
    // The pixels come in BGRA order and OpenGL reorders them into the RGBA8 texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, imageWidth, imageHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The texture has a single level, and the default minifying filter expects mipmaps; without
    // this line it would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(was));
    image.width = imageWidth;
    image.height = imageHeight;
    image.displayWidth = static_cast<float>(imageWidth);
    image.displayHeight = static_cast<float>(imageHeight);
    inputImages.push_back(std::move(image));
    TOXRenderer::AddInputImage();
}

// The caller keeps ownership of glName and must keep the texture alive while it is in use here. A
// glName of 0 leaves an image with a size but no picture.
bool OpenGLRenderer::SetInputImage(uint32_t glName, int32_t imageWidth, int32_t imageHeight, size_t index)
{
    if (index >= inputImages.size()) return false;
    ToxImage& image = inputImages[index];
    // Drops only this image's share of the old picture; a holder that the runtime still has keeps
    // its own.
    ReleaseImage(image);
    if (glName)
    {
        image.glName = std::make_shared<ToxGlName>();
        image.glName->name = glName;  // not ours
    }
    image.width = imageWidth;
    image.height = imageHeight;
    image.displayWidth = static_cast<float>(imageWidth);
    image.displayHeight = static_cast<float>(imageHeight);
    image.flipped = false;
    // Marked even if name and size are the same as before, so calling again also passes on new
    // contents.
    if (index < inputChanged.size()) inputChanged[index] = true;
    return true;
}

// False means nothing new or a bad index, and texture is then untouched. Otherwise the reference
// the caller passed in is released and replaced by a new one, which the caller has to release.
bool OpenGLRenderer::GetInputImage(size_t index, TEOpenGLTexture*& texture)
{
    if (index >= inputImages.size() || index >= inputChanged.size() || !inputChanged[index]) return false;
    const ToxImage& image = inputImages[index];
    // The holder keeps the picture alive for as long as the runtime holds the texture.
    auto* holder = new InputHolder{image};
    // Copying the image copies a bare texture pointer, so the holder needs a reference of its own
    // to match the release in ReleaseInputHolder.
    if (holder->image.texture) TERetain(holder->image.texture);
    static const TETextureComponent kMap[4] = {TETextureComponentRed, TETextureComponentGreen, TETextureComponentBlue,
                                               TETextureComponentAlpha};
    TEOpenGLTexture* made = TEOpenGLTextureCreate(image.glName ? image.glName->name : 0, GL_TEXTURE_2D, GL_RGBA8,
                                                  image.width, image.height, TETextureOriginBottomLeft, kMap,
                                                  &ReleaseInputHolder, holder);
    TERelease_(texture);
    texture = made;
    // The next call returns false until SetInputImage marks the input again.
    inputChanged[index] = false;
    return true;
}

void OpenGLRenderer::ClearInputImages()
{
    for (ToxImage& image : inputImages) ReleaseImage(image);
    inputImages.clear();
    TOXRenderer::ClearInputImages();
}

void OpenGLRenderer::AddOutputImage()
{
    TOXRenderer::AddOutputImage();
    outputImages.emplace_back();
}

void OpenGLRenderer::ClearOutputImages()
{
    // Locked textures are unlocked here before the base class drops its references to the values
    // they came from.
    for (ToxImage& image : outputImages) ReleaseImage(image);
    outputImages.clear();
    TOXRenderer::ClearOutputImages();
}

// Fetches the link's current texture into the image at index. It returns true only with an OpenGL
// texture in place; every other outcome past the index check empties the image, so no old picture
// stays on show.
bool OpenGLRenderer::SetOutputImage(TEInstance* instance, size_t index, const std::string& identifier)
{
    if (index >= outputImages.size() || index >= outputTextures.size()) return false;
    ToxImage& image = outputImages[index];
    if (image.texture && image.texture->locked) TEOpenGLTextureUnlock(image.texture);
    TETexture* value = nullptr;
    if (TEInstanceLinkGetTextureValue(instance, identifier.c_str(), TELinkValueCurrent, &value) == TEResultSuccess &&
        value)
    {
        TERelease_(outputTextures[index]);
        // The slot takes over the reference that the get call returned, so value is not released
        // on this path.
        outputTextures[index] = value;
        // Stays null when the value is not an OpenGL texture or the context cannot supply one,
        // which leads to the cleanup at the end.
        TEOpenGLTexture* opengl = nullptr;
        if (value->type == TETextureTypeOpenGL && TEOpenGLContextGetTexture(context, value, &opengl) == TEResultSuccess)
            TEOpenGLTextureLock(opengl);
        if (opengl)
        {
            TERelease_(image.texture);
            image.texture = opengl;
            image.width = opengl->width;
            image.height = opengl->height;
            image.displayWidth = static_cast<float>(opengl->width);
            image.displayHeight = static_cast<float>(opengl->height);
            image.flipped = opengl->origin != TETextureOriginBottomLeft;
            image.glName = std::make_shared<ToxGlName>();
            // The name belongs to the texture kept in image.texture and is good only as long as
            // that reference is held.
            image.glName->name = opengl->name;
            return true;
        }
    }
    else
        TERelease_(value);
    ReleaseImage(image);
    image = ToxImage{};
    // A value that was stored above but gave no OpenGL texture is let go here as well.
    TERelease_(outputTextures[index]);
    return false;
}

// On false the three outputs are left as they were. The name given out holds until the next
// SetOutputImage for this index or until the outputs are cleared.
bool OpenGLRenderer::GetOutputImage(size_t index, int32_t& outWidth, int32_t& outHeight, uint32_t& glName) const
{
    if (index >= outputImages.size()) return false;
    const ToxImage& image = outputImages[index];
    if (!image.glName || !image.glName->name) return false;
    outWidth = static_cast<int32_t>(image.displayWidth);
    outHeight = static_cast<int32_t>(image.displayHeight);
    glName = image.glName->name;
    return true;
}
