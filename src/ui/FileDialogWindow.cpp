#include "ui/FileDialogWindow.h"

#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// One popup id whatever the title, so that the window keeps its place and state.
constexpr const char* kPopupId = "###VorexaFileDialog";

const char* Title(int kind)
{
    switch (kind)
    {
    case FileDialog_OpenFile: return "Open file";
    case FileDialog_SaveFile: return "Save file";
    case FileDialog_ChooseFolder: return "Choose folder";
    case FileDialog_OpenFiles: return "Open files";
    default: return "File";
    }
}

bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    if (tail.size() > text.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool IsFolder(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// Where a dialog without a usable start path opens: where the last one ended, else the home
// folder, else the working folder.
fs::path DefaultFolder(const fs::path& last)
{
    if (IsFolder(last)) return last;
    if (const char* home = std::getenv("HOME"); home && IsFolder(home)) return home;
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    return ec ? fs::path("/") : here;
}

std::string FilterText(const std::vector<std::string>& filters)
{
    if (filters.empty()) return "All files";
    std::string text;
    for (const std::string& f : filters) text += (text.empty() ? "*." : " *.") + f;
    return text;
}
}  // namespace

bool FileDialogWindow::EntryRow(int index, const std::string& name, bool selected)
{
    // A name is shown as it is: as a widget label, "##" in a file name would hide the rest of
    // it and "###" would give two files one identity. The row is known by its place.
    ImGui::PushID(index);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(kEntryRowId, selected, ImGuiSelectableFlags_AllowDoubleClick);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), name.c_str(),
                                        name.c_str() + name.size());
    ImGui::PopID();
    return clicked;
}

bool PassesFileFilters(const std::string& name, const std::vector<std::string>& filters)
{
    if (filters.empty()) return true;
    for (const std::string& f : filters)
        if (!f.empty() && name.size() > f.size() + 1 && EndsWithNoCase(name, "." + f)) return true;
    return false;
}

fs::path SaveDialogTarget(const fs::path& folder, const std::string& name, const std::vector<std::string>& filters)
{
    if (name.empty()) return {};
    fs::path target = folder / Utf8ToPath(name);
    const std::string file = PathToUtf8(target.filename());
    if (file.empty()) return {};
    // A name typed without the expected extension gets it, as a system save dialog does: the
    // callers name what they write after the chosen file ("show" and "show.vx" save alike,
    // but "show.v2" would otherwise lose its ".v2").
    if (!filters.empty() && !filters.front().empty() && !PassesFileFilters(file, filters))
        target += "." + filters.front();
    return target;
}

FileDialogWindow& GetFileDialogWindow()
{
    static FileDialogWindow window;
    return window;
}

void FileDialogWindow::Start(const InAppFileDialogService::Request& request)
{
    mSerial = request.serial;
    mKind = request.kind;
    mFilters = request.filters;
    mAllFiles = false;
    mName[0] = 0;
    mFocusName = mKind == FileDialog_SaveFile;
    mReplace.clear();
    fs::path folder;
    std::string startFile;
    if (IsFolder(request.start))
        folder = request.start;
    else if (!request.start.empty() && IsFolder(request.start.parent_path()))
    {
        folder = request.start.parent_path();
        startFile = PathToUtf8(request.start.filename());
    }
    else
        folder = DefaultFolder(mLastFolder);
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    Enter(ec ? folder : absolute.lexically_normal());
    if (startFile.empty()) return;
    // A start file is the proposed name of a save, the selected file of an open.
    if (mKind == FileDialog_SaveFile)
        CopyTextToBuffer(mName, sizeof mName, startFile);
    else if (auto it = std::find(mFiles.begin(), mFiles.end(), startFile); it != mFiles.end())
        mSelected[static_cast<size_t>(it - mFiles.begin())] = true;
}

void FileDialogWindow::Enter(const fs::path& folder)
{
    mFolder = folder;
    // "/a/b/" and "/a/b" are one folder; the parent of the first would be the folder itself.
    if (mFolder.has_relative_path() && !mFolder.has_filename()) mFolder = mFolder.parent_path();
    mFolders.clear();
    mFiles.clear();
    mReadError.clear();
    std::error_code ec;
    fs::directory_iterator it(mFolder, fs::directory_options::skip_permission_denied, ec);
    if (ec) mReadError = "This folder cannot be read: " + ec.message();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        const std::string name = PathToUtf8(it->path().filename());
        if (name.empty() || name[0] == '.') continue;  // hidden entries, as desktop dialogs do
        std::error_code kindError;
        if (it->is_directory(kindError))
            mFolders.push_back(name);
        else if (mKind != FileDialog_ChooseFolder && (mAllFiles || PassesFileFilters(name, mFilters)))
            mFiles.push_back(name);
    }
    std::sort(mFolders.begin(), mFolders.end());
    std::sort(mFiles.begin(), mFiles.end());
    mSelected.assign(mFiles.size(), false);
}

void FileDialogWindow::SelectFile(size_t index, bool toggle)
{
    if (toggle && mKind == FileDialog_OpenFiles)
    {
        mSelected[index] = !mSelected[index];
        return;
    }
    mSelected.assign(mFiles.size(), false);
    mSelected[index] = true;
    if (mKind == FileDialog_SaveFile) CopyTextToBuffer(mName, sizeof mName, mFiles[index]);
}

FileDialogPaths FileDialogWindow::Chosen() const
{
    FileDialogPaths paths;
    switch (mKind)
    {
    case FileDialog_SaveFile:
        if (fs::path target = SaveDialogTarget(mFolder, mName, mFilters); !target.empty()) paths.push_back(target);
        break;
    case FileDialog_ChooseFolder:
        paths.push_back(mFolder);
        break;
    default:
        for (size_t i = 0; i < mFiles.size(); ++i)
            if (mSelected[i]) paths.push_back(mFolder / Utf8ToPath(mFiles[i]));
        if (mKind == FileDialog_OpenFile && paths.size() > 1) paths.resize(1);
        break;
    }
    return paths;
}

void FileDialogWindow::DrawFolderList()
{
    // A double-click enters a folder; the listing changes after the loop.
    fs::path enter;
    if (mFolder.has_relative_path())
        if (ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0))
            enter = mFolder.parent_path();
    for (size_t i = 0; i < mFolders.size(); ++i)
    {
        const std::string& name = mFolders[i];
        if (EntryRow(static_cast<int>(i), name + "/", false) && ImGui::IsMouseDoubleClicked(0))
            enter = mFolder / Utf8ToPath(name);
    }
    if (!enter.empty()) Enter(enter);
}

bool FileDialogWindow::DrawFileList()
{
    if (mKind == FileDialog_ChooseFolder)
    {
        ImGui::TextDisabled("Choose the folder shown above.");
        return false;
    }
    bool chosen = false;
    for (size_t i = 0; i < mFiles.size(); ++i)
    {
        if (!EntryRow(static_cast<int>(i), mFiles[i], mSelected[i])) continue;
        const bool twice = ImGui::IsMouseDoubleClicked(0);
        SelectFile(i, !twice && ImGui::GetIO().KeyCtrl);
        chosen |= twice;
    }
    if (mFiles.empty()) ImGui::TextDisabled("No %s here.", mFilters.empty() ? "files" : "matching files");
    return chosen;
}

int FileDialogWindow::DrawBody()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string folderText = PathToUtf8(mFolder);
    ImGui::TextUnformatted(folderText.c_str());
    if (!mReadError.empty()) ImGui::TextDisabled("%s", mReadError.c_str());

    // The lists take the height left above the filter line, the name row and the buttons.
    float below = UiMetrics[6] + style.ItemSpacing.y * 2.0f;
    if (mKind != FileDialog_ChooseFolder) below += ImGui::GetFrameHeightWithSpacing();
    if (mKind == FileDialog_SaveFile) below += ImGui::GetFrameHeightWithSpacing();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float listH = std::max(ImGui::GetFrameHeightWithSpacing() * 4.0f, avail.y - below);
    const float foldersW = std::max(160.0f, avail.x * 0.35f);

    if (ImGui::BeginChild("folders", ImVec2(foldersW, listH), true)) DrawFolderList();
    ImGui::EndChild();
    ImGui::SameLine();
    bool chosen = false;
    if (ImGui::BeginChild("files", ImVec2(0.0f, listH), true)) chosen = DrawFileList();
    ImGui::EndChild();
    if (mKind != FileDialog_ChooseFolder)
    {
        // As a desktop dialog's "*" filter: a file the filters do not name can still be
        // picked (the Unreal editor of a Linux install has no ".exe").
        if (!mFilters.empty())
        {
            if (ImGui::Checkbox("All files", &mAllFiles)) Enter(mFolder);
            ImGui::SameLine();
        }
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s%s", mAllFiles ? "All files" : FilterText(mFilters).c_str(),
                            mKind == FileDialog_OpenFiles ? "; Ctrl+click selects several" : "");
    }

    if (mKind == FileDialog_SaveFile)
    {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Name");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        if (mFocusName)
        {
            ImGui::SetKeyboardFocusHere();
            mFocusName = false;
        }
        // Enter ends the edit, and the button row below takes it as OK.
        ImGui::InputText("##name", mName, sizeof(mName));
    }

    switch (DialogButtons(Dialog_OkCancel, ImGui::GetContentRegionAvail().x, "%s", ""))
    {
    case DialogResult_Ok: return 1;
    case DialogResult_Cancel: return -1;
    default: return chosen ? 1 : 0;
    }
}

int FileDialogWindow::DrawReplaceQuestion()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    const std::string message =
        "\"" + PathToUtf8(mReplace.filename()) + "\" already exists.\nDo you want to replace it?";
    return YesNoDialog(kReplacePopupId, message.c_str(), Dialog_YesNo, 256.0f * UiScale,
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings);
}

void FileDialogWindow::Draw(InAppFileDialogService& service)
{
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse;
    InAppFileDialogService::Request request = service.Pending();
    // The request just answered waits until its worker wakes.
    if (request.serial == mAnswered) request = InAppFileDialogService::Request{};
    if (request.serial == 0)
    {
        // Cancelled meanwhile: nothing is left to answer.
        const std::string shown = std::string(Title(mKind)) + kPopupId;
        if (mSerial != 0 && ImGui::IsPopupOpen(shown.c_str()) && ImGui::BeginPopupModal(shown.c_str(), nullptr, kFlags))
        {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        mSerial = 0;
        return;
    }
    if (request.serial != mSerial) Start(request);
    const std::string title = std::string(Title(mKind)) + kPopupId;
    if (!ImGui::IsPopupOpen(title.c_str()))
    {
        // A menu or another dialog keeps the screen until it closes; the request waits.
        if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
        ImGui::OpenPopup(title.c_str());
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(760.0f, viewport->Size.x - 40.0f), std::min(500.0f, viewport->Size.y - 40.0f)),
                             ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr, kFlags)) return;
    int result = DrawBody();
    // While the replace question is up, the dialog's own buttons and keys wait for it (its
    // Escape is the question's No, not the dialog's Cancel).
    if (!mReplace.empty()) result = 0;
    // A save's typed name that names a folder opens it, as a desktop save dialog does: handed
    // back, the caller would write over a folder, or (its extension added) beside it.
    if (result > 0 && mKind == FileDialog_SaveFile && mName[0] != 0)
        if (const fs::path typed = mFolder / Utf8ToPath(mName); IsFolder(typed))
        {
            std::error_code ec;
            const fs::path absolute = fs::absolute(typed, ec);
            Enter((ec ? typed : absolute).lexically_normal());
            mName[0] = 0;
            mFocusName = true;
            result = 0;
        }
    FileDialogPaths answer;
    if (result > 0) answer = Chosen();
    // Every caller writes over the path a save hands back, so a file that exists is only
    // handed back once the user has said to replace it, as a desktop save dialog asks.
    std::error_code ec;
    if (mKind == FileDialog_SaveFile && answer.size() == 1 && fs::exists(answer[0], ec))
    {
        mReplace = answer[0];
        answer.clear();
        ImGui::OpenPopup(kReplacePopupId);
    }
    // A question closed some other way counts as No, so that the dialog never stays stuck.
    if (!mReplace.empty() && !ImGui::IsPopupOpen(kReplacePopupId)) mReplace.clear();
    if (!mReplace.empty())
    {
        const int replace = DrawReplaceQuestion();
        if (replace == DialogResult_Yes) answer.push_back(mReplace);
        if (replace != DialogResult_None) mReplace.clear();
    }
    // OK with nothing chosen yet (no file selected, no name typed) keeps the dialog open.
    if (result < 0 || !answer.empty())
    {
        mLastFolder = mFolder;
        mAnswered = mSerial;
        service.Answer(mSerial, std::move(answer));
        mSerial = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
