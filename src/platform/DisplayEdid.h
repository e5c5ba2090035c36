// The EDID blocks of the displays attached to the machine's graphics cards, as the kernel's DRM
// layer lists them: one folder per connector under /sys/class/drm ("card0-HDMI-A-1", ...), each
// with a "status" text ("connected" ...) and the raw "edid" bytes the display reported.
//
// The reader checks what it is given: a blob whose header, checksums or extension count do
// not hold counts as no EDID at all, so a half-read or corrupted blob never reaches a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vxplatform
{
constexpr size_t kEdidBlockSize = 128;

enum EdidCheck
{
    Edid_Valid = 0,
    Edid_TooShort,      // fewer than 128 bytes
    Edid_BadHeader,     // not 00 FF FF FF FF FF FF 00
    Edid_BadChecksum,   // a block whose bytes do not sum to 0 modulo 256
    Edid_BadLength,     // not exactly (1 + extension count) blocks
};

struct EdidInfo
{
    EdidCheck check = Edid_TooShort;
    // Three letters of the maker's PNP id ("DEL", ...), the product code and the serial.
    std::string manufacturer;
    uint16_t productCode = 0;
    uint32_t serial = 0;
    int extensionCount = 0;
    // The display name descriptor (0xFC) of the base block, trimmed; empty without one.
    std::string displayName;
};

// Checks and decodes a blob; never reads past its end.
EdidInfo ReadEdid(const std::vector<uint8_t>& bytes);
const char* EdidCheckText(EdidCheck check);

struct DrmConnector
{
    std::string name;       // the connector folder's name, "card0-HDMI-A-1"
    std::string card;       // "card0"
    bool connected = false;
    std::vector<uint8_t> edid;  // empty when unreadable or not valid
    EdidInfo info;
    // The picture sizes the display offers ("modes": one "1920x1080" a line), first the
    // preferred one; empty while nothing is attached.
    std::vector<std::pair<int, int>> modes;
};

// The connectors of every card under a DRM folder (the real /sys/class/drm, or a test's
// folder shaped like it), sorted by name. Folders without a "status" file are not
// connectors; an "edid" larger than 32 KiB is not read.
std::vector<DrmConnector> ListDrmConnectors(const std::filesystem::path& drmFolder = "/sys/class/drm");
// The same connectors grouped by card: card g is the g-th card in name order, display d the
// d-th connector of that card in name order. EDID work names displays by these two numbers.
std::vector<std::vector<DrmConnector>> DrmCardsInOrder(const std::filesystem::path& drmFolder = "/sys/class/drm");
}  // namespace vxplatform
