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
