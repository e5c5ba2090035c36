#include "pjlink/PJLinkProtocol.h"

#include <openssl/evp.h>

#include <array>

namespace
{
// Ids 0..31: the texts that do not depend on the class.
constexpr std::array<const char*, 32> kFixedTexts = {
    "%1POWR 1\r", "%1POWR 0\r", "%1AVMT 11\r", "%1AVMT 10\r", "%1AVMT 21\r", "%1AVMT 20\r", "%1AVMT 31\r",
    "%1AVMT 30\r", "%2SVOL 1\r", "%2SVOL 0\r", "%2MVOL 1\r", "%2MVOL 0\r",  "%2FREZ 1\r",  "%2FREZ 0\r",
    "%1POWR ?\r", "%1AVMT ?\r", "%1ERST ?\r", "%1LAMP ?\r", "%1NAME ?\r", "%1INF1 ?\r", "%1INF2 ?\r",
    "%1INFO ?\r", "%1CLSS ?\r", "%2SNUM ?\r", "%2SVER ?\r", "%2INNM ?\r", "%2IRES ?\r", "%2RRES ?\r",
    "%2FILT ?\r", "%2RLMP ?\r", "%2RFIL ?\r", "%2FREZ ?\r",
};
}  // namespace

std::string BuildPJLinkCommand(int32_t id, int32_t classNumber, std::string_view inputCode)
{
    if (id < 0) return {};
    if (id < static_cast<int32_t>(kFixedTexts.size())) return kFixedTexts[static_cast<std::size_t>(id)];
    // The input commands carry the class in their head; PJLink has "%1INPT" and "%2INPT" only,
    // and a projector whose class is not known (0, from a project entry without one) or not
    // one of these would get a command no projector understands.
    if (!PJLinkClassHasInputCommands(classNumber)) return {};
    if (id == 32 || id == 33) return "%" + std::to_string(classNumber) + (id == 32 ? "INPT ?\r" : "INST ?\r");
    return "%" + std::to_string(classNumber) + "INPT " + std::string(inputCode) + "\r";
}

std::optional<PJLinkLine> SplitPJLinkLine(std::string_view line, char separator)
{
    std::size_t split = line.find(separator);
    if (split == std::string_view::npos) split = line.find(' ');
    if (split == std::string_view::npos) return std::nullopt;
    const std::size_t cr = line.find('\r');
    if (cr == std::string_view::npos) return std::nullopt;
    const std::string_view head = line.substr(0, split);
    if (head.size() != 6) return std::nullopt;
    PJLinkLine out;
    const std::size_t end = cr > split ? cr : line.size();
    out.parameter = std::string(line.substr(split + 1, end - split - 1));
    out.command = head.front() == '%' ? std::string(head.substr(2, 4)) : std::string(head);
    return out;
}

std::optional<PJLinkLine> ParsePJLinkAnswer(const char* bytes, std::size_t length)
{
    if (!bytes) return std::nullopt;
    return SplitPJLinkLine(std::string_view(bytes, length), '=');
}

std::string PJLinkStatusNotice(std::string_view line)
{
    if (line.size() < 7 || line.substr(0, 2) != "%2" || line[6] != '=') return {};
    const std::string_view command = line.substr(2, 4);
    for (const char* notice : {"LKUP", "ERST", "POWR", "INPT", "AVMT"})
        if (command == notice) return std::string(command);
    return {};
}

std::string PJLinkInputLabel(std::string_view code)
{
    if (code.empty()) return {};
    const char* kind = nullptr;
    switch (code[0])
    {
    case '1': kind = "RGB "; break;
    case '2': kind = "VIDEO "; break;
    case '3': kind = "DIGITAL "; break;
    case '4': kind = "Storage "; break;
    case '5': kind = "Network "; break;
    case '6': kind = "Internal "; break;
    default: return {};
    }
    std::string label = kind;
    if (code.size() > 1) label += code[1];
    return label;
}

std::string PJLinkDigest(std::string_view seed, std::string_view password)
{
    const std::string text = std::string(seed) + std::string(password);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), md, &size, EVP_md5(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i)
    {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

std::string ScramblePassword(std::string_view text, std::string_view key)
{
    std::string out(text);
    if (key.empty()) return out;
    // Only ASCII characters are scrambled, each with the key's low seven bits, so they stay
    // ASCII; the bytes of other characters are kept, so UTF-8 text stays UTF-8 (the project
    // file is JSON, and JSON is UTF-8). ASCII passwords scramble as they always did.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) < 0x80) out[i] = static_cast<char>(out[i] ^ (key[i % key.size()] & 0x7F));
    return out;
}

bool IsUtf8Text(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
        else return false;
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // No longer forms than needed, no surrogates, nothing past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

std::string UnscrambleStoredPassword(std::string_view stored, std::string_view key)
{
    if (IsUtf8Text(stored)) return ScramblePassword(stored, key);
    // Saved by a build that scrambled every byte: a password beyond ASCII then left bytes that
    // are no UTF-8 (every such password does, with the default key). Read the way it was made.
    std::string out(stored);
    if (key.empty()) return out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    return out;
}
