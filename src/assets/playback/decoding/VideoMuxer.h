// The input side of video playback: one media file (or image sequence) opened with libavformat,
// its best video and audio streams, and the packets read from it. Ordinary files are read
// around the page cache (O_DIRECT with 4096-aligned buffers, offsets and sizes), so that large
// media streams from disk without filling memory; filesystems that refuse direct I/O (tmpfs,
// overlayfs) are read buffered instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace ffmpeg
{
class VideoMuxer
{
public:
    // forcedRateNum -1: a video opened through the unbuffered input. Otherwise the file (or the
    // sequence pattern joined to the folder) is opened by name at the forced frame rate.
    VideoMuxer(const std::filesystem::path& path, int forcedRateNum = -1, int forcedRateDen = 1,
               const std::string& pattern = {});
    ~VideoMuxer();
    VideoMuxer(const VideoMuxer&) = delete;
    VideoMuxer& operator=(const VideoMuxer&) = delete;

    // 0 on success, else an FFmpeg error code, an errno value, or -1 (no video stream, no
    // stream information). A second call gives the first call's answer.
    int Open();
    // 1: a packet of the video stream, 2: of the audio stream, 0: of another stream;
    // 69: the device or file went away (access refused, bad descriptor, device gone, I/O
    // error); -1: any other read failure, including the end of the file.
    int ReadPacket(AVPacket* packet);

    // Opens the file for unbuffered reading and sizes the buffers, without libavformat. Open
    // calls this first; 0 or an errno value.
    int OpenUnbuffered();
    // The custom I/O context's read and seek functions; opaque is the input.
    static int ReadCallback(void* opaque, uint8_t* destination, int request);
    static int64_t SeekCallback(void* opaque, int64_t position, int origin);

    AVFormatContext* FormatContext() const { return m_formatContext; }
    int VideoTimeBaseNum() const { return m_videoTimeBaseNum; }
    int VideoTimeBaseDen() const { return m_videoTimeBaseDen; }
    int VideoStreamIndex() const { return m_videoStreamIndex; }
    int AudioStreamIndex() const { return m_audioStreamIndex; }
    std::mutex& SeekLock() { return m_seekLock; }
    const std::filesystem::path& Path() const { return m_path; }

    uint32_t SectorSize() const { return m_sectorSize; }
    int64_t FileSize() const { return m_fileSize; }
    int IoBufferSize() const { return m_ioBufferSize; }
    uint32_t TailBytes() const { return m_tailBytes; }
    uint32_t TailOffset() const { return m_tailOffset; }
    // True while reads bypass the page cache.
    bool IsDirect() const { return m_direct; }

    static constexpr int64_t kLargeFileBytes = 104857600;
    static constexpr int kSmallBufferBytes = 32768;
    static constexpr int kLargeBufferBytes = 1048576;

private:
    int OpenOnce();
    int OpenFile();
    // read(2) that drops direct I/O once when the filesystem refuses it for this file.
    int64_t ReadSome(uint8_t* buffer, size_t bytes);

    AVFormatContext* m_formatContext = nullptr;
    bool m_opened = false;
    int m_openResult = -1;
    int m_videoTimeBaseNum = 1;
    int m_videoTimeBaseDen = 1;
    int16_t m_videoStreamIndex = -1;
    int16_t m_audioStreamIndex = -1;
    std::mutex m_seekLock;
    std::filesystem::path m_path;
    std::string m_pattern;
    // The name handed to the demuxer by-name: the path, with a sequence folder's '%' doubled.
    std::string m_openName;
    int m_forcedRateNum = -1;
    // Why a picture of a still or a sequence was refused (EINVAL, EISDIR); 0 while none was.
    int m_refusedFrame = 0;
    int m_forcedRateDen = 1;
    AVIOContext* m_ioContext = nullptr;
    uint8_t* m_ioBuffer = nullptr;
    int m_ioBufferSize = 0;
    int m_fd = -1;
    bool m_direct = false;
    int m_lastReadErrno = 0;
    uint32_t m_sectorSize = 4096;
    int64_t m_fileSize = 0;
    uint8_t* m_sectorBuffer = nullptr;
    uint8_t* m_readBuffer = nullptr;
    uint32_t m_readBufferCapacity = 0;
    uint32_t m_tailBytes = 0;
    uint32_t m_tailOffset = 0;
};
}
