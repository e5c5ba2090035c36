#include "platform/EdidWriter.h"

#include "platform/DisplayEdid.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vxplatform
{
namespace
{
// The placeholder a machine writes for an EDID that another machine exported.
constexpr const char* kForeignEdidText = "THIS EDID IS OWNED BY ANOTHER MACHINE";
// A ".txt" EDID is a few blocks of hexadecimal text.
constexpr std::uintmax_t kMaxEdidTextBytes = 256 * 1024;
constexpr std::uintmax_t kMaxRunFileBytes = 256 * 1024;

struct Command
{
    int card = -1, display = -1;
    std::string action;  // "export", "load" or "unload"
    std::filesystem::path file;
};

bool ReadInt(std::istringstream& in, const char* flag, int& out)
{
    std::string word;
    if (!(in >> word) || word != flag) return false;
    if (!(in >> word) || word.empty() || word.size() > 6) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    out = std::stoi(word);
    return true;
}

bool ParseCommand(const std::string& line, Command& out)
{
    std::istringstream in(line);
    if (!ReadInt(in, "-gpu", out.card) || !ReadInt(in, "-disp", out.display)) return false;
    std::string action;
    if (!(in >> action)) return false;
    if (action == "-unload")
    {
        std::string rest;
        if (in >> rest) return false;
        out.action = "unload";
        return true;
    }
    if (action != "-export" && action != "-load") return false;
    out.action = action.substr(1);
    // The path is the rest of the line after one blank; it may hold blanks of its own.
    std::string path;
    std::getline(in, path);
    if (path.size() < 2 || path[0] != ' ') return false;
    out.file = path.substr(1);
    return true;
}

bool ReadWhole(const std::filesystem::path& path, std::uintmax_t limit, std::string& out)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Temp file beside the target, then a rename: an old file survives a failed write.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::path temp = path;
    temp += ".writing";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.flush();
        if (!out)
        {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

// A kernel attribute takes one write of the whole value.
bool WriteAttribute(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& file)
{
    return file.lexically_normal().parent_path() == a.lexically_normal();
}

// The kernel's EDID override of a connector: dri/<card number>/<connector>/edid_override.
std::filesystem::path OverrideFile(const EdidWriterFolders& folders, const DrmConnector& c)
{
    const std::string number = c.card.substr(4);
    const std::string connector = c.name.substr(c.card.size() + 1);
    return folders.debug / "dri" / number / connector / "edid_override";
}

EdidCommandResult Refused(const std::string& text) { return EdidCommandResult{false, text}; }

EdidCommandResult CarryOut(const Command& command, const std::vector<std::vector<DrmConnector>>& cards,
                           const std::filesystem::path& folder, const EdidWriterFolders& folders)
{
    if (command.card < 0 || static_cast<size_t>(command.card) >= cards.size() || command.display < 0 ||
        static_cast<size_t>(command.display) >= cards[static_cast<size_t>(command.card)].size())
        return Refused("No display " + std::to_string(command.display) + " on card " + std::to_string(command.card));
    const DrmConnector& c = cards[static_cast<size_t>(command.card)][static_cast<size_t>(command.display)];
    if (command.action != "unload" && !SameFolder(folder, command.file))
        return Refused("\"" + command.file.string() + "\" is not a file of the EDIDs folder");

    if (command.action == "export")
    {
        if (c.edid.empty()) return Refused(c.name + " reports no valid EDID: nothing exported");
        if (!WriteAtomically(command.file, EdidHexText(c.edid)))
            return Refused("Cannot write \"" + command.file.string() + "\"");
        return EdidCommandResult{true, "Exported the EDID of " + c.name + " to \"" + command.file.string() + "\""};
    }

    std::string bytes = "reset";
    if (command.action == "load")
    {
        std::string text;
        if (!ReadWhole(command.file, kMaxEdidTextBytes, text))
            return Refused("Cannot read \"" + command.file.string() + "\"");
        if (text == kForeignEdidText)
            return Refused("\"" + command.file.string() + "\" stands for an EDID that another machine holds");
        std::vector<uint8_t> edid;
        const EdidInfo info = ReadEdidHexText(text, edid) ? ReadEdid(edid) : EdidInfo{};
        if (info.check != Edid_Valid)
            return Refused("\"" + command.file.string() + "\" holds no valid EDID (" +
                           std::string(EdidCheckText(info.check)) + ")");
        bytes.assign(edid.begin(), edid.end());
    }
    const std::filesystem::path override = OverrideFile(folders, c);
    if (!WriteAttribute(override, bytes))
        return Refused("This machine takes no EDID for " + c.name + ": the kernel's override \"" + override.string() +
                       "\" is missing or not writable (it needs debugfs mounted and root)");
    // The connector is probed again, so the display's new EDID reaches the desktop.
    WriteAttribute(folders.drm / c.name / "status", "detect");
    if (command.action == "load")
        return EdidCommandResult{true, "Loaded \"" + command.file.string() + "\" onto " + c.name};
    return EdidCommandResult{true, "Unloaded the EDID of " + c.name};
}
}  // namespace

std::string EdidHexText(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        if (i % 16 == 15 || i + 1 == bytes.size()) text += '\n';
    }
    return text;
}

bool ReadEdidHexText(const std::string& text, std::vector<uint8_t>& bytes)
{
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || value(c) < 0 || value(text[i + 1]) < 0) return false;
        out.push_back(static_cast<uint8_t>(value(c) * 16 + value(text[i + 1])));
        i += 2;
    }
    if (out.empty()) return false;
    bytes = std::move(out);
    return true;
}

std::vector<EdidCommandResult> CarryOutEdidRunFile(const std::filesystem::path& runFile, const EdidWriterFolders& folders)
{
    std::vector<EdidCommandResult> results;
    std::string text;
    if (!ReadWhole(runFile, kMaxRunFileBytes, text))
    {
        results.push_back(Refused("Cannot read the EDID run file \"" + runFile.string() + "\""));
        return results;
    }
    const auto cards = DrmCardsInOrder(folders.drm);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        Command command;
        if (!ParseCommand(line, command))
        {
            results.push_back(Refused("Not an EDID command: \"" + line.substr(0, 120) + "\""));
            continue;
        }
        results.push_back(CarryOut(command, cards, runFile.parent_path(), folders));
    }
    return results;
}
}  // namespace vxplatform
