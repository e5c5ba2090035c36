// "Read from file" and "Write to file": move text between the node program and files. Reading
// takes only regular files (a pipe or device path would hold up the frame or never end);
// writing opens without waiting and writes only into regular files. Both pick their file with a
// "Browse" button whose answer reaches the node only while it still exists.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <filesystem>
#include <memory>
#include <string>

class FileDialogRequester;
class VBooleanInput;
class VStringInput;
class VStringOutput;

inline constexpr int kReadFromFileNodeType = 185;
inline constexpr int kWriteToFileNodeType = 186;
// The most a Read from file node takes into its output; a larger file is refused with a log line.
inline constexpr uintmax_t kMaxReadFileBytes = 64ull << 20;

// What both nodes share: the "File path" input, the Browse button and its dialog answer.
class VFileTextNodeBase : public VLayerNode
{
public:
    VFileTextNodeBase(uint32_t id, int32_t typeId, const glm::vec2& position);

    void DrawNodeUi() override;
    // The first chosen path becomes the own value of "File path", as an edit; none changes nothing.
    void OnFileChosen(const std::vector<std::filesystem::path>& paths);
    // The path text (the wire's, else the own) as a file-system path.
    std::filesystem::path FilePath() const;

    VStringInput* filePath = nullptr;
    std::shared_ptr<FileDialogRequester> dialogRequester;

protected:
    // Shows or clears the node's refusal of a path that is no regular file, with a log line
    // once per refused path.
    void ShowRefusal(const std::filesystem::path& path, const char* what);
    void ClearRefusal();

    std::filesystem::path refusedPath;
};

class VXReadFromFileNode : public VFileTextNodeBase
{
public:
    VXReadFromFileNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

    VStringOutput* output = nullptr;
};

class VXWriteToFileNode : public VFileTextNodeBase
{
public:
    VXWriteToFileNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

    VStringInput* text = nullptr;
    VBooleanInput* append = nullptr;
};

VLayerNode* MakeReadFromFileNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeWriteToFileNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
