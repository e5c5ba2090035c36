// Spout as this build has it: absent (Spout is a Windows library), unless the in-process
// registry is chosen.
#include "platform/sdk/spout/SpoutLibrary.h"

#include "platform/sdk/spout/SpoutRegistry.h"

#include <cstdlib>

namespace vxspout
{
namespace
{
class AbsentSpoutLibrary final : public SpoutLibrary
{
public:
    bool Available() const override { return false; }
    std::unique_ptr<SpoutSender> CreateSender() override { return nullptr; }
    std::unique_ptr<SpoutReceiver> CreateReceiver() override { return nullptr; }
};

AbsentSpoutLibrary gAbsentSpout;
SpoutLibrary* gInstalledSpout = nullptr;

std::string& NamesBlock()
{
    static std::string name = "SpoutSenderNames";
    return name;
}

std::string& InfoPrefix()
{
    static std::string prefix;
    return prefix;
}
}  // namespace

SpoutLibrary& GetSpoutLibrary() { return gInstalledSpout ? *gInstalledSpout : gAbsentSpout; }
void SetSpoutLibrary(SpoutLibrary* library) { gInstalledSpout = library; }

const std::string& SpoutSenderNamesBlock() { return NamesBlock(); }
void SetSpoutSenderNamesBlock(const std::string& name) { NamesBlock() = name; }
std::string SpoutSenderInfoBlock(const std::string& senderName)
{
    // A block's name holds no '/': such a sender's block goes under the name with '_' there.
    std::string block = InfoPrefix() + senderName;
    for (char& c : block)
        if (c == '/') c = '_';
    return block;
}
void SetSpoutSenderInfoPrefix(const std::string& prefix) { InfoPrefix() = prefix; }

std::string SelectSpoutLibraryFromEnvironment()
{
    const char* value = std::getenv(kSpoutVariable);
    const std::string choice = value ? value : "";
    if (choice == "registry")
    {
        // Lives as long as the process: devices may hold their senders until the very end.
        static SpoutRegistry* registry = new SpoutRegistry();
        SetSpoutLibrary(registry);
        return "Spout: in-process registry";
    }
    std::string line = GetSpoutLibrary().Available() ? "Spout: library available" : std::string("Spout: ") + kSpoutNotAvailable;
    if (!choice.empty()) line += "; " + std::string(kSpoutVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxspout
