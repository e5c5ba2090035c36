#include "platform/DisplayEdid.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vxplatform
{
namespace
{
constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kMaxEdidFile = 32 * 1024;

bool ReadSmallFile(const std::filesystem::path& path, std::vector<uint8_t>& out)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.clear();
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    {
        out.insert(out.end(), buffer, buffer + in.gcount());
        if (out.size() > kMaxEdidFile) return false;
    }
    return true;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r' || text.back() == '\0'))
        text.pop_back();
    return text;
}
}  // namespace

const char* EdidCheckText(EdidCheck check)
{
    switch (check)
    {
    case Edid_Valid: return "valid";
    case Edid_TooShort: return "shorter than one block";
    case Edid_BadHeader: return "bad header";
    case Edid_BadChecksum: return "bad checksum";
    case Edid_BadLength: return "length does not match the extension count";
    }
    return "unknown";
}

EdidInfo ReadEdid(const std::vector<uint8_t>& bytes)
{
    EdidInfo info;
    if (bytes.size() < kEdidBlockSize) return info;
    if (!std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin()))
    {
        info.check = Edid_BadHeader;
        return info;
    }
    info.extensionCount = bytes[126];
    if (bytes.size() != kEdidBlockSize * (1 + static_cast<size_t>(info.extensionCount)))
    {
        info.check = Edid_BadLength;
        return info;
    }
    for (size_t block = 0; block < bytes.size(); block += kEdidBlockSize)
    {
        unsigned sum = 0;
        for (size_t i = 0; i < kEdidBlockSize; ++i) sum += bytes[block + i];
        if (sum % 256 != 0)
        {
            info.check = Edid_BadChecksum;
            return info;
        }
    }
    const unsigned id = (static_cast<unsigned>(bytes[8]) << 8) | bytes[9];
    for (int shift : {10, 5, 0})
    {
        const unsigned letter = (id >> shift) & 0x1F;
        info.manufacturer += letter >= 1 && letter <= 26 ? static_cast<char>('A' + letter - 1) : '?';
    }
    info.productCode = static_cast<uint16_t>(bytes[10] | (bytes[11] << 8));
    info.serial = static_cast<uint32_t>(bytes[12]) | (static_cast<uint32_t>(bytes[13]) << 8) |
                  (static_cast<uint32_t>(bytes[14]) << 16) | (static_cast<uint32_t>(bytes[15]) << 24);
    // Four 18-byte descriptors from byte 54; a display descriptor starts with 00 00 00 tag.
    for (size_t d = 54; d + 18 <= 126; d += 18)
        if (bytes[d] == 0 && bytes[d + 1] == 0 && bytes[d + 2] == 0 && bytes[d + 3] == 0xFC)
        {
            std::string name;
            for (size_t i = d + 5; i < d + 18 && bytes[i] != 0x0A; ++i)
                name += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
            info.displayName = Trimmed(name);
            break;
        }
    info.check = Edid_Valid;
    return info;
}

std::vector<DrmConnector> ListDrmConnectors(const std::filesystem::path& drmFolder)
{
    std::vector<DrmConnector> connectors;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(drmFolder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::filesystem::path folder = it->path();
        const std::string name = folder.filename().string();
        const size_t dash = name.find('-');
        if (name.rfind("card", 0) != 0 || dash == std::string::npos) continue;
        std::vector<uint8_t> status;
        if (!ReadSmallFile(folder / "status", status)) continue;
        DrmConnector c;
        c.name = name;
        c.card = name.substr(0, dash);
        c.connected = Trimmed(std::string(status.begin(), status.end())) == "connected";
        std::vector<uint8_t> edid;
        if (ReadSmallFile(folder / "edid", edid))
        {
            c.info = ReadEdid(edid);
            if (c.info.check == Edid_Valid) c.edid = std::move(edid);
        }
        std::vector<uint8_t> modes;
        if (ReadSmallFile(folder / "modes", modes))
        {
            std::string line;
            for (size_t i = 0; i <= modes.size(); ++i)
            {
                if (i < modes.size() && modes[i] != '\n')
                {
                    line += static_cast<char>(modes[i]);
                    continue;
                }
                int w = 0, h = 0;
                char tail = 0;
                // "1920x1080", or "1920x1080i" for an interlaced mode.
                if (std::sscanf(line.c_str(), "%dx%d%c", &w, &h, &tail) >= 2 && w > 0 && h > 0) c.modes.emplace_back(w, h);
                line.clear();
            }
        }
        connectors.push_back(std::move(c));
    }
    std::sort(connectors.begin(), connectors.end(), [](const DrmConnector& a, const DrmConnector& b) { return a.name < b.name; });
    return connectors;
}
std::vector<std::vector<DrmConnector>> DrmCardsInOrder(const std::filesystem::path& drmFolder)
{
    std::map<std::string, std::vector<DrmConnector>> byCard;
    for (DrmConnector& c : ListDrmConnectors(drmFolder)) byCard[c.card].push_back(std::move(c));
    std::vector<std::vector<DrmConnector>> cards;
    for (auto& [name, connectors] : byCard) cards.push_back(std::move(connectors));
    return cards;
}
}  // namespace vxplatform
