#include "app/tracking/peopletracker/VortrackObjectRegistration.h"

#include "devices/tracking/peopletracker/VXVortrackSensor.h"
#include "devices/tracking/peopletracker/VXVortrackSystem.h"
#include "devicenodes/CameraReadNodes.h"
#include "panels/StageObjectCreation.h"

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

void RegisterVortrackNodeLink()
{
    // Get Vortrack data reads a system's reported people: each one's floor position, its
    // diameter as its size and its height. The system reports only people confirmed for
    // validationFrames updates, so each counts as seen for that many.
    GetVortrackNodeLinks().read = [](ViewportActor& object, VortrackSystemReading& out) {
        auto* system = dynamic_cast<VXVortrackSystem*>(&object);
        if (!system) return false;
        out.running = system->Running.Value();
        out.forceScale = system->ForceScale.Value();
        out.validationFrames = system->ValidationFrames.Value();
        out.people.clear();
        for (const VXVortrackSystem::ReportedPerson& person : system->ReportedPeople())
        {
            VortrackTrackedReading reading;
            reading.floor = {person.x, person.z};
            reading.size = 2.0f * person.radius;
            reading.height = person.height;
            reading.seenFrames = out.validationFrames;
            out.people.push_back(reading);
        }
        return true;
    };
}

void UnregisterVortrackNodeLink() { GetVortrackNodeLinks() = {}; }
