#include "app/dmx/FixtureEditorRegistration.h"

#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "dmx/FixtureEditor.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"
#include "treemenus/TreeMenuHooks.h"

#include <memory>

namespace
{
constexpr int kFixtureEditorWindow = 4;
constexpr int kFixtureEditorStep = 23;

std::unique_ptr<FixtureEditor> gOwnedEditor;

bool StageFixtureUses(const FixtureModel& model)
{
    const auto& modelOf = FixtureModelOfStageFixture();
    if (!modelOf) return false;
    std::vector<ViewportActor*> fixtures;
    CollectActorsOfTypes(fixtures, {ViewportActorType_Fixture});
    for (ViewportActor* fixture : fixtures)
        if (fixture && modelOf(*fixture) == &model) return true;
    return false;
}
}  // namespace

std::function<const FixtureModel*(ViewportActor& fixture)>& FixtureModelOfStageFixture()
{
    static std::function<const FixtureModel*(ViewportActor&)> modelOf;
    return modelOf;
}

void RegisterDmxFixtureEditor(Registrar& registrar)
{
    registrar.Controller(ControllerRow::DmxController, [] {
        // An application built while another is still alive makes its own: the registry gives up
        // the old window before it goes, so it never reads a window that is gone.
        if (gOwnedEditor) AdoptRegistryWindow(kFixtureEditorWindow, nullptr);
        gOwnedEditor = std::make_unique<FixtureEditor>();
        SetFixtureEditor(gOwnedEditor.get());
        gOwnedEditor->EditFirstFixtureTemplate();
        AdoptRegistryWindow(kFixtureEditorWindow, gOwnedEditor.get());
    });
    // The editor draws its whole window at its step; the registry pass leaves the window alone,
    // and the body stays registered for the wiring check and for callers that begin it.
    registrar.WindowBody(kFixtureEditorWindow, [] {
        if (FixtureEditor* editor = GetFixtureEditor()) editor->DrawBody(0);
    });
    SetRegistryWindowOwnerDrawn(kFixtureEditorWindow, true);
    ToolWindowStep(kFixtureEditorStep).draw = [] {
        if (FixtureEditor* editor = GetFixtureEditor()) editor->DrawWindow();
    };
    GetFixtureEditorLinks().modelInUse = StageFixtureUses;
    // "Setup" on a fixture opens the editor on the fixture's model.
    GetObjectTreeMenuHooks().showFixtureModel = [](ViewportActor& fixture) {
        FixtureEditor* editor = GetFixtureEditor();
        if (!editor) return;
        const auto& modelOf = FixtureModelOfStageFixture();
        if (const FixtureModel* model = modelOf ? modelOf(fixture) : nullptr)
            editor->ShowFixtureModel(model);
        else
        {
            // The fixture's model is not known here: the editor opens on the model it shows.
            editor->open = true;
            RequestWindowFocus(editor->GetTitle());
        }
    };
}

void UnregisterDmxFixtureEditor()
{
    GetObjectTreeMenuHooks().showFixtureModel = nullptr;
    GetFixtureEditorLinks().modelInUse = nullptr;
    ToolWindowStep(kFixtureEditorStep).draw = nullptr;
    SetRegistryWindowOwnerDrawn(kFixtureEditorWindow, false);
    SetRegistryWindowDrawer(kFixtureEditorWindow, nullptr);
    if (gOwnedEditor) AdoptRegistryWindow(kFixtureEditorWindow, nullptr);
    SetFixtureEditor(nullptr);
    gOwnedEditor.reset();
}
