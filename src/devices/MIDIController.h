// The MIDI bindings window.
// Created once at start-up and kept to the end of the process.
#pragma once

class MIDIController
{
};
