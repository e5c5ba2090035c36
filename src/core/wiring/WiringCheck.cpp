/*
 * Sorts whatever has no body into two lists, faults and things still awaited, by walking the three
 * fixed orders and then the seams. It only reads the registrar, so its answer is complete only
 * after all registrations have run. The log step prints the faults and leaves the awaited entries
 * to the report's reader.
 */
#include "core/wiring/WiringCheck.h"

#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"

namespace
{
template <typename Row>
void CheckRows(const Registrar& registrar, const char* order, WiringReport& report)
{
    // Relies on the row values running from 0 without gaps.
    for (std::size_t i = 0; i < RowCount<Row>(); ++i)
    {
        const Row row = static_cast<Row>(i);
        const StepRowInfo& info = RowInfo(row);
        const Registrar::RowBinding& binding = registrar.Binding(row);
        // A bound body outweighs an awaiting note on the same row.
        if (!binding.bodies.empty()) continue;
        const std::string name = std::string(order) + " \"" + info.name + "\"";
        // Tested before IsBuilt, so a declared placeholder of a built owner is not reported as a
        // fault.
        if (!binding.awaiting.empty())
            report.awaiting.push_back(name + ": awaiting " + binding.awaiting);
        else if (registrar.IsBuilt(info.owner))
            report.unbound.push_back(name + " of " + SubsystemName(info.owner) + " is unbound");
        else
            report.awaiting.push_back(name + ": awaiting " + SubsystemName(info.owner));
    }
}
}

WiringReport CheckWiring(const Registrar& registrar, const std::vector<SeamRow>& seams)
{
    WiringReport report;
    CheckRows<ControllerRow>(registrar, "controller", report);
    CheckRows<UpdateRow>(registrar, "update step", report);
    CheckRows<ShutdownRow>(registrar, "shut-down step", report);
    for (const SeamRow& seam : seams)
    {
        // A seam without a test function counts as unbound.
        if (seam.bound && seam.bound()) continue;
        if (seam.awaitingPart)
            report.awaiting.push_back(std::string("seam ") + seam.name + ": awaiting " + seam.awaitingPart);
        else if (registrar.IsBuilt(seam.owner))
            report.unbound.push_back(std::string("seam ") + seam.name + " of " + SubsystemName(seam.owner) + " is unbound");
        else
            report.awaiting.push_back(std::string("seam ") + seam.name + ": awaiting " + SubsystemName(seam.owner));
    }
    return report;
}

void LogWiringFaults(const WiringReport& report)
{
    for (const std::string& line : report.unbound) LogMessage("Wiring", LogLevel_Warning, "%s", line.c_str());
}
