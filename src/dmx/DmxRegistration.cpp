#include "dmx/DmxRegistration.h"

#include "dmx/FixtureRegistration.h"

void RegisterDmx(Registrar& registrar) { RegisterDmxFixtureParts(registrar); }

void UnregisterDmx() { UnregisterDmxFixtureParts(); }
