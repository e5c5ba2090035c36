#include "panels/QuickTips.h"

#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Paths.h"
#include "core/util/WebLinks.h"
#include "platform/OutsideJson.h"
#include "remote_services/WebServices.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <cctype>
#include <cstdio>

namespace
{
constexpr int kInfoIcon = 13;
constexpr int kLinkIcon = 67;

std::string MemberText(const rapidjson::Value& element, const char* name)
{
    if (!element.IsObject()) return {};
    const auto it = element.FindMember(name);
    if (it == element.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}
}  // namespace

QuickTipsState& GetQuickTipsState()
{
    static QuickTipsState state;
    return state;
}

std::string QuickTipsLinkKey(const char* topic)
{
    std::string key;
    for (const char* c = topic; c && *c && *c != ' '; ++c)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return key;
}

void OpenQuickTips(const void* /*caller*/, const char* topic)
{
    QuickTipsState& state = GetQuickTipsState();
    state.topic = topic ? topic : "";
    state.hasTopic = topic != nullptr;
    state.link = GetWebLink(QuickTipsLinkKey(topic));
    // Opened, un-collapsed and focused at the next main-window frame.
    ShowToolWindow(kQuickTipsWindow);
}

void DrawHelpWindowBody()
{
    const QuickTipsState& state = GetQuickTipsState();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushTextWrapPos(ImGui::GetWindowWidth() - 2.0f * style.WindowPadding.x);
    const float icon = 18.0f * UiScale;
    if (IconAtlasTexture)
    {
        ImVec2 uv0, uv1;
        IconUvPair(kInfoIcon, uv0, uv1);
        ImGui::Image(IconAtlasTexture, ImVec2(icon, icon), uv0, uv1);
    }
    else
        ImGui::Dummy(ImVec2(icon, icon));
    ImGui::SameLine();
    if (!state.hasTopic)
    {
        ImGui::TextUnformatted("Click on info icons to show quick tips.");
        ImGui::PopTextWrapPos();
        return;
    }
    ImGui::TextUnformatted(state.topic.c_str());
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 9.0f * UiScale);
    if (!state.link.empty())
    {
        char label[256];
        std::snprintf(label, sizeof label, "Using the %s", state.topic.c_str());
        if (IconTextButton(label, ImVec2(0.0f, ImGui::GetFrameHeight()), IconAtlasTexture, kLinkIcon))
            OpenUrlAsync(state.link);
    }
    else
        ImGui::NewLine();
    if (!state.topic.empty())
        for (const ShortcutTopic& topic : state.shortcutTopics)
        {
            if (topic.name != state.topic) continue;
            ImGui::PushID(&topic);
            if (ImGui::CollapsingHeader("Shortcuts", ImGuiTreeNodeFlags_DefaultOpen))
                for (const ShortcutGroup& group : topic.groups)
                {
                    SeparatorWithText("%s", group.name.c_str());
                    for (const ShortcutEntry& entry : group.entries)
                        ImGui::BulletText("%s - %s", entry.shortcut.c_str(), entry.desc.c_str());
                }
            ImGui::PopID();
        }
    ImGui::PopTextWrapPos();
}


bool LoadShortcutsList()
{
    const std::filesystem::path path = GetProgramDataPath() / "cache" / "shortcuts.data";
    // The file holds a web answer, and is read with an answer's bound.
    std::string text;
    if (!WebServices::ReadCachedAnswer(path, text)) return false;
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text, "Shortcuts", path.string()) || !doc.IsObject()) return false;
    std::vector<ShortcutTopic> topics;
    for (const auto& topicMember : doc.GetObject())
    {
        if (!topicMember.value.IsObject()) continue;
        ShortcutTopic topic;
        topic.name.assign(topicMember.name.GetString(), topicMember.name.GetStringLength());
        for (const auto& groupMember : topicMember.value.GetObject())
        {
            ShortcutGroup group;
            group.name.assign(groupMember.name.GetString(), groupMember.name.GetStringLength());
            if (groupMember.value.IsArray())
                for (const auto& element : groupMember.value.GetArray())
                {
                    ShortcutEntry entry{MemberText(element, "shortcut"), MemberText(element, "desc")};
                    if (!entry.shortcut.empty() && !entry.desc.empty()) group.entries.push_back(std::move(entry));
                }
            topic.groups.push_back(std::move(group));
        }
        topics.push_back(std::move(topic));
    }
    // A list downloaded again replaces the one read before rather than doubling every topic.
    GetQuickTipsState().shortcutTopics = std::move(topics);
    return true;
}
