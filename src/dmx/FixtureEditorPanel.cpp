// The fixture editor's side panel: the template section with its popups, then the general,
// pixel and fixture properties of the edited model.
#include "dmx/FixtureEditor.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "dmx/FixtureFile.h"
#include "dmx/FixtureLibrary.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/NumericFields.h"
#include "ui/PixelCalcMethodCombo.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/VecConversions.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Each name is both the argument of OpenPopup and the id of the matching BeginTemplatePopup, so
// the two uses must stay the same string. mPopupRequest holds just the pointer, which is why the
// names are constants that outlive the frame.
constexpr const char* kCreatePopup = "blank_template_creation";
constexpr const char* kInvalidNamePopup = "invalid_name";
constexpr const char* kInUsePopup = "delete_current_template_inuse";
constexpr const char* kDeletePopup = "delete_current_template";
constexpr const char* kRenamePopup = "rename_current_template";
constexpr const char* kMissingFilePopup = "discard_file_if_not_exists";
// This id is also read by the user: the arrangement dialog keeps its title bar, and ImGui shows
// the id there.
constexpr const char* kArrangementPopup = "Your changes will be overwritten";

// The combos cast an item's index straight to FixturePixelType or FixtureShape, so the order here
// must follow the enums. The loops run to a literal 6 and 3; a new entry needs its loop bound
// raised too.
constexpr const char* kPixelTypeItems[] = {"RGB", "RGBW", "BGR", "BGRW", "W", "CUSTOM"};
constexpr const char* kShapeItems[] = {"Grid", "Circle", "Custom"};
// The six letters a custom channel can take. The letter itself, not its index, is stored in
// customOrder, so reordering this list does not change existing models.
constexpr char kCustomLetters[] = {'R', 'G', 'B', 'W', 'A', 'Y'};

// True for an existing path that is not a directory. A status that cannot be read gives false
// through the error code instead of throwing in the middle of drawing a frame.
bool ExistingFile(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

// The size reaches the multiline field alone; the single-line one takes its width from ImGui's
// current item width.
bool InputString(const char* label, std::string& text, bool multiline = false, ImVec2 size = ImVec2(0, 0))
{
    return multiline ? InputStdStringMultiline(label, text, size) : InputStdString(label, text);
}

// A dialog of the template section at the main window's centre, sized to its content; on a
// workspace over two screens, on the first screen, as every dialog stands.
bool BeginTemplatePopup(const char* id)
{
    CentreNextWindow();
    // EndPopup may be called only when this returned true, which is why each dialog below has its
    // EndPopup inside the if.
    return ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar);
}

// Key repeat is off, so an Enter still held from one dialog does not confirm the next. Example:
// Enter in the missing-file dialog can request the create dialog, which opens a frame later, when
// the key no longer counts as newly pressed.
bool EnterWithNothingActive() { return ImGui::IsKeyPressed(UiKey_Enter, false) && !ImGui::IsAnyItemActive(); }
bool EscapePressed() { return ImGui::IsKeyPressed(UiKey_Escape, false); }

// A disabled button is still drawn, so the column of buttons keeps its layout. The width of
// -FLT_MIN stretches it to the right edge of the content area.
bool FullWidthButton(const char* label, bool enabled = true)
{
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f));
    if (!enabled) ImGui::EndDisabled();
    return pressed && enabled;
}
}  // namespace

// ---- the template section ------------------------------------------------------------------

void FixtureEditor::DrawFixtureTemplates()
{
    if (!ImGui::CollapsingHeader("Fixtures", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // ImGui shows a popup only in frames that submit it, so a dialog that is open, or a
        // request still waiting, needs this call even with the section collapsed.
        DrawTemplatePopups();
        return;
    }
    // Taken before the section's widgets advance the cursor, so each EditFixtureModel call in this
    // method passes the same point whichever button led to it.
    const glm::vec2 sectionOrigin = Gl(ImGui::GetCursorScreenPos());
    FixtureTemplateList& list = GetFixtureTemplates();
    if (list.empty())
        ImGui::TextUnformatted("No templates");
    else
    {
        ImGui::TextUnformatted("Templates:");
        PushUiSpacing(8.0f);
        ImGui::SetNextItemWidth(-FLT_MIN);
        // A template's name is the user's text and may hold "##", which a widget's label would
        // cut off: the names are drawn as plain text over their widgets.
        const char* preview = mModel ? mModel->templateName.c_str() : "None";
        // Fetched before BeginCombo, because with the list open the current window is the combo's
        // popup, and the preview text belongs on the panel.
        ImDrawList* panelList = ImGui::GetWindowDrawList();
        const ImVec2 comboMin = ImGui::GetCursorScreenPos();
        // CalcItemWidth reads the width set for the next item, so it must run before BeginCombo
        // uses that width up. One frame height is taken off the right for the square arrow button.
        const ImVec2 comboMax(comboMin.x + ImGui::CalcItemWidth() - ImGui::GetFrameHeight(),
                              comboMin.y + ImGui::GetFrameHeight());
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 previewAt(comboMin.x + padding.x, comboMin.y + padding.y);
        // Text added straight to a draw list bypasses ImGui's text log, so the preview is handed
        // to the log separately. The names in the list go through RenderText, which logs by
        // itself.
        if (GImGui->LogEnabled) ImGui::LogRenderedText(&previewAt, preview, preview + std::strlen(preview));
        const bool listOpen = ImGui::BeginCombo("Templates list##templates", nullptr);
        {
            // Clips a long name before it runs into the arrow button. The text is added after
            // BeginCombo so that it lies on top of the combo's frame.
            const ImVec4 clip(comboMin.x, comboMin.y, comboMax.x - padding.x, comboMax.y);
            panelList->AddText(ImGui::GetFont(), ImGui::GetFontSize(), previewAt, ImGui::GetColorU32(ImGuiCol_Text), preview,
                               nullptr, 0.0f, &clip);
        }
        if (listOpen)
        {
            // The choice is kept until EndCombo, so the model does not change while the loop still
            // compares entries with mModel.
            FixtureModel* chosen = nullptr;
            for (std::size_t i = 0; i < list.size(); ++i)
            {
                const char* name = list[i]->templateName.c_str();
                const bool selected = list[i].get() == mModel;
                // The entries share the label "##template"; the index in the id stack is what
                // tells them apart, even for two templates of the same name.
                ImGui::PushID(static_cast<int>(i));
                const ImVec2 textAt = ImGui::GetCursorScreenPos();
                // The hidden label has no visible width, so the name's full width, "##" included,
                // is passed to let the popup grow to fit it.
                const ImVec2 size(ImGui::CalcTextSize(name, nullptr, false).x, 0.0f);
                if (ImGui::Selectable("##template", selected, ImGuiSelectableFlags_SpanAvailWidth, size))
                    chosen = list[i].get();
                if (selected) ImGui::SetItemDefaultFocus();
                ImGui::RenderText(textAt, name, nullptr, false);
                ImGui::PopID();
            }
            ImGui::EndCombo();
            if (chosen)
            {
                // The selection holds indices into the old model's pixels; kept, they would mark
                // unrelated pixels of the new one or run past its end.
                ClearPixelSelection();
                EditFixtureModel(chosen, sectionOrigin);
            }
        }
        PopUiSpacing();
    }

    // Save and Discard need just a model in the editor, while Duplicate, Delete and Rename also
    // need a library that is not empty.
    const bool edited = mModel != nullptr;
    const bool listed = edited && !list.empty();
    ImGui::Separator();
    if (FullWidthButton("Create new##templates"))
    {
        // The buffer is not cleared here: text typed before leaving the create dialog with Escape
        // can still be in it, so its validity is worked out anew.
        mNameInvalid = IsFixtureTemplateNameTaken(mNameBuffer);
        // Create new and Save open the same dialog; this flag decides whether the name goes to a
        // new template or to the model being edited.
        mNamingEditedModel = false;
        mPopupRequest = kCreatePopup;
    }
    ImGui::Separator();
    if (FullWidthButton("Duplicate##templates", listed))
    {
        std::memset(mNameBuffer, 0, sizeof mNameBuffer);
        // A null result means no copy was made; the editor then stays on the current model and the
        // invalid-name dialog opens.
        if (FixtureModel* copy = DuplicateFixtureTemplate(*mModel))
        {
            ClearPixelSelection();
            EditFixtureModel(copy, sectionOrigin);
        }
        else
            mPopupRequest = kInvalidNamePopup;
    }
    if (FullWidthButton("Save##templates", edited))
    {
        // A stored library template is written at once, without a dialog.
        if (mModel->stored && !IsOwnModel(mModel))
            SaveFixtureTemplate(mModel);
        else
        {
            // A model without a file yet is named first; "Create" then writes it, edits and all.
            mNameInvalid = IsFixtureTemplateNameTaken(mNameBuffer);
            mNamingEditedModel = true;
            mPopupRequest = kCreatePopup;
        }
    }
    if (FullWidthButton("Discard##templates", edited))
    {
        // With an empty library there is no template to go back to, so the editor starts again on
        // a blank model of its own.
        if (list.empty())
        {
            mLine.clear();
            ReplaceWithOwnBlank();
            LogMessage("Fixtures", LogLevel_Info, "Changes were discarded");
        }
        else
            switch (DiscardFixtureTemplateChanges(mModel))
            {
            // The pointer is the same as before, but the model's contents have changed, so the
            // editor has to take it up again.
            case FixtureDiscardResult::Discarded: EditFixtureModel(mModel, sectionOrigin); break;
            case FixtureDiscardResult::FileMissing: mPopupRequest = kMissingFilePopup; break;
            case FixtureDiscardResult::Failed: break;  // warned; the edits stay
            }
    }
    if (FullWidthButton("Delete##templates", listed))
    {
        // The link may be unset; the template then counts as unused and the delete confirmation
        // opens.
        const auto& inUse = GetFixtureEditorLinks().modelInUse;
        mPopupRequest = inUse && inUse(*mModel) ? kInUsePopup : kDeletePopup;
    }
    if (FullWidthButton("Rename##templates", listed))
    {
        // The file can vanish from the folder while the template is still listed. Renaming has
        // nothing to work on then, so the user is asked whether to save or discard instead.
        if (!ExistingFile(FixtureTemplateFile(*mModel)))
            mPopupRequest = kMissingFilePopup;
        else
        {
            // A name longer than the field (a file put in the folder) is offered cut before a
            // letter that does not fit whole, so that renaming keeps it UTF-8.
            std::memset(mNameBuffer, 0, sizeof mNameBuffer);
            CopyTextToBuffer(mNameBuffer, sizeof mNameBuffer, mModel->templateName);
            // The field starts with the template's current name, which the rename dialog accepts,
            // so the state left by another dialog must not carry over.
            mNameInvalid = false;
            mPopupRequest = kRenamePopup;
        }
    }
    ImGui::Separator();
    if (ShowInExplorerButton(ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture))
    {
        // The folder may not exist before the first template is saved. The error code keeps a
        // failed creation from throwing, and the open call below runs regardless.
        std::error_code ec;
        fs::create_directories(FixturesFolder(), ec);
        ShellOpenPathOrNotify(FixturesFolder());
    }
    // Placed after the buttons, so a dialog requested above opens in the same frame.
    DrawTemplatePopups();
}

void FixtureEditor::DrawTemplatePopups()
{
    // Popup ids depend on ImGui's id stack, so OpenPopup is called here, at the same level as the
    // BeginPopupModal calls, and not where the request arose. There is one slot: a later request
    // replaces one not yet opened.
    if (mPopupRequest)
    {
        ImGui::OpenPopup(mPopupRequest);
        mPopupRequest = nullptr;
    }
    FixtureTemplateList& list = GetFixtureTemplates();

    if (BeginTemplatePopup(kCreatePopup))
    {
        if (TemplateNameInput(mNameBuffer, mNameInvalid, nullptr)) mNameInvalid = IsFixtureTemplateNameTaken(mNameBuffer);
        const bool create = FullWidthButton("Create", !mNameInvalid) || (!mNameInvalid && EnterWithNothingActive());
        // The name is checked again at the moment of creation, since mNameInvalid dates from the
        // last edit or from the opening of the dialog.
        if (create && !IsFixtureTemplateNameTaken(mNameBuffer))
        {
            const std::string name = mNameBuffer;
            mLine.clear();
            FixtureModel* made = nullptr;
            if (mNamingEditedModel && mModel && !mModel->stored)
            {
                // The edited model itself becomes the template.
                made = mModel;
                // The path must be set before the save, which receives nothing but the model. The
                // name "Spot" gives Spot.xml in the fixtures folder.
                made->SetFilePath(FixturesFolder() / (name + ".xml"));
                // Ownership passes from the editor to the library. The object itself does not
                // move, so made stays valid; a model the library already holds is not added twice.
                if (IsOwnModel(made)) list.push_back(std::move(mOwnBlank));
                SaveFixtureTemplate(made);
                LogMessage("Fixtures", LogLevel_Info, "Fixture template \"%s\" created", name.c_str());
            }
            else
                made = CreateFixtureTemplate(name);
            // If nothing was created, the editor keeps its current model; the dialog closes in
            // both cases.
            if (made) EditFixtureModel(made, mPanelMin);
            std::memset(mNameBuffer, 0, sizeof mNameBuffer);
            mNamingEditedModel = false;
            ImGui::CloseCurrentPopup();
        }
        else if (EscapePressed())
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (BeginTemplatePopup(kInvalidNamePopup))
    {
        ImGui::TextUnformatted("Invalid name. Consider renaming it.");
        if (FullWidthButton("OK") || EnterWithNothingActive() || EscapePressed()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (BeginTemplatePopup(kInUsePopup))
    {
        // A notice without a delete path: whichever button is pressed, the template stays.
        if (DialogButtons(0, -1.0f, "%s", "This template is in use.") != DialogResult_None || EscapePressed())
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (BeginTemplatePopup(kDeletePopup))
    {
        const int result = DialogButtons(1, 256.0f * UiScale, "%s", "This will delete your template.\nContinue?");
        if (result == DialogResult_Yes && mModel)
        {
            // Copied because the log line below runs after the model has been released.
            const std::string name = mModel->templateName;
            // Only this template leaves the library; the others, and the stage fixtures that
            // use them, keep their models (and any edits not saved yet).
            const FixtureModel* gone = mModel;
            // The editor lets go of the model, its line and its selection before the release, so
            // that none of them refers to a destroyed object.
            mModel = nullptr;
            mLine.clear();
            mSelection.clear();
            if (IsOwnModel(gone))
                mOwnBlank.reset();
            else if (DeleteFixtureTemplate(gone))
                LogMessage("Fixtures", LogLevel_Info, "Fixture template \"%s\" deleted", name.c_str());
            // Comes after the removal, so the next model is chosen from what is left.
            EditFirstFixtureTemplate();
            ImGui::CloseCurrentPopup();
        }
        else if (result != DialogResult_None || EscapePressed())
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (BeginTemplatePopup(kRenamePopup))
    {
        // The template's own name is exempt from the check. For a template "Spot", typing "Spot"
        // again is valid, while the name of another template is not.
        if (TemplateNameInput(mNameBuffer, mNameInvalid, nullptr))
            mNameInvalid = mModel && mModel->templateName == mNameBuffer ? false : IsFixtureTemplateNameTaken(mNameBuffer);
        const bool rename = FullWidthButton("Rename", !mNameInvalid) || (!mNameInvalid && EnterWithNothingActive());
        if (rename)
        {
            // Confirming the unchanged name just closes the dialog, without touching the file.
            if (mModel && mModel->templateName != mNameBuffer) RenameFixtureTemplate(mModel, mNameBuffer);
            // The create dialog shares this buffer, so it is emptied on both ways out; otherwise
            // the old name would be offered for the next new template.
            std::memset(mNameBuffer, 0, sizeof mNameBuffer);
            ImGui::CloseCurrentPopup();
        }
        else if (EscapePressed())
        {
            std::memset(mNameBuffer, 0, sizeof mNameBuffer);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    if (BeginTemplatePopup(kMissingFilePopup))
    {
        ImGui::TextUnformatted("Template file doesn't exist.\nDo you wish to save it's contents?");
        // Save takes half the row and Discard stretches over the rest.
        const float half = ImGui::GetContentRegionAvail().x * 0.5f;
        const bool save = ImGui::Button("Save##fixture", ImVec2(half, 0.0f));
        ImGui::SameLine();
        const bool discard = ImGui::Button("Discard", ImVec2(-FLT_MIN, 0.0f));
        if ((save || EnterWithNothingActive()) && mModel)
        {
            if (IsOwnModel(mModel))
            {
                // A model of the editor's own has no name yet: it is named first.
                mNameInvalid = IsFixtureTemplateNameTaken(mNameBuffer);
                mNamingEditedModel = true;
                // The create dialog's block has already run in this frame, so the request waits
                // for the next one, when this dialog has closed.
                mPopupRequest = kCreatePopup;
            }
            else
                SaveFixtureTemplate(mModel);
            ImGui::CloseCurrentPopup();
        }
        else if (discard || (EscapePressed() && !ImGui::IsAnyItemActive()))
        {
            // Reached by the Discard button, or by Escape while no item holds the input.
            FixtureModel* gone = mModel;
            mModel = nullptr;
            mLine.clear();
            mSelection.clear();
            if (IsOwnModel(gone))
                mOwnBlank.reset();
            else if (gone)
            {
                // A model a stage fixture still uses stays listed: releasing it would leave the
                // fixture without its model.
                const auto& inUse = GetFixtureEditorLinks().modelInUse;
                // Without a modelInUse link the model counts as unused. Erasing its unique_ptr
                // destroys the model, so its name is read only in the branch that keeps it.
                if (inUse && inUse(*gone))
                    LogMessage("Fixtures", LogLevel_Warning, "Fixture template \"%s\" is in use and was kept",
                               gone->templateName.c_str());
                else
                    list.erase(std::remove_if(list.begin(), list.end(),
                                              [gone](const std::unique_ptr<FixtureModel>& m) { return m.get() == gone; }),
                               list.end());
            }
            EditFirstFixtureTemplate();
            LogMessage("Fixtures", LogLevel_Info, "Changes were discarded");
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// ---- properties ------------------------------------------------------------------------------

void FixtureEditor::DrawSettingsPanel()
{
    DrawFixtureTemplates();
    ImGui::Separator();
    // Must follow the template section, which can change or clear mModel. The methods below
    // dereference it without a check of their own.
    if (!mModel) return;
    DrawGeneralProperties();
    DrawPixelProperties();
    DrawFixtureProperties();
    // Comes last, so a shape picked in this frame opens its dialog at once, and a confirmed switch
    // replaces the model's content after the property fields have finished with it.
    DrawArrangementPopup();
}

void FixtureEditor::DrawGeneralProperties()
{
    if (!ImGui::CollapsingHeader("General properties", ImGuiTreeNodeFlags_DefaultOpen)) return;
    InputString("Model", mModel->productName);
    InputString("Manufacturer", mModel->manufacturerName);
    InputString("Notes", mModel->notes, true, ImVec2(0.0f, ImGui::GetTextLineHeight() * 6.0f));
    ImGui::Separator();
}

void FixtureEditor::DrawPixelProperties()
{
    if (!ImGui::CollapsingHeader("Pixel properties", ImGuiTreeNodeFlags_DefaultOpen)) return;
    FixtureModel& model = *mModel;
    int type = static_cast<int>(model.pixelType);
    const char* typeText = FixturePixelTypeText(model.pixelType);
    // A pixel type without a text shows an empty preview instead of passing null to ImGui.
    if (ImGui::BeginCombo("Pixel type", typeText ? typeText : ""))
    {
        for (int i = 0; i < 6; ++i)
            if (ImGui::Selectable(kPixelTypeItems[i], i == type) && i != type)
            {
                model.pixelType = static_cast<FixturePixelType>(i);
                Mark();
            }
        ImGui::EndCombo();
    }
    // Read again after the combo, so the fields below already fit a type chosen in this frame.
    const FixturePixelType t = model.pixelType;
    if (t == FixturePixelType_RGBW || t == FixturePixelType_BGRW || t == FixturePixelType_W)
    {
        // The combo edits an int32_t copy; the enum in the model is written back when the combo
        // reports a change.
        int32_t method = static_cast<int32_t>(model.whiteMethod);
        if (PixelCalcMethodCombo("Method", method)) model.whiteMethod = static_cast<DMXPixelCalcMethod_>(method);
    }
    if (t == FixturePixelType_CUSTOM)
    {
        int bytes = model.numberOfBytes;
        const int lowest = 0, highest = static_cast<int>(kFixtureMaxCustomBytes);
        if (InputIntStepper("Number of bytes", &bytes, &lowest, &highest))
        {
            if (bytes < 1)
            {
                model.numberOfBytes = 0;
                model.customOrder.clear();
            }
            else
            {
                model.numberOfBytes = bytes;
                // numberOfBytes and the length of customOrder must agree. Growing fills with 'R'
                // and shrinking cuts from the end: R, G, B set to 5 becomes R, G, B, R, R, and
                // then set to 2 becomes R, G.
                model.customOrder.resize(static_cast<std::size_t>(bytes), 'R');
            }
            Mark();
        }
        for (int k = 0; k < static_cast<int>(model.customOrder.size()); ++k)
        {
            if (k > 0) ImGui::SameLine();
            // The second element ends the string, so one channel letter can serve as the combo's
            // preview. It is a copy: the comparison in the list keeps using the old letter for the
            // rest of the frame after a new one is picked.
            char id[24], letter[2] = {model.customOrder[static_cast<std::size_t>(k)], 0};
            std::snprintf(id, sizeof id, "##type%d", k);
            ImGui::SetNextItemWidth(40.0f * UiScale);
            if (ImGui::BeginCombo(id, letter, ImGuiComboFlags_NoArrowButton))
            {
                for (int item = 0; item < 6; ++item)
                {
                    char itemId[32];
                    // ImGui hides what follows "##", so position 2 with the first letter gets the
                    // id "R##type2x0" and shows just "R".
                    std::snprintf(itemId, sizeof itemId, "%c##type%dx%d", kCustomLetters[item], k, item);
                    const bool current = kCustomLetters[item] == letter[0];
                    if (ImGui::Selectable(itemId, current))
                    {
                        model.customOrder[static_cast<std::size_t>(k)] = kCustomLetters[item];
                        Mark();
                    }
                    if (current) ImGui::SetItemDefaultFocus();
                }
                ImGui::EndCombo();
            }
        }
    }
    ImGui::Separator();
}

void FixtureEditor::DrawFixtureProperties()
{
    if (!ImGui::CollapsingHeader("Fixture properties", ImGuiTreeNodeFlags_DefaultOpen)) return;
    FixtureModel& model = *mModel;
    const int shape = static_cast<int>(model.shape);
    // A shape value outside the table shows an empty preview instead of reading past the array.
    if (ImGui::BeginCombo("Arrangement", shape >= 0 && shape < 3 ? kShapeItems[shape] : ""))
    {
        for (int i = 0; i < 3; ++i)
            if (ImGui::Selectable(kShapeItems[i], i == shape) && i != shape)
            {
                // The model is not changed yet: the choice waits in mPendingShape for the
                // confirmation, and the combo goes on showing the old shape. The popup is opened
                // by flag, because OpenPopup inside the combo would use the combo's id stack.
                mPendingShape = static_cast<FixtureShape>(i);
                mOpenArrangementPopup = true;
            }
        ImGui::EndCombo();
    }
    if (model.shape == FixtureShape_Grid || model.shape == FixtureShape_Circle)
    {
        const bool grid = model.shape == FixtureShape_Grid;
        const int zero = 0;
        // Each count limits the other so that their product stays within 1024. With 3 rows the
        // limit is 1024 / 3 = 341 columns, 1023 pixels. A count of 0 is treated as 1 to avoid
        // dividing by zero.
        const int columnsMax = 1024 / std::max(model.rows, 1);
        if (DragScalarClamped(grid ? "Columns" : "Pixels per ring", ImGuiDataType_S32, &model.columns, 1.0f, &zero,
                              &columnsMax, "%d"))
        {
            model.columns = std::max(model.columns, 0);
            // The pixels stay as they are until the rebuild. While the flag is set, the canvas's
            // context menu shows a request to rebuild in place of its connect and pixel entries.
            needsRebuild = true;
        }
        // Worked out after the columns field, so it uses a count changed in this frame: with 341
        // columns now set, at most 3 rows fit.
        const int rowsMax = 1024 / std::max(model.columns, 1);
        if (DragScalarClamped(grid ? "Rows" : "Rings", ImGuiDataType_S32, &model.rows, 1.0f, &zero, &rowsMax, "%d"))
        {
            model.rows = std::max(model.rows, 0);
            needsRebuild = true;
        }
        // Shared by both forms of the button, so the fields below do not jump when the state
        // changes.
        const float height = 2.0f * 24.0f * UiScale;
        if (needsRebuild)
        {
            ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_Button);
            // Only the opacity pulses: a blink value of 0 gives half the style's alpha, 1 gives
            // all of it.
            colour.w *= 0.5f + 0.5f * BlinkValue();
            ImGui::PushStyleColor(ImGuiCol_Button, colour);
            const bool pressed = ImGui::Button(grid ? "Rebuild grid" : "Rebuild circle", ImVec2(-FLT_MIN, height));
            ImGui::PopStyleColor();
            if (pressed) RebuildFromCounts();
        }
        else
        {
            ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
            ImGui::BeginDisabled();
            ImGui::Button("Up to date", ImVec2(-FLT_MIN, height));
            ImGui::EndDisabled();
            ImGui::PopStyleVar();
        }
        ImGui::Separator();
    }
    // The canvas divides screen movement by the panel's size to get panel fractions, so the lower
    // limit keeps both sides above zero.
    const float lowest = 1.0f, highest = 32767.0f;
    // The panel's size places the fixture's pixels on the stage: its fixtures rebuild them.
    if (DragScalarClamped("Width [cm]", ImGuiDataType_Float, &model.width, 1.0f, &lowest, &highest, "%.3f"))
    {
        if (model.width < 0.0f) model.width = 1.0f;
        Mark();
    }
    if (DragScalarClamped("Height [cm]", ImGuiDataType_Float, &model.height, 1.0f, &lowest, &highest, "%.3f"))
    {
        if (model.height < 0.0f) model.height = 1.0f;
        Mark();
    }
    // Asked of the model after the fields above, so it reflects a change of pixel type or byte
    // count made in this frame.
    ImGui::Text("Channels: %d", model.GetChannelCount());
    ImGui::Separator();
}

void FixtureEditor::DrawArrangementPopup()
{
    // The flag is cleared as soon as the popup opens; left set, it would open the dialog again
    // after each answer.
    if (mOpenArrangementPopup)
    {
        ImGui::OpenPopup(kArrangementPopup);
        mOpenArrangementPopup = false;
    }
    if (!ImGui::BeginPopupModal(kArrangementPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const int result = DialogButtons(1, -1.0f, "%s",
                                     "Switching arrangement will overwrite\nall changes on the current fixture.\nAre you sure "
                                     "you want to do this?");
    if (result == DialogResult_Yes)
    {
        // Closing comes first, while the popup is still the current one; the switch then uses the
        // shape stored when the combo entry was picked.
        ImGui::CloseCurrentPopup();
        SwitchArrangement(mPendingShape);
    }
    else if (result != DialogResult_None)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
