/*
 * Ties the sensor and system actor types to functions that build them from an id and a position;
 * the extra creation arguments are ignored. Unregistering sets the same two entries to nullptr, so
 * a type added to one function has to be added to the other.
 */
#include "devices/tracking/peopletracker/VortrackObjectRegistration.h"

#include "devices/tracking/peopletracker/VXVortrackSensor.h"
#include "devices/tracking/peopletracker/VXVortrackSystem.h"
#include "ui/panels/StageObjectCreation.h"

void RegisterVortrackNewObjectRows()
{
    SetNewStageObjectMaker(ViewportActorType_VortrackSensor,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) {
                               return MakeVortrackSensor(id, position);
                           });
    SetNewStageObjectMaker(ViewportActorType_VortrackSystem,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) {
                               return MakeVortrackSystem(id, position);
                           });
}

void UnregisterVortrackNewObjectRows()
{
    SetNewStageObjectMaker(ViewportActorType_VortrackSensor, nullptr);
    SetNewStageObjectMaker(ViewportActorType_VortrackSystem, nullptr);
}
