#include "platform/sdk/notch/NotchModule.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace
{
#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
constexpr Elf64_Half kMachine = EM_NONE;
#endif

bool ReadAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size)
{
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return in.gcount() == static_cast<std::streamsize>(size);
}
}

std::string CheckSharedObjectFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return "no such file";
    // Only regular files: a FIFO or device would block the reader or never end.
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return "size unreadable";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be opened";

    Elf64_Ehdr header{};
    if (size < sizeof(header) || !ReadAt(in, 0, &header, sizeof(header))) return "not a library (too short)";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not a library";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return "a library for another machine";
    if (header.e_type != ET_DYN) return "not a shared library";
    if (header.e_machine != kMachine) return "a library for another machine";
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0) return "a damaged library";
    const std::uint64_t tableEnd = header.e_phoff + std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
    if (header.e_phoff > size || tableEnd > size) return "a truncated library";

    // The section table sits at the end of the file: a cut anywhere loses it.
    if (header.e_shnum != 0)
    {
        if (header.e_shentsize != sizeof(Elf64_Shdr)) return "a damaged library";
        const std::uint64_t sectionsEnd = header.e_shoff + std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr);
        if (header.e_shoff > size || sectionsEnd > size) return "a truncated library";
    }

    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!ReadAt(in, header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
        return "a truncated library";
    bool loadable = false;
    for (const Elf64_Phdr& s : segments)
    {
        if (s.p_type != PT_LOAD && s.p_type != PT_DYNAMIC) continue;
        loadable = loadable || s.p_type == PT_LOAD;
        // A segment past the end of the file would be mapped beyond it, and the first touch of
        // those pages would kill the process.
        if (s.p_offset > size || s.p_filesz > size - s.p_offset) return "a truncated library";
    }
    if (!loadable) return "a damaged library";
    return {};
}

std::unique_ptr<NotchModule> NotchModule::Open(const std::filesystem::path& path, std::string& error)
{
    error = CheckSharedObjectFile(path);
    if (!error.empty()) return nullptr;
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* why = dlerror();
        error = why ? why : "refused by the loader";
        return nullptr;
    }
    return std::unique_ptr<NotchModule>(new NotchModule(handle));
}

void* NotchModule::Resolve(const char* name) const { return mHandle ? dlsym(mHandle, name) : nullptr; }

NotchExportTable NotchModule::ResolveExports() const
{
    NotchExportTable table;
    for (std::size_t i = 0; i < kNotchExportCount; ++i)
        table.address[i] = Resolve(NotchExportName(static_cast<NotchExport>(i)));
    return table;
}
