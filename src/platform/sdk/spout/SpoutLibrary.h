// The Spout operations the Spout devices call: a sender that shares a GL texture under a name
// and a receiver that copies a named sender's texture into one of its own. Textures are shared
// between programs on one machine; the names of the active senders are published in the
// shared-memory block SpoutSenderNamesBlock(), one 256-byte slot per sender, and each sender
// keeps a block of its own (SpoutSenderInfoBlock) with the size and format of what it shares,
// while it is there. The default
// library reports Spout as absent; VOREXA_SPOUT=registry installs the in-process registry
// (SpoutRegistry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vxspout
{
class SpoutSender
{
public:
    virtual ~SpoutSender() = default;
    virtual void SetFrameCount(bool enable) = 0;
    // False when another sender has the name.
    virtual bool SetSenderName(const std::string& name) = 0;
    // Shares the texture (GL name and target) at its size; invert flips it upside down.
    virtual bool SendTexture(unsigned texture, unsigned target, int width, int height, bool invert, unsigned hostFbo) = 0;
    virtual void ReleaseSender() = 0;
};

class SpoutReceiver
{
public:
    virtual ~SpoutReceiver() = default;
    // The sender to connect to; empty: the first active one.
    virtual void SetReceiverName(const std::string& name) = 0;
    // Copies the sender's texture into texture (scaled to its size); false without a sender.
    virtual bool ReceiveTexture(unsigned texture, unsigned target, bool invert, unsigned hostFbo) = 0;
    // The sender's frame number of the last receive.
    virtual long GetSenderFrame() = 0;
    // The sender's size changed at the last receive (cleared by asking).
    virtual bool IsUpdated() = 0;
    virtual unsigned GetSenderWidth() = 0;
    virtual unsigned GetSenderHeight() = 0;
    virtual bool IsConnected() = 0;
    virtual void ReleaseReceiver() = 0;
};

class SpoutLibrary
{
public:
    virtual ~SpoutLibrary() = default;
    virtual bool Available() const = 0;
    // Null when Spout is absent.
    virtual std::unique_ptr<SpoutSender> CreateSender() = 0;
    virtual std::unique_ptr<SpoutReceiver> CreateReceiver() = 0;
};

SpoutLibrary& GetSpoutLibrary();
// Installs library (not owned; null restores the absent one).
void SetSpoutLibrary(SpoutLibrary* library);
inline constexpr const char* kSpoutNotAvailable = "Spout not available";

// The names block: kSpoutNameSlotBytes per sender, used slots first.
inline constexpr int kSpoutNameSlotBytes = 256;
inline constexpr int kSpoutListedSenders = 16;
// "SpoutSenderNames" unless a test chose its own (blocks are machine-wide).
const std::string& SpoutSenderNamesBlock();
void SetSpoutSenderNamesBlock(const std::string& name);

// A sender's shared-texture record, in its own block: 32-bit words, native order, the share
// handle at byte 0, then width, height, the DXGI format number and the usage.
inline constexpr std::size_t kSpoutSenderInfoBytes = 280;
inline constexpr std::size_t kSpoutInfoWidthOffset = 4;
inline constexpr std::size_t kSpoutInfoHeightOffset = 8;
inline constexpr std::size_t kSpoutInfoFormatOffset = 12;
// The DXGI format of what the registry shares (GL RGBA8): "DirectX 11: RGBA".
inline constexpr uint32_t kSpoutFormatRgba = 28;
// The block of the sender called name: the name itself, after a prefix that is empty unless a
// test chose its own (blocks are machine-wide).
std::string SpoutSenderInfoBlock(const std::string& senderName);
void SetSpoutSenderInfoPrefix(const std::string& prefix);

// VOREXA_SPOUT=registry installs the in-process registry; returns the line the program logs.
inline constexpr const char* kSpoutVariable = "VOREXA_SPOUT";
std::string SelectSpoutLibraryFromEnvironment();
}  // namespace vxspout
