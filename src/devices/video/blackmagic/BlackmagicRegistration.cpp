#include "devices/video/blackmagic/BlackmagicRegistration.h"

#include "core/util/LogMessage.h"
#include "devices/DeviceSourceList.h"
#include "devices/video/blackmagic/BlackmagicController.h"
#include "platform/sdk/decklink/DeckLinkApi.h"

void RegisterBlackmagicCards()
{
    LogMessage("Devices", LogLevel_Info, "%s", vxdecklink::SelectDeckLinkApiFromEnvironment().c_str());
    GetDeviceSourceScanners().blackmagicCards = ListDeckLinkCards;
}

void UnregisterBlackmagicCards() { GetDeviceSourceScanners().blackmagicCards = nullptr; }
