// The fixture editor's canvas: the panel and its pixels to scale, selection, dragging and
// nudging, manual connection, the keys, the dimensions and the context menu.
#include "dmx/FixtureEditor.h"

#include "platform_app/KeyCodes.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* kContextMenu = "fixture_editor_window_context_menu";
// Palette entries of the canvas.
constexpr int kPanelColour = 0, kConnectedColour = 3, kPixelColour = 32, kHighlightColour = 33;

bool Contains(const std::vector<int32_t>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

void DrawDot(ImDrawList* dl, glm::vec2 at, float r, bool square, ImU32 colour)
{
    if (square)
        dl->AddRectFilled(Im(at - glm::vec2(r)), Im(at + glm::vec2(r)), colour);
    else
        dl->AddCircleFilled(Im(at), r, colour);
}

bool KeyPressedHere(int key, bool here)
{
    if (!here || IsKeyPressClaimed(key) || !ImGui::IsKeyPressed(key, true)) return false;
    ClaimKeyPress(key);
    return true;
}

// Adds a move along one axis to a pixel; past the panel's edge the pixel stops there and the
// pixels moved before it go back by the same excess, so that the selection keeps its shape.
void MoveAxis(float& coordinate, float& move, std::vector<float*>& movedBefore)
{
    coordinate += move;
    float excess = 0.0f;
    if (coordinate > 0.5f) excess = 0.5f - coordinate;
    if (coordinate < -0.5f) excess = -0.5f - coordinate;
    if (excess == 0.0f) return;
    coordinate += excess;
    for (float* other : movedBefore) *other += excess;
    move += excess;
}
}  // namespace

void FixtureEditor::DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList* dl)
{
    (void)size;
    if (!mModel) return;
    FixtureModel& model = *mModel;
    const float s = PixelsPerCentimetre();
    mPanelMin = origin - view->pan;
    mPanelSize = glm::vec2(model.width * s, model.height * s);
    const glm::vec2 panelMax = mPanelMin + mPanelSize;
    const glm::vec2 centre = mPanelMin + mPanelSize * 0.5f;
    const glm::vec2 mouse = Gl(ImGui::GetIO().MousePos);
    const bool custom = model.shape == FixtureShape_Custom;
    const bool canvasHovered = ImGui::IsWindowHovered();
    const bool windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
    // Keys act on the canvas while the editor is hovered or focused and no field takes them, and
    // not while a menu or dialog is open over the editor: the context menu's entries take Delete
    // themselves (acting here too deleted a second time), a dialog's keys are the dialog's and
    // the pixels stay put while it asks. Escape alone still ends a connection with one open
    // (escapeHere).
    const bool escapeHere =
        (windowHovered || ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) && !ImGui::IsAnyItemActive();
    const bool popupOpen = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    const bool keysHere = escapeHere && !popupOpen;

    // 1. The panel.
    dl->AddRectFilled(Im(mPanelMin), Im(panelMax), PaletteColorU32(kPanelColour));

    // 2. Delete: the selection, or the hovered pixel found below.
    bool deleteHovered = false;
    if (KeyPressedHere(KeyCode_Delete, keysHere))
    {
        if (!mSelection.empty())
            DeleteSelectedFixturePixels();
        else
            deleteHovered = true;
    }

    // 3. The move of this frame in screen pixels: arrow keys, and the mouse while a pixel is held.
    const float step = IsControlDown ? 10.0f : (IsShiftDown ? 100.0f : 1.0f);
    glm::vec2 move(0.0f);
    if (KeyPressedHere(UiKey_Up, keysHere)) move.y -= step;
    if (KeyPressedHere(UiKey_Down, keysHere)) move.y += step;
    if (KeyPressedHere(UiKey_Left, keysHere)) move.x -= step;
    if (KeyPressedHere(UiKey_Right, keysHere)) move.x += step;
    if (move != glm::vec2(0.0f)) arrowKeysUsedThisFrame = true;
    const glm::vec2 mouseOffset = mouse - centre;
    const bool insideWindow = mouse.x >= windowPosition.x && mouse.y >= windowPosition.y && mouse.x < windowMaximum.x &&
                              mouse.y < windowMaximum.y;
    // Only a drag that began on a pixel moves pixels; a rubber band leaves them where they are.
    if (mPixelHeld && ImGui::IsMouseDown(0) && !IsControlDown && !IsShiftDown && insideWindow)
        move += mouseOffset - mPreviousMouseOffset;
    glm::vec2 panelMove(mPanelSize.x > 0.0f ? move.x / mPanelSize.x : 0.0f, mPanelSize.y > 0.0f ? move.y / mPanelSize.y : 0.0f);

    // 4. The pixels.
    int toDelete = -1;
    bool moved = false, held = false;
    std::vector<float*> movedX, movedY;
    for (int i = 0; i < static_cast<int>(model.pixels.size()); ++i)
    {
        FixturePixel& pixel = model.pixels[static_cast<std::size_t>(i)];
        glm::vec2 q = centre + glm::vec2(pixel.x * mPanelSize.x, pixel.y * mPanelSize.y);
        const int32_t k = pixel.orderIndex;
        if (k >= 0 && static_cast<std::size_t>(k) < mLine.size()) mLine[static_cast<std::size_t>(k)] = q;
        const float r = pixel.radius > 0.0f ? pixel.radius : 5.0f;
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(Im(q - glm::vec2(r)));
        const bool clicked = ImGui::InvisibleButton("fixturePixel", ImVec2(2.0f * r, 2.0f * r));
        const bool hovered = ImGui::IsItemHovered();
        const bool active = ImGui::IsItemActive();
        ImGui::PopID();
        if (active) held = true;
        const bool connecting = model.connectState == FixtureConnect_Connecting;
        if (connecting)
        {
            mSelection.clear();
            if (clicked && !pixel.connected) ConnectPixel(i, mouse);
        }
        if (custom)
        {
            if (clicked && !connecting)
            {
                if (IsControlDown)
                {
                    if (Contains(mSelection, i))
                        mSelection.erase(std::remove(mSelection.begin(), mSelection.end(), i), mSelection.end());
                    else
                        mSelection.push_back(i);
                }
                else if (!Contains(mSelection, i))
                    mSelection.assign(1, i);
            }
            if ((Contains(mSelection, i) || active) && (panelMove.x != 0.0f || panelMove.y != 0.0f))
            {
                MoveAxis(pixel.x, panelMove.x, movedX);
                MoveAxis(pixel.y, panelMove.y, movedY);
                movedX.push_back(&pixel.x);
                movedY.push_back(&pixel.y);
                moved = true;
                q = centre + glm::vec2(pixel.x * mPanelSize.x, pixel.y * mPanelSize.y);
                if (k >= 0 && static_cast<std::size_t>(k) < mLine.size()) mLine[static_cast<std::size_t>(k)] = q;
            }
        }
        if (deleteHovered && hovered) toDelete = i;
        const bool square = pixel.orderIndex == 0;
        if (Contains(mSelection, i)) DrawDot(dl, q, r + 2.0f, square, PaletteColorU32(kHighlightColour));
        const int colour = pixel.connected ? kConnectedColour : (custom && hovered ? kHighlightColour : kPixelColour);
        DrawDot(dl, q, r, square, PaletteColorU32(colour));
    }
    if (moved) Mark();
    mPixelHeld = held;

    // 5. The hovered pixel that Delete asked for.
    if (toDelete >= 0) DeleteFixturePixel(toDelete);

    // 6. A double click on the panel adds a pixel there.
    if (custom && canvasHovered && ImGui::IsMouseDoubleClicked(0) && mouse.x >= mPanelMin.x && mouse.y >= mPanelMin.y &&
        mouse.x <= panelMax.x && mouse.y <= panelMax.y)
        AddFixturePixel(ScreenToPanel(mouse));

    // 7.
    mPreviousMouseOffset = mouseOffset;

    // 8. The connection line, with the rubber band to the pointer while connecting.
    if (!mLine.empty())
    {
        if (model.connectState == FixtureConnect_Connecting)
        {
            if (KeyPressedHere(UiKey_Escape, escapeHere))
                StopConnecting();
            else
                mLine.back() = mouse;
        }
        const ImU32 lineColour = PaletteColorU32(kConnectedColour);
        for (std::size_t i = 1; i < mLine.size(); ++i) dl->AddLine(Im(mLine[i - 1]), Im(mLine[i]), lineColour, 1.0f);
    }

    // 9. The dimensions.
    const ImVec4 arrowColour = ImGui::GetStyleColorVec4(ImGuiCol_Button);
    DrawListArrow(dl, ImVec2(panelMax.x + 10.0f, mPanelMin.y), ImVec2(panelMax.x + 10.0f, panelMax.y), arrowColour, 1.0f);
    DrawListArrow(dl, ImVec2(mPanelMin.x, mPanelMin.y - 10.0f), ImVec2(panelMax.x, mPanelMin.y - 10.0f), arrowColour, 1.0f);
    char label[48];
    std::snprintf(label, sizeof label, "%.2f cm", static_cast<double>(model.width));
    ImVec2 textSize = ImGui::CalcTextSize(label);
    dl->AddText(ImVec2(centre.x - textSize.x * 0.5f, mPanelMin.y - 30.0f), PaletteColorU32(kHighlightColour), label);
    std::snprintf(label, sizeof label, "%.2f cm", static_cast<double>(model.height));
    textSize = ImGui::CalcTextSize(label);
    dl->AddText(ImVec2(panelMax.x + 20.0f, centre.y - textSize.y * 0.5f), PaletteColorU32(kHighlightColour), label);

    // 10. The context menu opens on a right click.
    if (windowHovered && ImGui::IsMouseClicked(1) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    {
        mRightClick = mouse;
        ImGui::OpenPopup(kContextMenu);
    }

    // 11. Backspace takes the last pixel off the DMX order.
    if (windowHovered && !ImGui::IsAnyItemActive() && KeyPressedHere(KeyCode_Backspace, true)) RemoveLastConnection();

    // 12.
    DrawContextMenu();
}

void FixtureEditor::DrawContextMenu()
{
    PushUiSpacing(8.0f);
    const bool shown = ImGui::BeginPopup(kContextMenu);
    if (!shown)
    {
        PopUiSpacing();
        return;
    }
    FixtureModel* model = mModel;
    if (!model)
    {
        ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
        PopUiSpacing();
        return;
    }
    const glm::vec2 mouse = Gl(ImGui::GetIO().MousePos);
    if (needsRebuild)
        ImGui::Text("Please rebuild %s first", model->shape == FixtureShape_Grid ? "grid" : "circle");
    else
    {
        const FixtureConnectState state = model->connectState;
        if (ImGui::BeginMenu("Manual connect"))
        {
            if (state == FixtureConnect_Nothing && ImGui::MenuItem("Start")) StartConnecting();
            if (state == FixtureConnect_Connecting && ImGui::MenuItem("Stop", "ESC")) StopConnecting();
            if (state == FixtureConnect_Stopped && ImGui::MenuItem("Continue")) ContinueConnecting(mouse);
            if ((state == FixtureConnect_Connecting || state == FixtureConnect_Stopped || state == FixtureConnect_All) &&
                ImGui::MenuItem("Disconnect"))
                Disconnect();
            ImGui::EndMenu();
        }
        if (model->shape == FixtureShape_Custom)
        {
            const bool onPanel = mRightClick.x >= mPanelMin.x && mRightClick.y >= mPanelMin.y &&
                                 mRightClick.x <= mPanelMin.x + mPanelSize.x && mRightClick.y <= mPanelMin.y + mPanelSize.y;
            if (onPanel)
            {
                // The pixel under the right click: within its dot.
                int hit = -1;
                for (int i = 0; i < static_cast<int>(model->pixels.size()) && hit < 0; ++i)
                {
                    const glm::vec2 d = PixelOnScreen(i) - mRightClick;
                    const float r = std::max(model->pixels[static_cast<std::size_t>(i)].radius, 1.0f);
                    if (std::abs(d.x) <= r && std::abs(d.y) <= r) hit = i;
                }
                const bool deleteKey = ImGui::IsKeyPressed(KeyCode_Delete, false);
                if (hit >= 0 && mSelection.empty())
                {
                    if (ImGui::MenuItem("Delete pixel", "DEL") || deleteKey)
                    {
                        DeleteFixturePixel(hit);
                        ImGui::CloseCurrentPopup();
                    }
                }
                else if (ImGui::MenuItem("Add pixel", "Double click"))
                    AddFixturePixel(ScreenToPanel(mRightClick));
                if (!mSelection.empty() && (ImGui::MenuItem("Delete selected pixels", "DEL") || deleteKey))
                {
                    DeleteSelectedFixturePixels();
                    ImGui::CloseCurrentPopup();
                }
                if (ImGui::MenuItem("Delete all pixels")) DeleteAllFixturePixels();
            }
        }
        else if (ImGui::BeginMenu("Smart connect"))
        {
            const bool grid = model->shape == FixtureShape_Grid;
            const FixtureSmartOrder grids[] = {FixtureSmartOrder::SnakeFromLeft, FixtureSmartOrder::SnakeFromRight,
                                               FixtureSmartOrder::RowsFromLeft, FixtureSmartOrder::RowsFromRight};
            const FixtureSmartOrder circles[] = {FixtureSmartOrder::Clockwise, FixtureSmartOrder::Counterclockwise};
            const int count = static_cast<int>(model->pixels.size());
            auto entry = [&](FixtureSmartOrder order) {
                // A pixel list that is not the layout's (changed counts kept without a rebuild)
                // offers no order.
                const bool fits = !FixtureSmartOrderFor(order, model->rows, model->columns, count).empty();
                if (ImGui::MenuItem(FixtureSmartOrderLabel(order), nullptr, false, fits)) SmartConnect(order);
            };
            if (grid)
                for (FixtureSmartOrder order : grids) entry(order);
            else
                for (FixtureSmartOrder order : circles) entry(order);
            ImGui::EndMenu();
        }
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Return home"))
    {
        ReturnHome();
        ImGui::CloseCurrentPopup();
    }
    EndPopupOnEscape();
    PopUiSpacing();
}
