// The side panel of the node editor window (the node search, the focused element's
// properties, the window's own variables and the global variables) and the window's title.
#include "catalogue/LayerWindowVariables.h"
#include "core/util/StringHelpers.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"

#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/TooltipTexts.h"
#include "core/util/SmallDataHelpers.h"
#include "graph/nodes/VLayerNode.h"
#include "ui/KeyboardState.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "core/util/TextConversion.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstring>

namespace
{
// ImGui window names are kept within this many bytes.
constexpr size_t kTitleLimit = 127;
// The search text and a new group's name hold at most 31 characters.
constexpr size_t kShortText = 32;

// The name of the node's type as the catalogue shows it.
std::string DisplayName(VNode& node)
{
    if (const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(node.TypeId())) return entry->Name;
    return node.GetTypeName();
}

// What the object shows when it is dragged; empty for an object that cannot be.
std::string DragLabel(VXObject* object)
{
    auto* item = dynamic_cast<VDragDropItem*>(object);
    return item ? item->GetDragLabel() : std::string();
}


// Edits a std::string through a fixed text field of kShortText bytes.
bool ShortTextField(const char* label, std::string& text, ImGuiInputTextFlags flags = 0)
{
    char buffer[kShortText] = {};
    std::strncpy(buffer, text.c_str(), sizeof(buffer) - 1);
    if (!ImGui::InputText(label, buffer, sizeof(buffer), flags)) return false;
    text = buffer;
    return true;
}

class GroupEdit
{
public:
    GroupEdit() : undo(GetUndoController())
    {
        own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction("");
    }
    ~GroupEdit()
    {
        if (own) undo->EndTransaction(true);
    }
    GroupEdit(const GroupEdit&) = delete;
    GroupEdit& operator=(const GroupEdit&) = delete;

private:
    UndoController* undo;
    bool own = false;
};
}  // namespace

// Whether every word occurs in the node's text: its type's display name, the type's search
// tags and the node's own name, in lower case. A match counts the node as a search hit.
bool MatchNodeSearchWords(VNode& node, const std::vector<std::string>& words)
{
    std::string text = DisplayName(node);
    if (const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(node.TypeId()); entry && !entry->Tags.empty())
        text += " " + entry->Tags;
    text += " " + node.Name.Value();
    if (CountMatchingWords(words, LowerCaseUtf8(text)) != words.size()) return false;
    ++node.searchMatch;
    return true;
}

std::string VLayerWindow::GetTitle()
{
    std::string visible;
    if (ownerLayer)
        visible = ownerLayerState ? ownerLayerState->LayerName() : std::string();
    else if (ownerStageObject)
        visible = DragLabel(ownerStageObject);
    else if (ownerContentPolygon)
        visible = "Area: " + DragLabel(ownerContentPolygon);
    else
        visible = "OutputArea";
    // A long name is shortened, never the id after "###": two windows whose long names are
    // equal must still be two ImGui windows.
    const std::string id = std::string("###") + uniqueId;
    return CutTextAtCharacter(visible, kTitleLimit - id.size()) + id;
}

void VLayerWindow::DrawSidePanel(unsigned int options)
{
    // The alternative panel of option 2 is empty in this window.
    if (options & 2) return;
    DrawNodeSearchList();
    CommitLeftNodeNotes();
    if (focusElement) focusElement->DrawProperties();
    DrawLocalVariablesPanel();
    if (ImGui::CollapsingHeader("Global variables", ImGuiTreeNodeFlags_DefaultOpen))
        if (const auto& draw = GetLayerWindowVariableHooks().drawGlobalVariables) draw(*this);
}

void VLayerWindow::DrawNodeSearchList()
{
    if (!ImGui::CollapsingHeader("Search")) return;
    char buffer[kShortText] = {};
    std::strncpy(buffer, searchText.c_str(), sizeof(buffer) - 1);
    if (SearchField("nodebrowser", buffer, sizeof(buffer), IconAtlasTexture, nullptr))
    {
        searchText = buffer;
        ApplyNodeSearch();
    }
    const ImVec2 size(-FLT_MIN, 8.0f * ImGui::GetTextLineHeightWithSpacing());
    if (!ImGui::BeginListBox("##nodesSearch", size)) return;
    for (VLayerNode* node : nodes)
    {
        if (node->searchMatch == 0) continue;
        ImGui::PushID(node);
        if (ImGui::Selectable(DisplayName(*node).c_str(), IsElementSelected(*node)))
        {
            if (!IsControlDown)
                for (VLayerNode* other : nodes)
                {
                    SetElementSelected(*other, false);
                    SetElementCarried(*other, false);
                }
            SetElementSelected(*node, true);
            focusElement = node;
        }
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) FrameNodes({node});
        ImGui::PopID();
    }
    ImGui::EndListBox();
}

void VLayerWindow::ApplyNodeSearch()
{
    if (searchText.empty())
    {
        for (VLayerNode* node : nodes) node->searchMatch = 1;
        return;
    }
    // The text is one word, spaces and all.
    const std::vector<std::string> words{LowerCaseUtf8(searchText)};
    for (VLayerNode* node : nodes)
    {
        node->searchMatch = 0;
        MatchNodeSearchWords(*node, words);
    }
}

void VLayerWindow::DrawLocalVariablesPanel()
{
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    if (ImGui::CollapsingHeader(ownerLayer ? "Layer variables" : "Local variables", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (hooks.drawVariableList) hooks.drawVariableList(this, false, false);
        if (ImGui::Button("Add group##local", ImVec2(-FLT_MIN, UiUnit())))
            ImGui::OpenPopup("local_variables_group_context_menu");
        if (ImGui::IsItemHovered()) DelayedTooltipById(nullptr, TooltipText_AddGroup);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
        if (ImGui::BeginPopup("local_variables_group_context_menu", ImGuiWindowFlags_NoMove))
        {
            ShortTextField("Name##localvariablegroupname", newGroupName, ImGuiInputTextFlags_AutoSelectAll);
            const bool enter = !ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(UiKey_Enter, false);
            if (ImGui::Button("Add", ImVec2(-FLT_MIN, UiUnit())) || enter)
            {
                {
                    GroupEdit edit;
                    if (hooks.createSubList) hooks.createSubList(*this, newGroupName, false);
                }
                newGroupName = "Custom";
                ImGui::CloseCurrentPopup();
            }
            if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::PopStyleVar();
        if (hooks.drawDmxSection) hooks.drawDmxSection(*this);
    }
    // Where the layer runs is chosen beside its program too, while the cluster is on.
    if (ownerLayerState) ownerLayerState->DrawRunOnChoice();
}
