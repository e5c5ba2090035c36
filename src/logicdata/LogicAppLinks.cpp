#include "nodes/logic/data/LogicAppLinks.h"

LogicAppLinks& GetLogicAppLinks()
{
    static LogicAppLinks links;
    return links;
}

#include "nodes/logic/data/ObjectDataDeviceLinks.h"

ObjectDataDeviceLinks& GetObjectDataDeviceLinks()
{
    static ObjectDataDeviceLinks links;
    return links;
}
