// A stand-in for an Unreal Engine program, started by the tests through the launch command:
// it records its argument vector, writes the blocks the engine's plugin writes and copies the
// block the system writes to a file, then runs until it is killed (at most two minutes).
//   VX_TEST_ENGINE_RECORD      file that receives argv, one argument per line
//   VX_TEST_ENGINE_RUNTIME     block name for the run-time JSON (with this process's id)
//   VX_TEST_ENGINE_DATA_BLOCK  block name (1024 bytes) that receives VX_TEST_ENGINE_DATA
//   VX_TEST_ENGINE_READ_BLOCK  block name (1024 bytes) whose text is copied into
//   VX_TEST_ENGINE_READ_OUT    this file whenever it changes
//   VX_TEST_ENGINE_CHILD       "1": also start a child process that sleeps
//   VX_TEST_ENGINE_SHM_DIR     the blocks are files in this folder (a run's own /dev/shm)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
char* MapBlock(const char* name, size_t size)
{
    const char* folder = std::getenv("VX_TEST_ENGINE_SHM_DIR");
    const int fd = folder ? open((std::string(folder) + "/" + name).c_str(), O_RDWR | O_CREAT, 0600)
                          : shm_open((std::string("/") + name).c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size)
        if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        {
            close(fd);
            return nullptr;
        }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return data == MAP_FAILED ? nullptr : static_cast<char*>(data);
}

void WriteText(char* block, size_t size, const std::string& text)
{
    if (!block || text.size() >= size) return;
    std::memcpy(block, text.c_str(), text.size() + 1);
}

void WriteFileAtomically(const char* path, const std::string& text)
{
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
}
}  // namespace

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("VX_TEST_ENGINE_RECORD"))
    {
        std::string text;
        for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
        WriteFileAtomically(record, text);
    }
    if (const char* child = std::getenv("VX_TEST_ENGINE_CHILD"); child && std::strcmp(child, "1") == 0)
    {
        if (fork() == 0)
        {
            for (int i = 0; i < 1200; ++i) usleep(100000);
            _exit(0);
        }
    }
    if (const char* runtime = std::getenv("VX_TEST_ENGINE_RUNTIME"))
        WriteText(MapBlock(runtime, 1024), 1024,
                  "{\"ver\": \"1.0.0\", \"proj\": \"TestProject\", \"lvl\": \"TestLevel\", \"pid\": \"" +
                      std::to_string(getpid()) + "\"}");
    char* data = nullptr;
    const char* dataText = std::getenv("VX_TEST_ENGINE_DATA");
    if (const char* name = std::getenv("VX_TEST_ENGINE_DATA_BLOCK")) data = MapBlock(name, 1024);
    char* read = nullptr;
    const char* readOut = std::getenv("VX_TEST_ENGINE_READ_OUT");
    if (const char* name = std::getenv("VX_TEST_ENGINE_READ_BLOCK")) read = MapBlock(name, 1024);
    std::string lastRead;
    for (int i = 0; i < 12000; ++i)
    {
        if (data && dataText) WriteText(data, 1024, dataText);
        if (read && readOut)
        {
            const std::string text(read, strnlen(read, 1024));
            if (text != lastRead)
            {
                lastRead = text;
                WriteFileAtomically(readOut, text);
            }
        }
        usleep(10000);
    }
    return 0;
}
