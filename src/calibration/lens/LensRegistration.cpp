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

}  // namespace

void RegisterLensCalibrator(Registrar& registrar)
{
    registrar.Controller(ControllerRow::LensCalibrator, [] {
        // An application built while another is still alive makes its own: the registry gives up
        // the old window before it goes, so it never reads a window that is gone.
        if (gOwnedLensCalibrator) AdoptRegistryWindow(kLensWindowRow, nullptr);
        gOwnedLensCalibrator = std::make_unique<LensCalibrator>();
        SetLensCalibrator(gOwnedLensCalibrator.get());
        AdoptRegistryWindow(kLensWindowRow, gOwnedLensCalibrator.get());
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
    if (gOwnedLensCalibrator) AdoptRegistryWindow(kLensWindowRow, nullptr);
    SetLensCalibrator(nullptr);
    gOwnedLensCalibrator.reset();
}
