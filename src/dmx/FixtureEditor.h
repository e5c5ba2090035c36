// The fixture editor: the "Fixture editor" tool window. Its side panel holds the template
// section and the properties of the edited fixture model; its canvas draws the model's panel
// and pixels to scale, where pixels are placed, selected, moved and connected into their DMX
// order. The editor changes the edited model in place; only "Save" writes its file.
#pragma once

#include "dmx/FixtureModel.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ViewportActor;

// What the editor asks of the stage's fixtures, which another part of the program owns.
struct FixtureEditorLinks
{
    // Every stage fixture that uses the model rebuilds its pixels from it.
    std::function<void(const FixtureModel& model)> markFixturesUsingModel;
    // True when a stage fixture uses the model (a template in use is not deleted).
    std::function<bool(const FixtureModel& model)> modelInUse;
};
FixtureEditorLinks& GetFixtureEditorLinks();
// Tells the stage fixtures that use the model that its DMX layout changed; nothing for null.
void MarkFixturesUsingModel(const FixtureModel* model);

// The automatic connection orders of the context menu's "Smart connect".
enum class FixtureSmartOrder
{
    SnakeFromLeft,   // "R->D->L->D"
    SnakeFromRight,  // "L->D->R->D"
    RowsFromLeft,    // "R->DL"
    RowsFromRight,   // "L->DR"
    Clockwise,       // circle
    Counterclockwise // circle
};

// The DMX order a smart connection gives a layout of `rows` rows (rings) and `columns` columns
// (pixels per ring) of `pixelCount` pixels; empty when the pixel list is not the one that
// layout rebuilds (R x K for a grid, R x P + 1 for a circle).
std::vector<int32_t> FixtureSmartOrderFor(FixtureSmartOrder order, int rows, int columns, int pixelCount);
const char* FixtureSmartOrderLabel(FixtureSmartOrder order);

class FixtureEditor : public VPlainWindow
{
public:
    FixtureEditor();
    ~FixtureEditor() override;

    // The quick-tips topic and the window's title (its registry row's).
    const char* GetName() override { return "Fixture"; }
    std::string GetTitle() override;
    void DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    // Rubber bands on the canvas: the pixels inside join the selection (with Ctrl: leave it).
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    void SelectRectAdd(const glm::vec2& start, const glm::vec2& end) override;
    void OnClick() override { ClearPixelSelection(); }
    void DrawSettingsPanel() override;

    // The whole window for one frame while it is open.
    void DrawWindow();

    // ---- the edited model ------------------------------------------------------------------
    FixtureModel* Model() const { return mModel; }
    // Edits the model (null: none): the connection line gets one point per DMX order entry and
    // the connect state follows the counts. A model that is not in the library and not the
    // editor's own is taken as given; the caller keeps it alive.
    bool EditFixtureModel(FixtureModel* model, glm::vec2 origin = glm::vec2(0.0f));
    // The first library model, or a blank model of the editor's own when the library is empty.
    void EditFirstFixtureTemplate();
    // A library model (matched by its file path) opened in the window, which is brought forward.
    void ShowFixtureModel(const FixtureModel* model);
    // The edited model is let go when it left the library (a project reset, a reload).
    void ForgetModelsOutsideTheLibrary();

    // ---- layout ------------------------------------------------------------------------------
    void ClearFixtureConnections();
    void RebuildFixtureGrid(int rows, int columns);
    void RebuildFixtureCircle(int rings, int pixelsPerRing);
    void AddFixturePixel(glm::vec2 position);
    void DeleteFixturePixel(int index);
    void DeleteSelectedFixturePixels();
    void DeleteAllFixturePixels();
    // Rows, columns, rings or pixels per ring changed and the pixels not rebuilt yet.
    bool needsRebuild = false;
    // Rebuilds from rows and columns as the pulsing button does.
    void RebuildFromCounts();
    // Yes in the arrangement popup: the shape, then connections cleared and pixels rebuilt.
    void SwitchArrangement(FixtureShape shape);

    // ---- connections -------------------------------------------------------------------------
    // False, with nothing changed, when the pixel list is not the layout's.
    bool SmartConnect(FixtureSmartOrder order);
    void StartConnecting();
    void StopConnecting();
    void ContinueConnecting(glm::vec2 mouse);
    void Disconnect();
    // A click on an unconnected pixel while connecting.
    void ConnectPixel(int index, glm::vec2 mouse);
    // Backspace: the last connected pixel leaves the DMX order.
    void RemoveLastConnection();
    const std::vector<glm::vec2>& ConnectionLine() const { return mLine; }

    // ---- selection ---------------------------------------------------------------------------
    const std::vector<int32_t>& PixelSelection() const { return mSelection; }
    void SetPixelSelection(std::vector<int32_t> selection) { mSelection = std::move(selection); }
    void ClearPixelSelection() { mSelection.clear(); }

    // ---- canvas geometry (from the view of the last frame) ------------------------------------
    // Screen pixels per centimetre.
    float PixelsPerCentimetre() const;
    glm::vec2 PanelTopLeft() const { return mPanelMin; }
    glm::vec2 PanelSize() const { return mPanelSize; }
    glm::vec2 PixelOnScreen(int index) const;
    glm::vec2 ScreenToPanel(glm::vec2 screen) const;
    // The view's home offset and zoom ("Return home").
    void ReturnHome() { UpdateDpiMetrics(); }

    // ---- the template section ------------------------------------------------------------
    void DrawFixtureTemplates();

private:
    void Recount();
    void Mark() { MarkFixturesUsingModel(mModel); }
    void DrawGeneralProperties();
    void DrawPixelProperties();
    void DrawFixtureProperties();
    void DrawArrangementPopup();
    void DrawContextMenu();
    void DrawTemplatePopups();
    void RemovePixelKeepingOrder(int index);
    void FinishDeletion();
    void NormaliseConnections();
    void ReplaceWithOwnBlank();
    bool IsOwnModel(const FixtureModel* model) const { return model && model == mOwnBlank.get(); }

    FixtureModel* mModel = nullptr;
    // The edited model was a library model when it was opened: it is let go once it left.
    bool mModelFromLibrary = false;
    // Which library model that was: its address alone may name a model made later in its place.
    uint64_t mModelIdentity = 0;
    // A blank model made while the library was empty; not in the library.
    std::unique_ptr<FixtureModel> mOwnBlank;
    std::vector<glm::vec2> mLine;
    std::vector<int32_t> mSelection;
    glm::vec2 mRightClick{0.0f};
    glm::vec2 mPreviousMouseOffset{0.0f};
    bool mPixelHeld = false;  // a pixel's button was held at the end of the last frame
    FixtureShape mPendingShape = FixtureShape_Grid;
    bool mOpenArrangementPopup = false;
    // Canvas geometry of the last frame.
    glm::vec2 mPanelMin{0.0f}, mPanelSize{0.0f};
    std::string mTitle;

    // The template section's name field and its state.
    char mNameBuffer[32] = {};
    bool mNameInvalid = false;
    // The name popup was opened by "Save" of a model that has no file yet: "Create" gives that
    // model the name, with its edits, instead of starting a new blank one.
    bool mNamingEditedModel = false;
    const char* mPopupRequest = nullptr;
};

// The editor while the DMX subsystem is registered; null otherwise.
FixtureEditor* GetFixtureEditor();
void SetFixtureEditor(FixtureEditor* editor);
