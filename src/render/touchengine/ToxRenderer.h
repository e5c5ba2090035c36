// The texture bridge between a TouchDesigner component's instance and the program's OpenGL
// context: input images the component reads (placeholders until the player node sets real
// textures) and the output images it renders, locked while the program shows them. The base
// keeps what any graphics API would need; the OpenGL renderer is the one the program uses, on
// the main window's context. Main thread only.
#pragma once

#include "platform/sdk/touchengine/TouchEngine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A GL texture name shared by the images that show it; deleted with the last holder only when
// it was made here.
struct ToxGlName
{
    ~ToxGlName();
    uint32_t name = 0;
    bool owned = false;
};

struct ToxImage
{
    float displayWidth = 0.0f;
    float displayHeight = 0.0f;
    vxte::TEOpenGLTexture* texture = nullptr;  // retained, or none
    std::shared_ptr<ToxGlName> glName;
    int32_t width = 0;
    int32_t height = 0;
    bool flipped = false;  // the texture's origin is not the runtime's bottom-left
};

class TOXRenderer
{
public:
    virtual ~TOXRenderer();
    virtual uint32_t GetWindowStyleFlags() const { return 0; }
    virtual std::string GetDeviceName() const = 0;
    virtual bool GetOutputImage(size_t index, int32_t& width, int32_t& height, uint32_t& glName) const;
    virtual bool Setup(void* window);
    virtual bool Configure(vxte::TEInstance* instance, std::string& errorText);
    virtual bool NeedsTextureTransfer() const { return false; }
    virtual void Resize(int32_t width, int32_t height);
    virtual void Stop();
    virtual void Render() = 0;
    virtual size_t GetInputImageCount() const = 0;
    // Appends an input whose changed bit is set.
    virtual void AddInputImage();
    virtual void AddInputImage(const uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height);
    virtual bool GetInputImage(size_t index, vxte::TEOpenGLTexture*& texture) = 0;
    virtual void ClearInputImages();
    virtual void AddOutputImage();
    virtual void EndImageLayout() {}
    virtual bool SetOutputImage(vxte::TEInstance* instance, size_t index, const std::string& identifier) = 0;
    virtual void ClearOutputImages();
    virtual vxte::TEOpenGLContext* GetGraphicsContext() const = 0;

    void* window = nullptr;
    float backgroundColour[3] = {0.0f, 0.0f, 0.0f};
    int32_t width = 0;
    int32_t height = 0;
    std::vector<vxte::TETexture*> outputTextures;  // retained, one per output image
    std::vector<bool> inputChanged;
};

// The program that draws a texture unchanged over the whole target: the texture "tex" on unit
// 0, the quad's positions at attribute 0 and its texture coordinates at 1. 0 when it does not
// compile or link (no context, no GLSL 3.30).
unsigned LinkToxCopyProgram();
// Loads the whole-target quad into `buffer`, left bound to GL_ARRAY_BUFFER, and points the
// bound vertex array's attributes at it: a triangle strip from the top left (top left, top
// right, bottom left, bottom right), (x, y) at `position` and (u, v) at `texCoord`.
void LoadToxQuad(unsigned buffer, unsigned position, unsigned texCoord);

class OpenGLRenderer : public TOXRenderer
{
public:
    ~OpenGLRenderer() override;
    uint32_t GetWindowStyleFlags() const override { return 0x06000020; }
    std::string GetDeviceName() const override { return deviceName; }
    bool GetOutputImage(size_t index, int32_t& width, int32_t& height, uint32_t& glName) const override;
    bool Setup(void* window) override;
    bool Configure(vxte::TEInstance* instance, std::string& errorText) override;
    void Stop() override;
    // Clears to the background colour and draws every input, then every output image.
    void Render() override;
    size_t GetInputImageCount() const override { return inputImages.size(); }
    void AddInputImage() override;
    // Throws std::runtime_error("Needs work") unless the rows are width x 4 bytes long.
    void AddInputImage(const uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override;
    bool GetInputImage(size_t index, vxte::TEOpenGLTexture*& texture) override;
    void ClearInputImages() override;
    void AddOutputImage() override;
    // Also unlocks and lets go of every output image: a new layout starts with none, so no
    // output shows a picture of the old one (perhaps another link's) and none stays locked.
    void ClearOutputImages() override;
    bool SetOutputImage(vxte::TEInstance* instance, size_t index, const std::string& identifier) override;
    vxte::TEOpenGLContext* GetGraphicsContext() const override { return context; }
    // Input image index shows a texture owned elsewhere (0: none); false for an index out of
    // range.
    bool SetInputImage(uint32_t glName, int32_t width, int32_t height, size_t index);

    uint32_t displayProgram = 0;
    int32_t vertCoordLocation = -1;
    int32_t texCoordLocation = -1;
    vxte::TEOpenGLContext* context = nullptr;  // retained
    std::vector<ToxImage> inputImages;
    std::vector<ToxImage> outputImages;
    std::string deviceName;  // GL_RENDERER

private:
    static void ReleaseImage(ToxImage& image);
};
