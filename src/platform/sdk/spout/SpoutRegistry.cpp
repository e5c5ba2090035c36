#include "platform/sdk/spout/SpoutRegistry.h"

#include "platform/SharedMemory.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace vxspout
{
namespace
{
// Copies the colour of one 2D texture into another through two framebuffers, scaling to the
// destination's size; invert turns the picture upside down. The caller's bindings stay.
void CopyTexture(unsigned source, int sw, int sh, unsigned destination, int dw, int dh, bool invert)
{
    if (!source || !destination || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    GLint readBinding = 0, drawBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    GLuint fbos[2] = {0, 0};
    glGenFramebuffers(2, fbos);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination, 0);
    const bool same = sw == dw && sh == dh;
    glBlitFramebuffer(0, 0, sw, sh, 0, invert ? dh : 0, dw, invert ? 0 : dh, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawBinding));
    glDeleteFramebuffers(2, fbos);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void TextureSize(unsigned texture, int& width, int& height)
{
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, GLuint(binding));
}
}  // namespace

class RegistrySender final : public SpoutSender
{
public:
    explicit RegistrySender(SpoutRegistry& registry) : registry_(registry) {}
    ~RegistrySender() override { ReleaseSender(); }
    void SetFrameCount(bool enable) override { frameCount_ = enable; }
    bool SetSenderName(const std::string& name) override
    {
        if (name.empty() || name.size() >= size_t(kSpoutNameSlotBytes)) return false;
        if (name == name_) return true;
        if (registry_.senders_.count(name)) return false;
        ReleaseSender();
        name_ = name;
        registry_.senders_[name_] = {};
        registry_.order_.push_back(name_);
        registry_.PublishInfo(name_, 0, 0);
        registry_.PublishNames();
        return true;
    }
    bool SendTexture(unsigned texture, unsigned target, int width, int height, bool invert, unsigned hostFbo) override
    {
        (void)hostFbo;
        const auto it = registry_.senders_.find(name_);
        if (it == registry_.senders_.end() || target != GL_TEXTURE_2D || width <= 0 || height <= 0) return false;
        SpoutRegistry::Shared& shared = it->second;
        if (!shared.texture || shared.width != width || shared.height != height)
        {
            if (shared.texture) glDeleteTextures(1, &shared.texture);
            GLint binding = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
            glGenTextures(1, &shared.texture);
            glBindTexture(GL_TEXTURE_2D, shared.texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glBindTexture(GL_TEXTURE_2D, GLuint(binding));
            shared.width = width;
            shared.height = height;
            registry_.PublishInfo(name_, width, height);
        }
        CopyTexture(texture, width, height, shared.texture, width, height, invert);
        if (frameCount_) ++shared.frame;
        return true;
    }
    void ReleaseSender() override
    {
        if (name_.empty()) return;
        const auto it = registry_.senders_.find(name_);
        if (it != registry_.senders_.end())
        {
            if (it->second.texture) glDeleteTextures(1, &it->second.texture);
            registry_.senders_.erase(it);
        }
        registry_.infos_.erase(name_);
        registry_.order_.erase(std::remove(registry_.order_.begin(), registry_.order_.end(), name_), registry_.order_.end());
        name_.clear();
        registry_.PublishNames();
    }

private:
    SpoutRegistry& registry_;
    std::string name_;
    bool frameCount_ = false;
};

class RegistryReceiver final : public SpoutReceiver
{
public:
    explicit RegistryReceiver(SpoutRegistry& registry) : registry_(registry) {}
    void SetReceiverName(const std::string& name) override { name_ = name; }
    bool ReceiveTexture(unsigned texture, unsigned target, bool invert, unsigned hostFbo) override
    {
        (void)hostFbo;
        const std::string wanted = name_.empty() && !registry_.order_.empty() ? registry_.order_.front() : name_;
        const auto it = registry_.senders_.find(wanted);
        connected_ = it != registry_.senders_.end();
        if (!connected_ || !it->second.texture || target != GL_TEXTURE_2D || !texture) return false;
        const SpoutRegistry::Shared& shared = it->second;
        if (unsigned(shared.width) != width_ || unsigned(shared.height) != height_)
        {
            width_ = unsigned(shared.width);
            height_ = unsigned(shared.height);
            updated_ = true;
        }
        int w = 0, h = 0;
        TextureSize(texture, w, h);
        CopyTexture(shared.texture, shared.width, shared.height, texture, w, h, invert);
        frame_ = shared.frame;
        return true;
    }
    long GetSenderFrame() override { return frame_; }
    bool IsUpdated() override
    {
        const bool was = updated_;
        updated_ = false;
        return was;
    }
    unsigned GetSenderWidth() override { return width_; }
    unsigned GetSenderHeight() override { return height_; }
    bool IsConnected() override { return connected_; }
    void ReleaseReceiver() override
    {
        connected_ = false;
        width_ = height_ = 0;
    }

private:
    SpoutRegistry& registry_;
    std::string name_;
    bool connected_ = false;
    bool updated_ = false;
    unsigned width_ = 0, height_ = 0;
    long frame_ = 0;
};

SpoutRegistry::SpoutRegistry()
{
    SetSpoutLibrary(this);
    PublishNames();
}

SpoutRegistry::~SpoutRegistry()
{
    if (&GetSpoutLibrary() == this) SetSpoutLibrary(nullptr);
}

std::unique_ptr<SpoutSender> SpoutRegistry::CreateSender() { return std::make_unique<RegistrySender>(*this); }
std::unique_ptr<SpoutReceiver> SpoutRegistry::CreateReceiver() { return std::make_unique<RegistryReceiver>(*this); }

std::vector<std::string> SpoutRegistry::SenderNames() const { return order_; }

bool SpoutRegistry::SharedTexture(const std::string& name, unsigned& texture, int& width, int& height) const
{
    const auto it = senders_.find(name);
    if (it == senders_.end() || !it->second.texture) return false;
    texture = it->second.texture;
    width = it->second.width;
    height = it->second.height;
    return true;
}

long SpoutRegistry::FrameOf(const std::string& name) const
{
    const auto it = senders_.find(name);
    return it == senders_.end() ? 0 : it->second.frame;
}

void SpoutRegistry::PublishInfo(const std::string& name, int width, int height)
{
    std::unique_ptr<vxplatform::SharedMemory>& block = infos_[name];
    if (!block) block = vxplatform::SharedMemory::OpenOrCreate(SpoutSenderInfoBlock(name), kSpoutSenderInfoBytes);
    if (!block) return;
    const uint32_t w = uint32_t(width), h = uint32_t(height), format = kSpoutFormatRgba;
    block->WriteBytes(kSpoutInfoWidthOffset, &w, sizeof w);
    block->WriteBytes(kSpoutInfoHeightOffset, &h, sizeof h);
    block->WriteBytes(kSpoutInfoFormatOffset, &format, sizeof format);
}

void SpoutRegistry::PublishNames()
{
    const size_t size = size_t(kSpoutListedSenders) * size_t(kSpoutNameSlotBytes);
    if (!names_ || names_->Size() < size) names_ = vxplatform::SharedMemory::OpenOrCreate(SpoutSenderNamesBlock(), size);
    if (!names_) return;
    std::string block(size, '\0');
    size_t slot = 0;
    for (const std::string& name : order_)
    {
        if (slot >= size_t(kSpoutListedSenders)) break;
        std::copy(name.begin(), name.end(), block.begin() + ptrdiff_t(slot * size_t(kSpoutNameSlotBytes)));
        ++slot;
    }
    names_->WriteText(block);
}
}  // namespace vxspout
