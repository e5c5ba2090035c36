// Opening a media file with libavformat through our own unbuffered reader, and reading its
// packets for the decoder thread.
#include "assets/playback/decoding/VideoMuxer.h"

#include "core/util/MediaFileUrl.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ffmpeg
{
namespace
{
// Reads that hand a stream index back to the caller keep it in 16 bits.
int16_t StreamIndexOrNone(int index)
{
    return index < 0 || index > INT16_MAX ? int16_t(-1) : int16_t(index);
}

bool IsDeviceGone(int error)
{
    return error == EACCES || error == EBADF || error == ENODEV || error == ENXIO || error == EIO;
}

// Why a path of this kind is not opened: 0 for a file, EISDIR for a folder, EINVAL for anything
// else (a named pipe would hold the open until something writes into it).
int NotAFileReason(mode_t mode) { return S_ISREG(mode) ? 0 : S_ISDIR(mode) ? EISDIR : EINVAL; }

// libavformat's own opener, which every format context starts with.
using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
IoOpen gDefaultIoOpen = nullptr;

// The opener of a still's or a sequence's pictures: libavformat opens each frame's file itself,
// as it reads it, and a named pipe (or a device) in a frame's place would hold that open until
// something writes into it. Only a file is opened; anything else is refused at once, and the
// reason is kept where the context's opaque pointer points, for the input to report.
int OpenOnlyFiles(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    const char* path = url;
    if (path && std::strncmp(path, "file:", 5) == 0) path += 5;
    if (struct stat info {}; path && stat(path, &info) == 0)
        if (const int reason = NotAFileReason(info.st_mode))
        {
            if (context && context->opaque) *static_cast<int*>(context->opaque) = reason;
            return AVERROR(reason);
        }
    return gDefaultIoOpen ? gDefaultIoOpen(context, pb, url, flags, options) : AVERROR(ENOSYS);
}
}

VideoMuxer::VideoMuxer(const std::filesystem::path& path, int forcedRateNum, int forcedRateDen,
                       const std::string& pattern)
    : m_path(path), m_pattern(pattern), m_forcedRateNum(forcedRateNum), m_forcedRateDen(forcedRateDen)
{
    // An absolute pattern replaces the folder, as path joining does.
    if (!m_pattern.empty())
    {
        // The sequence reader takes every '%' of the name as part of the number pattern: one
        // in the folder's name is written doubled so that it stays a character.
        std::string folder = m_pattern.front() == '/' ? std::string() : m_path.string();
        std::string escaped;
        for (char c : folder) escaped += c == '%' ? std::string("%%") : std::string(1, c);
        m_path = m_path / m_pattern;
        m_openName = folder.empty() ? m_path.string() : (std::filesystem::path(escaped) / m_pattern).string();
    }
    else
        m_openName = m_path.string();
}

VideoMuxer::~VideoMuxer()
{
    // The custom I/O context is ours, also when opening failed and libavformat already freed
    // the format context; close the format first, it may still read through it.
    if (m_formatContext) avformat_close_input(&m_formatContext);
    if (m_ioContext)
    {
        av_freep(&m_ioContext->buffer);
        avio_context_free(&m_ioContext);
    }
    else if (m_ioBuffer)
    {
        av_free(m_ioBuffer);
    }
    m_ioBuffer = nullptr;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_videoStreamIndex = -1;
    std::free(m_readBuffer);
    std::free(m_sectorBuffer);
}

int VideoMuxer::Open()
{
    // An input opens once: asked again, it answers as it did, so a failed one (whose format
    // context may be left half made) is never taken for an open one.
    if (!m_opened) m_openResult = OpenOnce();
    m_opened = true;
    return m_openResult;
}

int VideoMuxer::OpenOnce()
{
    m_formatContext = avformat_alloc_context();
    if (!m_formatContext) return AVERROR(ENOMEM);
    if (m_forcedRateNum == -1) return OpenFile();

    if (m_forcedRateNum <= 0 || m_forcedRateDen <= 0) return AVERROR(EINVAL);
    if (!gDefaultIoOpen) gDefaultIoOpen = m_formatContext->io_open;
    m_formatContext->io_open = &OpenOnlyFiles;
    m_formatContext->opaque = &m_refusedFrame;
    // A still is one file: anything else at its path (a named pipe would hold libavformat's
    // open until something writes into it) is refused before it is opened.
    if (struct stat info {}; m_pattern.empty() && stat(m_openName.c_str(), &info) == 0)
        if (const int reason = NotAFileReason(info.st_mode)) return reason;
    AVDictionary* options = nullptr;
    char rate[64];
    std::snprintf(rate, sizeof rate, "%f", double(m_forcedRateNum) / double(m_forcedRateDen));
    av_dict_set(&options, "framerate", rate, 0);
    // A single picture is that one file: a '%' in its name is a character, not the number
    // pattern of a sequence (which would open another file of the folder, or none).
    if (m_pattern.empty()) av_dict_set(&options, "pattern_type", "none", 0);
    const std::string name = MediaFileUrl(m_openName);
    int result = avformat_open_input(&m_formatContext, name.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return result;
    if (avformat_find_stream_info(m_formatContext, nullptr) < 0) return -1;
    m_videoStreamIndex = StreamIndexOrNone(
        av_find_best_stream(m_formatContext, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
    // Without a picture there is nothing to play; the caller closes on any non-zero result.
    if (m_videoStreamIndex < 0) return -1;
    // A sequence whose first picture was refused has nothing to show: it fails to open as that
    // picture opened alone would, where it opened with no frames at all.
    if (m_refusedFrame != 0 && m_formatContext->streams[m_videoStreamIndex]->codecpar->width <= 0)
        return m_refusedFrame;
    av_dump_format(m_formatContext, 0, name.c_str(), 0);
    // One frame per tick.
    m_videoTimeBaseNum = m_forcedRateDen;
    m_videoTimeBaseDen = m_forcedRateNum;
    return 0;
}

int VideoMuxer::OpenUnbuffered()
{
    if (m_fd >= 0) return 0;
    const std::string name = m_path.string();
    // Opened without waiting: a named pipe at the path would otherwise hold the opening thread
    // until something writes into it, which may be never.
    m_fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT | O_NONBLOCK);
    m_direct = m_fd >= 0;
    if (m_fd < 0 && errno == EINVAL) m_fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) return errno;
    struct stat info {};
    if (fstat(m_fd, &info) != 0) return errno;
    // Only a file is played: a folder, a pipe or a device has no size to seek in.
    if (const int reason = NotAFileReason(info.st_mode)) return reason;
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags != -1) fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fileSize = info.st_size;
    m_ioBufferSize = m_fileSize >= kLargeFileBytes ? kLargeBufferBytes : kSmallBufferBytes;
    // Direct I/O wants the buffer address, the size and the file offset on block boundaries;
    // 4096 covers the logical block size of every disk we read from.
    m_sectorBuffer = static_cast<uint8_t*>(std::aligned_alloc(m_sectorSize, m_sectorSize));
    if (!m_sectorBuffer) return ENOMEM;
    // The read buffer is sized by the first read that needs it.
    m_readBufferCapacity = 0;
    return 0;
}

int VideoMuxer::OpenFile()
{
    int result = OpenUnbuffered();
    if (result != 0) return result;
    m_ioBuffer = static_cast<uint8_t*>(av_malloc(m_ioBufferSize));
    if (!m_ioBuffer) return AVERROR(ENOMEM);
    m_ioContext = avio_alloc_context(m_ioBuffer, m_ioBufferSize, 0, this, &VideoMuxer::ReadCallback, nullptr,
                                     &VideoMuxer::SeekCallback);
    if (!m_ioContext) return AVERROR(ENOMEM);
    m_formatContext->pb = m_ioContext;
    m_formatContext->flags |= AVFMT_FLAG_CUSTOM_IO;
    result = avformat_open_input(&m_formatContext, nullptr, nullptr, nullptr);
    if (result < 0) return result;
    // Stream information first: some containers (MPEG-TS) list their streams only once read.
    if (avformat_find_stream_info(m_formatContext, nullptr) < 0) return -1;
    const AVCodec* decoder = nullptr;
    m_videoStreamIndex = StreamIndexOrNone(
        av_find_best_stream(m_formatContext, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0));
    if (m_videoStreamIndex < 0) return -1;
    m_audioStreamIndex = StreamIndexOrNone(
        av_find_best_stream(m_formatContext, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0));
    const AVRational base = m_formatContext->streams[m_videoStreamIndex]->time_base;
    m_videoTimeBaseNum = base.num;
    m_videoTimeBaseDen = base.den;
    return 0;
}

int VideoMuxer::ReadPacket(AVPacket* packet)
{
    if (!m_formatContext || !packet || !m_opened || m_openResult != 0) return -1;
    // The error of the last read the file saw, not of this call alone: libavformat reads ahead,
    // so the read that found the device gone may have been made for an earlier packet, and once
    // it took that for the end of the file it asks for no more data until a seek.
    if (av_read_frame(m_formatContext, packet) < 0) return IsDeviceGone(m_lastReadErrno) ? 69 : -1;
    if (packet->stream_index == m_videoStreamIndex) return 1;
    if (packet->stream_index == m_audioStreamIndex) return 2;
    return 0;
}

int64_t VideoMuxer::ReadSome(uint8_t* buffer, size_t bytes)
{
    for (;;)
    {
        const ssize_t got = read(m_fd, buffer, bytes);
        if (got >= 0)
        {
            m_lastReadErrno = 0;
            return got;
        }
        if (errno == EINTR) continue;
        // Some filesystems accept O_DIRECT at open time and refuse it on read (overlayfs over
        // tmpfs): read this file through the page cache from here on.
        if (errno == EINVAL && m_direct)
        {
            // Past a short last block the offset is off the block grid, and only the end of
            // the file is left to read.
            const off_t offset = lseek(m_fd, 0, SEEK_CUR);
            if (offset >= 0 && offset % m_sectorSize != 0) return 0;
            const int flags = fcntl(m_fd, F_GETFL);
            if (flags != -1 && fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) == 0)
            {
                m_direct = false;
                continue;
            }
        }
        m_lastReadErrno = errno;
        return -1;
    }
}

int VideoMuxer::ReadCallback(void* opaque, uint8_t* destination, int request)
{
    auto* self = static_cast<VideoMuxer*>(opaque);
    if (request <= 0) return 0;
    if (self->m_fd < 0 || !self->m_sectorBuffer) return AVERROR_EOF;
    const uint32_t sector = self->m_sectorSize;
    const uint32_t wanted = uint32_t(request);
    uint32_t delivered = 0;

    if (self->m_tailBytes > 0)
    {
        if (self->m_tailBytes > wanted)
        {
            std::memcpy(destination, self->m_sectorBuffer + self->m_tailOffset, wanted);
            self->m_tailOffset += wanted;
            self->m_tailBytes -= wanted;
            return request;
        }
        std::memcpy(destination, self->m_sectorBuffer + self->m_tailOffset, self->m_tailBytes);
        delivered = self->m_tailBytes;
        self->m_tailBytes = 0;
        self->m_tailOffset = 0;
        if (delivered == wanted) return request;
    }

    uint32_t rest = wanted - delivered;
    const uint32_t aligned = rest / sector * sector;
    if (aligned > self->m_readBufferCapacity)
    {
        // The old contents are never reused, so a fresh aligned block replaces the old one.
        std::free(self->m_readBuffer);
        const uint32_t capacity = sector * ((sector + aligned) / sector);
        self->m_readBuffer = static_cast<uint8_t*>(std::aligned_alloc(sector, capacity));
        self->m_readBufferCapacity = self->m_readBuffer ? capacity : 0;
        if (!self->m_readBuffer) return delivered ? int(delivered) : AVERROR(ENOMEM);
    }
    if (aligned > 0)
    {
        const int64_t got = self->ReadSome(self->m_readBuffer, aligned);
        if (got <= 0) return delivered ? int(delivered) : AVERROR_EOF;
        std::memcpy(destination + delivered, self->m_readBuffer, size_t(got));
        delivered += uint32_t(got);
        // A short read is the end of the file: the file offset is no longer on a block.
        if (uint32_t(got) < aligned) return int(delivered);
        rest -= aligned;
        if (rest == 0) return int(delivered);
    }

    const int64_t got = self->ReadSome(self->m_sectorBuffer, sector);
    if (got <= 0) return delivered ? int(delivered) : AVERROR_EOF;
    if (uint32_t(got) < rest)
    {
        std::memcpy(destination + delivered, self->m_sectorBuffer, size_t(got));
        self->m_tailBytes = 0;
        self->m_tailOffset = 0;
        return int(delivered + uint32_t(got));
    }
    std::memcpy(destination + delivered, self->m_sectorBuffer, rest);
    self->m_tailOffset = rest;
    self->m_tailBytes = uint32_t(got) - rest;
    return request;
}

int64_t VideoMuxer::SeekCallback(void* opaque, int64_t position, int origin)
{
    auto* self = static_cast<VideoMuxer*>(opaque);
    if (self->m_fd < 0 || !self->m_sectorBuffer) return -1;
    origin &= ~AVSEEK_FORCE;
    if (origin == SEEK_END)
    {
        position += self->m_fileSize;
    }
    else if (origin == SEEK_CUR)
    {
        // The reader's position trails the file offset by the bytes still held in the tail.
        const off_t offset = lseek(self->m_fd, 0, SEEK_CUR);
        if (offset < 0) return -1;
        position += int64_t(offset) - int64_t(self->m_tailBytes);
    }
    else if (origin != SEEK_SET)
    {
        // Includes AVSEEK_SIZE: the input reports no size, so libavformat treats it as unknown.
        return -1;
    }
    if (position < 0) return -1;

    self->m_tailBytes = 0;
    self->m_tailOffset = 0;
    const uint32_t remainder = uint32_t(position % self->m_sectorSize);
    const off_t base = lseek(self->m_fd, off_t(position - remainder), SEEK_SET);
    if (base < 0) return -1;
    if (remainder == 0) return base;

    const int64_t got = self->ReadSome(self->m_sectorBuffer, self->m_sectorSize);
    if (got < 0 || uint32_t(got) < remainder) return -1;
    self->m_tailOffset = remainder;
    self->m_tailBytes = uint32_t(got) - remainder;
    return int64_t(base) + remainder;
}
}
