/*
 * Keeps two replaceable callbacks in function-local statics, built on first use, so one can be
 * installed even while other files' statics are still initialising.
 */
#include "graph/GraphLinks.h"

#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"

int gLayerTemplateWriteDepth = 0;

ObjectEventSender& GetObjectEventSender()
{
    static ObjectEventSender sender;
    return sender;
}

void SendObjectEvent(uint32_t objectId, int32_t pinIndex, const std::string& event)
{
    if (ObjectEventSender& sender = GetObjectEventSender())
    {
        sender(objectId, pinIndex, event);
        return;
    }
    // Without a sender of its own the event leaves through the cluster link, and only while
    // the cluster is enabled.
    ClusterLink& link = GetClusterLink();
    if (!link.IsEnabled()) return;
    std::string payload;
    JsonWriter w(payload);
    w.StartObject();
    w.Key("Sender");
    w.Uint(objectId);
    // With pinIndex -1 the payload carries no "IO" key; index 0 still writes one.
    if (pinIndex != -1)
    {
        w.Key("IO");
        w.Int(pinIndex);
    }
    w.Key("Event");
    w.String(event);
    w.EndObject();
    link.SendCommand(VornetCommand_VXObjectEvent, payload, nullptr);
}

LoadingProjectVersionSource& GetLoadingProjectVersionSource()
{
    static LoadingProjectVersionSource source;
    return source;
}

int32_t LoadingProjectVersion()
{
    // Held by reference, so a source installed later is seen on the next call.
    const LoadingProjectVersionSource& source = GetLoadingProjectVersionSource();
    if (!source) return 0;
    int32_t version = source();
    // A negative version becomes 0, the same answer as no source, while 452 passes unchanged.
    return version > 0 ? version : 0;
}
