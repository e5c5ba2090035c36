#include "app/tracking/zovadaru/ZovAdaruObjectRegistration.h"

#include "core/object/MasterObjectList.h"
#include "devices/tracking/zovadaru/VXZovAdaruSystemObject.h"
#include "panels/StageObjectCreation.h"

void RegisterZovAdaruNewObjectRow()
{
    SetNewStageObjectMaker(ViewportActorType_ZovAdaruSystem,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) -> ViewportActor* {
                               return CreateObject<VXZovAdaruSystemObject>(id, position);
                           });
}

void UnregisterZovAdaruNewObjectRow() { SetNewStageObjectMaker(ViewportActorType_ZovAdaruSystem, nullptr); }
