#include "graph/GraphLinks.h"

int gLayerTemplateWriteDepth = 0;

ObjectEventSender& GetObjectEventSender()
{
    static ObjectEventSender sender;
    return sender;
}

void SendObjectEvent(uint32_t objectId, int32_t pinIndex, const std::string& event)
{
    if (ObjectEventSender& sender = GetObjectEventSender()) sender(objectId, pinIndex, event);
}

LoadingProjectVersionSource& GetLoadingProjectVersionSource()
{
    static LoadingProjectVersionSource source;
    return source;
}

int32_t LoadingProjectVersion()
{
    const LoadingProjectVersionSource& source = GetLoadingProjectVersionSource();
    if (!source) return 0;
    int32_t version = source();
    return version > 0 ? version : 0;
}
