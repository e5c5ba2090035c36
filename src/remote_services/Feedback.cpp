#include "remote_services/Feedback.h"

#include "core/util/Preferences.h"
#include "core/util/WebLinks.h"
#include "remote_services/WebServices.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <curl/curl.h>
#include <imgui.h>

#include <cfloat>
#include <cstring>

namespace
{
constexpr const char* kInvalidPopup = "Invalid e-mail address###feedback";

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A text field on a string of at most capacity - 1 bytes; true when the user changed it.
bool EditText(const char* label, std::string& text, std::size_t capacity, float width)
{
    std::string buffer(capacity, '\0');
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), capacity - 1));
    ImGui::SetNextItemWidth(width);
    if (!ImGui::InputText(label, buffer.data(), capacity)) return false;
    text.assign(buffer.c_str());
    return true;
}

void DimmedText(const char* text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void CloseFeedbackWindow()
{
    WindowRegistryEntry* entry = RegistryEntry(kSendFeedbackWindow);
    if (entry && entry->window) entry->window->open = false;
}
}

bool IsValidFeedbackAddress(const std::string& address)
{
    if (address.empty() || !IsLetter(address[0])) return false;
    const std::size_t at = address.rfind('@');
    const std::size_t dot = address.rfind('.');
    if (at == std::string::npos || dot == std::string::npos) return false;
    return dot > at && dot + 1 < address.size();
}

const char* FeedbackTypeValue(int type)
{
    switch (type)
    {
    case 1: return "Bug";
    case 2: return "FeatureRequest";
    default: return "Comment";
    }
}

bool WebServices::SendFeedback(const std::string& address, const std::string& message, int type, std::string& status)
{
    if (!IsValidFeedbackAddress(address))
    {
        status = "Invalid email address";
        return false;
    }
    if (message.empty())
    {
        status = "No message?";
        return false;
    }
    // The service reads a "%" as the word; every value is escaped besides.
    std::string text;
    for (char c : message)
        if (c == '%') text += "percent";
        else text += c;
    const std::string url = BuildWebLink("feedback") + "&email=" + EscapeQueryValue(address) + "&type=" +
                            FeedbackTypeValue(type) + "&msg=" + EscapeQueryValue(text);
    std::string answer;
    CURL* handle = curl_easy_init();
    const long code = Perform(handle, url, answer, true);
    if (handle) curl_easy_cleanup(handle);
    if (code >= 200 && code < 300)
    {
        status = answer;
        return true;
    }
    // An error page is no delivery: the message stays for another try.
    status = code == 0 ? answer : "Feedback not sent (HTTP " + std::to_string(code) + "): " + answer;
    return false;
}

void WebServices::CheckEmail(const ContactDetails& contact)
{
    const std::string url = BuildWebLink("emailcheck", "email=" + EscapeQueryValue(contact.email));
    std::string answer;
    CURL* handle = curl_easy_init();
    const long code = Perform(handle, url, answer, true);
    if (handle) curl_easy_cleanup(handle);
    EmailMatched = code == 200;
    // The state goes last: the main thread reads the result once it sees the job finished.
    EmailState = WebJob_Finished;
}

void WebServices::StoreConfirmedContact()
{
    // The preferences and the crash reporter belong to the main thread, which may use them in
    // any frame while the check runs: the worker only asks, and the contact is stored here,
    // as the job closes.
    if (!EmailMatched) return;
    SetPreferenceString("FirstName", mCheckedContact.firstName);
    SetPreferenceString("LastName", mCheckedContact.lastName);
    SetPreferenceString("UserEmail", mCheckedContact.email);
    if (auto& hook = GetWebServicesHooks().initCrashReporter) hook();
}

void DrawFeedbackWindowBody(WebServices& ws)
{
    const float fieldWidth = 200.0f * UiScale;
    DimmedText("Email:");
    bool edited = EditText("##email1", ws.UserName, WebServices::kUserNameLength, fieldWidth);
    ImGui::SameLine();
    ImGui::TextUnformatted("@");
    ImGui::SameLine();
    edited = EditText("##email2", ws.UserDomain, WebServices::kUserDomainLength, fieldWidth) || edited;
    if (edited) SetPreferenceString("UserEmail", ws.UserName + "@" + ws.UserDomain);

    ImGui::Separator();
    DimmedText("Type:");
    const char* types[] = {"Comment", "Bug", "Feature request"};
    ImGui::Combo("##type", &ws.FeedbackType, types, 3);

    ImGui::Separator();
    DimmedText("Message:");
    {
        std::string buffer(WebServices::kFeedbackLength, '\0');
        std::memcpy(buffer.data(), ws.FeedbackMessage.data(),
                    std::min(ws.FeedbackMessage.size(), WebServices::kFeedbackLength - 1));
        if (ImGui::InputTextMultiline("##message", buffer.data(), WebServices::kFeedbackLength,
                                      ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 8.0f)))
            ws.FeedbackMessage.assign(buffer.c_str());
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::Text("%d/%d", static_cast<int>(ws.FeedbackMessage.size()), static_cast<int>(WebServices::kFeedbackLength));
    if (!ws.FeedbackStatus.empty()) ImGui::TextUnformatted(ws.FeedbackStatus.c_str());
    ImGui::PopStyleColor();

    // The popup opens outside the table: the table's id scope would give it another id.
    bool invalidAddress = false;
    if (ImGui::BeginTable("feedbackTable", 2))
    {
        ImGui::TableSetupColumn("ok");
        ImGui::TableSetupColumn("cancel");
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (ImGui::Button("Send feedback", ImVec2(-FLT_MIN, 24.0f)))
        {
            ws.FeedbackStatus.clear();
            const std::string address = ws.UserName + "@" + ws.UserDomain;
            if (address == std::string(WebServices::kPlaceholderName) + "@" + WebServices::kPlaceholderDomain)
                invalidAddress = true;
            else if (ws.SendFeedback(address, ws.FeedbackMessage, ws.FeedbackType, ws.FeedbackStatus))
                ws.FeedbackMessage.clear();
        }
        ImGui::TableNextColumn();
        const bool escape = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsPopupOpen(kInvalidPopup) &&
                            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        if (ImGui::Button("Cancel", ImVec2(-FLT_MIN, 24.0f)) || escape)
        {
            ws.FeedbackStatus.clear();
            CloseFeedbackWindow();
        }
        ImGui::EndTable();
    }
    if (invalidAddress) ImGui::OpenPopup(kInvalidPopup);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(kInvalidPopup, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    {
        const int result = DialogButtons(Dialog_Ok, 256.0f * UiScale, "Please enter a valid e-mail address.");
        if (result == DialogResult_Ok || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void DrawFeedbackWindowBody()
{
    if (WebServices* ws = GetWebServices()) DrawFeedbackWindowBody(*ws);
}
