// Nodes that open a project file or save the project under another name when their lifeline
// fires. Each acts at most once a second, and only while its path check (also once a second)
// finds nothing wrong: an existing entry that is no ".vx" file (open), or a path without the
// ".vx" extension (save), raises the "Incompatible data type" warning and blocks the node.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline constexpr int32_t kSaveProjectNodeType = 159;
inline constexpr int32_t kOpenProjectNodeType = 160;

class FileDialogRequester;
class VStringInput;

class VProjectFileNode : public VLayerNode
{
public:
    VProjectFileNode(uint32_t id, int32_t typeId, const glm::vec2& position);
    ~VProjectFileNode() override;

    void RefreshStatus() override;
    // "Browse", the call rate, and "Show in Explorer" while nothing is wrong.
    void DrawSettings() override;
    // The first chosen path becomes "File path" (undoable): one without an extension gets
    // ".vx", a folder gets "Project.vx".
    void OnProjectFileChosen(const std::vector<std::filesystem::path>& paths);

    // The "File path" input's text (its wire's, else its own).
    std::string FilePath() const;

    VStringInput* filePath = nullptr;
    int64_t callMarkNs = 0;    // last action (or construction)
    int64_t statusMarkNs = 0;  // last path check (or construction)
    std::shared_ptr<FileDialogRequester> dialogRequester;

protected:
    // Whether the path raises the warning; the two nodes check differently.
    virtual bool PathIsUnfit(const std::filesystem::path& path) const = 0;
    bool CallRateAllows() const;
    // Logs once per path that the node was asked to act on a path it refused.
    void NoteRefusedPath(const std::string& path, const char* why);
    // True (with the status bit and one log line) when the path may not be used now.
    bool RefuseUnfitPath(const std::string& path, const char* why);

private:
    std::string mLastRefusedPath;
};

// Hands an existing ".vx" file to the project manager, which opens it on its next frame.
class VOpenProjectNode : public VProjectFileNode
{
public:
    VOpenProjectNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

protected:
    bool PathIsUnfit(const std::filesystem::path& path) const override;
};

// Saves the project to "File path" through the normal save; the project keeps its own path.
class VSaveProjectNode : public VProjectFileNode
{
public:
    VSaveProjectNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

protected:
    bool PathIsUnfit(const std::filesystem::path& path) const override;
};

// Whether a path names an existing file system entry; one whose status cannot be read counts
// as missing.
bool ProjectPathExists(const std::filesystem::path& path);

VLayerNode* MakeSaveProjectNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeOpenProjectNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
