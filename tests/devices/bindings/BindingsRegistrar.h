// The registrations every binding test runs, as the program runs them: the variables and logic
// nodes, the timelines, the timeline manager and the bindings, with the global variables, the
// timeline manager and the OSC and MIDI controllers created.
#pragma once

#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/bindings/BindingsRegistration.h"
#include "support/ObjectWorldKit.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/editor/TimelineEditorRegistration.h"

#include <memory>

namespace bindtest
{
inline std::unique_ptr<Registrar> BindingsRegistrar()
{
    std::unique_ptr<Registrar> registrar = worldtest::VariablesAndLogicRegistrar();
    registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
    registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
    registrar->Register(Subsystem_Devices, RegisterBindings, UnregisterBindings);
    for (ControllerRow row : {ControllerRow::GlobalVariables, ControllerRow::TimelineManager, ControllerRow::OscController,
                              ControllerRow::MidiController})
        registrar->Run(row);
    return registrar;
}
} // namespace bindtest
