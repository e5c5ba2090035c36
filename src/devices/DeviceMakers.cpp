/*
 * Keeps one maker function per device type id in a table, and creates devices by looking the maker
 * up there. A slot stays null until its family registers, so registration has to come before
 * creation.
 */
#include "devices/DeviceMakers.h"

#include "core/object/MasterObjectList.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"

#include <array>

namespace
{
std::array<DeviceNodeMaker, kLastDeviceTypeId - kFirstDeviceTypeId + 1>& Makers()
{
    // Being local to the function, the table is built on first use, whichever caller comes first.
    static std::array<DeviceNodeMaker, kLastDeviceTypeId - kFirstDeviceTypeId + 1> makers{};
    return makers;
}
} // namespace

bool RegisterDeviceMaker(int32_t typeId, DeviceNodeMaker maker)
{
    if (!IsDeviceTypeId(typeId) || typeId == DeviceType_MachineEntry) return false;
    Makers()[typeId - kFirstDeviceTypeId] = maker;
    return true;
}

DeviceNodeMaker FindDeviceMaker(int32_t typeId)
{
    if (!IsDeviceTypeId(typeId)) return nullptr;
    return Makers()[typeId - kFirstDeviceTypeId];
}

void ClearDeviceMakers() { Makers().fill(nullptr); }

VDeviceNode* CreateDeviceNodeOfType(int32_t typeId, const glm::vec2& position)
{
    DeviceNodeMaker maker = FindDeviceMaker(typeId);
    if (!maker) return nullptr;
    // The maker is checked first, so a type without one returns before an object id is allocated.
    const uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    return maker(id, position);
}

VDeviceNode* CreateDeviceNodeWithId(uint32_t objectId, int32_t typeId, const glm::vec2& position)
{
    DeviceNodeMaker maker = FindDeviceMaker(typeId);
    return maker ? maker(objectId, position) : nullptr;
}
