#include "calibration/lens/LensRegistration.h"

#include "calibration/lens/LensCalibrator.h"
#include "core/wiring/Registrar.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"

#include <memory>

namespace
{
constexpr int kLensWindowRow = 33;
constexpr int kLensWindowStep = 11;

std::unique_ptr<LensCalibrator> gOwnedLensCalibrator;

// The window's open flag and view live in the calibrator; a workspace that opened the window
// before keeps it open.
void AdoptLensRegistryEntry(LensCalibrator* calibrator)
{
    WindowRegistryEntry* entry = RegistryEntry(kLensWindowRow);
    if (!entry) return;
    if (calibrator)
    {
        if (entry->window) calibrator->open = entry->window->open;
        entry->window = calibrator;
    }
    else
    {
        if (entry->ownWindow && entry->window) entry->ownWindow->open = entry->window->open;
        entry->window = entry->ownWindow.get();
    }
}
}  // namespace

void RegisterLensCalibrator(Registrar& registrar)
{
    registrar.Controller(ControllerRow::LensCalibrator, [] {
        gOwnedLensCalibrator = std::make_unique<LensCalibrator>();
        SetLensCalibrator(gOwnedLensCalibrator.get());
        AdoptLensRegistryEntry(gOwnedLensCalibrator.get());
    });
    // Every frame, open or not: a run goes on while the window is closed.
    registrar.Update(UpdateRow::LensCalibration, [] {
        if (LensCalibrator* calibrator = GetLensCalibrator()) calibrator->Update();
    });
    registrar.WindowBody(kLensWindowRow, [] {
        if (LensCalibrator* calibrator = GetLensCalibrator()) calibrator->DrawBody(0);
    });
    SetRegistryWindowOwnerDrawn(kLensWindowRow, true);
    ToolWindowStep(kLensWindowStep).draw = [] {
        if (LensCalibrator* calibrator = GetLensCalibrator()) calibrator->Draw(1u);
    };
}

void UnregisterLensCalibrator()
{
    ToolWindowStep(kLensWindowStep).draw = nullptr;
    SetRegistryWindowOwnerDrawn(kLensWindowRow, false);
    SetRegistryWindowDrawer(kLensWindowRow, nullptr);
    if (gOwnedLensCalibrator) AdoptLensRegistryEntry(nullptr);
    SetLensCalibrator(nullptr);
    gOwnedLensCalibrator.reset();
}
