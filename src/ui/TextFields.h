// Composite text fields: a file path row, a search box, an e-mail address in two halves and
// the template name field that refuses characters a file name cannot hold.
#pragma once

#include <imgui.h>

#include <string>

enum FilePathFieldResult
{
    FilePath_None = 0,
    FilePath_Edited = 1,
    FilePath_Left = 2,
    FilePath_Browse = 3,
    FilePath_Explorer = 4,
};

// Drops \ / : * ? " < > | typed into a name.
int NameCharFilter(ImGuiInputTextCallbackData* data);

// ImGui's resize callback for a field over a std::string (the string is the callback's UserData):
// grows the string as the text does, so a field holds text of any length.
int StdStringResize(ImGuiInputTextCallbackData* data);
// Text fields editing a std::string of any length.
bool InputStdString(const char* label, std::string& text, ImGuiInputTextFlags flags = 0);
bool InputStdStringMultiline(const char* label, std::string& text, const ImVec2& size = ImVec2(0, 0),
                             ImGuiInputTextFlags flags = 0);

int FilePathField(const char* idLabel, std::string& path, ImGuiInputTextFlags flags = 0);
int FilePathFieldBuffer(const char* idLabel, char (&path)[520]);
bool SearchField(const char* label, char* buffer, size_t bufferSize, ImTextureID iconTexture, bool* focusRequest);
bool EmailField(std::string& address);
bool TemplateNameInput(char (&name)[32], bool showInvalid, bool* hasSelection);
bool InputTextWithSelectionFlag(const char* label, char (&buffer)[32], ImGuiInputTextFlags flags,
                                ImGuiInputTextCallback callback, bool* hasSelection);
