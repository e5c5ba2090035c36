// The capture-card library as this build has it: absent, since the card driver has no package
// here.
#include "platform/sdk/decklink/DeckLinkApi.h"
#include "platform/sdk/decklink/DeckLinkTestApi.h"

#include <cstdlib>

namespace vxdecklink
{
namespace
{
class AbsentApi final : public DeckLinkApi
{
public:
    std::unique_ptr<CardIterator> CreateIterator() override { return nullptr; }
    std::string Description() const override { return kDeckLinkNotAvailable; }
};

AbsentApi& Absent()
{
    static AbsentApi api;
    return api;
}

DeckLinkApi*& Installed()
{
    static DeckLinkApi* api = nullptr;
    return api;
}
}  // namespace

int DefaultRowBytes(uint32_t pixelFormat, int width)
{
    if (width < 1) return 0;
    switch (pixelFormat)
    {
    case PixelFormat_8BitARGB:
    case PixelFormat_8BitBGRA: return width * 4;
    case PixelFormat_8BitYUV: return ((width + 1) / 2) * 4;
    case PixelFormat_10BitRGB: return ((width + 63) / 64) * 256;
    case PixelFormat_10BitYUV: return ((width + 47) / 48) * 128;
    default: return 0;
    }
}

DeckLinkApi& GetDeckLinkApi()
{
    DeckLinkApi* api = Installed();
    return api ? *api : Absent();
}

void SetDeckLinkApi(DeckLinkApi* api) { Installed() = api; }

DeckLinkApi* InstalledDeckLinkApi() { return Installed(); }

std::string SelectDeckLinkApiFromEnvironment()
{
    const char* value = std::getenv(kDeckLinkVariable);
    const std::string choice = value ? value : "";
    // Lives until the program ends: devices and scans reach the cards through it.
    static std::unique_ptr<DeckLinkTestApi> testApi;
    if (choice == "test" && !testApi)
    {
        testApi = std::make_unique<DeckLinkTestApi>();
        testApi->frameIntervalMs = 20;  // a card's pace at 50 frames a second
    }
    std::string line = "DeckLink: " + GetDeckLinkApi().Description();
    if (!choice.empty() && choice != "test")
        line += "; " + std::string(kDeckLinkVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxdecklink
