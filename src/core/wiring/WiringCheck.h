// The start-up's check of its own wiring: every seam (a hook through which a lower library
// calls a higher one) and every row of the fixed orders whose owner is built must be bound;
// a seam or row whose owner is not built is awaiting it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class Registrar;

struct SeamRow
{
    const char* name;            // "ObjectModelHooks.isProjectBusy"
    int owner;                   // SubsystemId that binds it
    std::function<bool()> bound; // true once a body is installed
    // Set when the owner is built but the part that binds the seam is not yet: the seam is
    // awaiting that part.
    const char* awaitingPart = nullptr;
};

struct WiringReport
{
    std::vector<std::string> unbound;   // owner built, nothing bound: a wiring fault
    std::vector<std::string> awaiting;  // "name: awaiting Owner" (or the part named)
};

WiringReport CheckWiring(const Registrar& registrar, const std::vector<SeamRow>& seams);
// Logs each unbound seam or row as a warning under "Wiring"; nothing when all are bound.
void LogWiringFaults(const WiringReport& report);
