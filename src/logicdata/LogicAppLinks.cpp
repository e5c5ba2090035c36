#include "logicdata/LogicAppLinks.h"

LogicAppLinks& GetLogicAppLinks()
{
    static LogicAppLinks links;
    return links;
}

#include "logicdata/ObjectDataDeviceLinks.h"

ObjectDataDeviceLinks& GetObjectDataDeviceLinks()
{
    static ObjectDataDeviceLinks links;
    return links;
}
