#include "texnodes/FileTextNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FileDialogService.h"
#include "core/util/TextConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"

#include <imgui.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace
{
// Closes a descriptor when it goes.
struct FileDescriptor
{
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

// The system reads a file name up to its first zero byte: a path text holding one would name
// the file before it, not the one the text asks for.
bool HoldsZeroByte(const std::filesystem::path& path)
{
    return path.native().find('\0') != std::string::npos;
}

bool IsRegular(int fd)
{
    struct stat info{};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}
}  // namespace

// ---- shared ------------------------------------------------------------------------------------

VFileTextNodeBase::VFileTextNodeBase(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VLayerNode(id, typeId, position), dialogRequester(std::make_shared<FileDialogRequester>())
{
    nodeFlags |= NodeFlag_PerformanceHeavy;
    // The dialog service holds the requester weakly: once the node is gone, so is its answer.
    dialogRequester->Connect([this](const FileDialogPaths& paths) { OnFileChosen(paths); });
}

void VFileTextNodeBase::DrawNodeUi()
{
    const bool connected = filePath && !filePath->connections.empty();
    ImGui::BeginDisabled(connected);
    // A refused request (another dialog is open) shows nothing.
    if (NodeButton("Browse##input.folder")) ShowFileDialogAsync(FileDialog_OpenFile, dialogRequester, {}, {});
    ImGui::EndDisabled();
}

void VFileTextNodeBase::OnFileChosen(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty() || !filePath) return;
    filePath->value.Set(PathToUtf8(paths.front()));
}

std::filesystem::path VFileTextNodeBase::FilePath() const
{
    return filePath ? Utf8ToPath(filePath->GetValue()) : std::filesystem::path();
}

void VFileTextNodeBase::ShowRefusal(const std::filesystem::path& path, const char* what)
{
    if (!(statusBits & NodeStatus_IncompatibleDataType)) SetStatusBits(NodeStatus_IncompatibleDataType);
    if (path == refusedPath) return;
    refusedPath = path;
    LogMessage("\"%s\" %s", PathToUtf8(path).c_str(), what);
}

void VFileTextNodeBase::ClearRefusal()
{
    refusedPath.clear();
    if (statusBits & NodeStatus_IncompatibleDataType) ClearStatusBits(NodeStatus_IncompatibleDataType);
}

// ---- Read from file ----------------------------------------------------------------------------

VXReadFromFileNode::VXReadFromFileNode(uint32_t id, const glm::vec2& position)
    : VFileTextNodeBase(id, kReadFromFileNodeType, position)
{
    filePath = static_cast<VStringInput*>(AddInput(PinDataType_String, "File path"));
    output = static_cast<VStringOutput*>(AddOutput(PinDataType_String, "Output"));
}

void VXReadFromFileNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!filePath || !output) return;
    const std::filesystem::path path = FilePath();
    // Every early stop keeps the text read before.
    if (path.empty())
    {
        ClearRefusal();
        return;
    }
    if (HoldsZeroByte(path))
    {
        ShowRefusal(path, "holds a zero byte and names no file: it is not read");
        return;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
    {
        ClearRefusal();
        return;
    }
    if (status.type() == std::filesystem::file_type::directory)
    {
        ClearRefusal();
        return;
    }
    if (status.type() != std::filesystem::file_type::regular)
    {
        ShowRefusal(path, "is not a regular file and is not read");
        return;
    }
    // Opened without waiting and checked again on the open file: a path swapped for a pipe in
    // between is refused as well.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info{};
    // One that cannot be opened has no status of its own; a refusal of another path goes.
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0)
    {
        ClearRefusal();
        return;
    }
    if (!S_ISREG(info.st_mode))
    {
        ShowRefusal(path, "is not a regular file and is not read");
        return;
    }
    if (static_cast<uintmax_t>(info.st_size) > kMaxReadFileBytes)
    {
        ShowRefusal(path, "is over 64 MiB and is not read");
        return;
    }
    std::string content;
    content.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(file.fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
        {
            ClearRefusal();
            return;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > kMaxReadFileBytes)
        {
            ShowRefusal(path, "is over 64 MiB and is not read");
            return;
        }
    }
    ClearRefusal();
    output->SetValue(content);
}

// ---- Write to file -----------------------------------------------------------------------------

VXWriteToFileNode::VXWriteToFileNode(uint32_t id, const glm::vec2& position)
    : VFileTextNodeBase(id, kWriteToFileNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    filePath = static_cast<VStringInput*>(AddInput(PinDataType_String, "File path"));
    text = static_cast<VStringInput*>(AddInput(PinDataType_String, "Input"));
    append = static_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, "Append"));
}

void VXWriteToFileNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!filePath || !text) return;
    const std::filesystem::path path = FilePath();
    if (path.empty()) return;
    if (HoldsZeroByte(path))
    {
        ShowRefusal(path, "holds a zero byte and names no file: it is not written");
        return;
    }
    const bool appending = append && append->GetValue();
    // Opening without waiting: a pipe nobody reads would otherwise hold the frame forever.
    // A path that cannot be opened (a missing folder, no access) is left without a message.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (appending ? O_APPEND : 0),
                               0666));
    if (file.fd < 0)
    {
        if (errno == ENXIO)
            ShowRefusal(path, "is a pipe nobody reads and is not written");
        else
            ClearRefusal();  // no status of its own; a refusal of another path goes with it
        return;
    }
    if (!IsRegular(file.fd))
    {
        ShowRefusal(path, "is not a regular file and is not written");
        return;
    }
    if (!appending && ::ftruncate(file.fd, 0) != 0) return;
    ClearRefusal();
    // The text exactly as it is: no separator, no line end.
    const std::string content = text->GetValue();
    size_t done = 0;
    while (done < content.size())
    {
        const ssize_t n = ::write(file.fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            LogMessage("Writing \"%s\" stopped after %zu of %zu bytes", PathToUtf8(path).c_str(), done, content.size());
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// ---- makers ------------------------------------------------------------------------------------

VLayerNode* MakeReadFromFileNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // its constructor always makes its pins
    return CreateObject<VXReadFromFileNode>(requestedId, position);
}

VLayerNode* MakeWriteToFileNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXWriteToFileNode>(requestedId, position);
}
