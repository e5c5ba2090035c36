// An in-process Spout: named shared textures owned by the registry. A sender's SendTexture
// copies its texture into the shared one (re-made when the size changes), a receiver copies the
// shared one into its own texture. The registry publishes the names of its senders in the
// names block, as Spout programs do. GL calls need the context current on the calling thread.
#pragma once

#include "platform/sdk/spout/SpoutLibrary.h"

#include <map>
#include <vector>

namespace vxplatform
{
class SharedMemory;
}

namespace vxspout
{
class SpoutRegistry final : public SpoutLibrary
{
public:
    // Installs itself as the process's Spout library for its lifetime.
    SpoutRegistry();
    ~SpoutRegistry() override;

    bool Available() const override { return true; }
    std::unique_ptr<SpoutSender> CreateSender() override;
    std::unique_ptr<SpoutReceiver> CreateReceiver() override;

    // The senders by name, in order.
    std::vector<std::string> SenderNames() const;
    // The shared texture of a sender (GL name, size); false when there is none.
    bool SharedTexture(const std::string& name, unsigned& texture, int& width, int& height) const;
    long FrameOf(const std::string& name) const;

private:
    friend class RegistrySender;
    friend class RegistryReceiver;
    struct Shared
    {
        unsigned texture = 0;
        int width = 0;
        int height = 0;
        long frame = 0;
    };
    void PublishNames();
    // Writes the sender's shared-texture record (its block made with the sender, gone with it).
    void PublishInfo(const std::string& name, int width, int height);
    std::map<std::string, Shared> senders_;
    std::vector<std::string> order_;  // names in the order they came
    std::unique_ptr<vxplatform::SharedMemory> names_;
    std::map<std::string, std::unique_ptr<vxplatform::SharedMemory>> infos_;
};
}  // namespace vxspout
