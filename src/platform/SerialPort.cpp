// A raw termios serial device with bounded reads and writes.
#include "platform/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vxplatform
{
namespace
{
speed_t SpeedCode(int baud)
{
    switch (baud)
    {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}
}  // namespace

SerialOpenResult SerialPort::Open(const std::string& device, const SerialSettings& settings)
{
    Close();
    mLost = false;
    mSettings = settings;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? SerialOpenResult::Missing : SerialOpenResult::Unopenable;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
    {
        ::close(fd);
        return SerialOpenResult::SettingsUnreadable;
    }
    // Not shared: a second opener of the device is refused by the driver from now on.
    ::ioctl(fd, TIOCEXCL);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, SpeedCode(settings.baud));
    ::cfsetospeed(&tio, SpeedCode(settings.baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
    {
        ::close(fd);
        return SerialOpenResult::SettingsRefused;
    }
    int lines = TIOCM_DTR;
    ::ioctl(fd, settings.dtr ? TIOCMBIS : TIOCMBIC, &lines);
    mFd = fd;
    return SerialOpenResult::Opened;
}

bool SerialPort::Close()
{
    if (mFd < 0) return true;
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0;
}

int SerialPort::BytesWaiting() const
{
    if (mFd < 0) return -1;
    int count = 0;
    if (::ioctl(mFd, FIONREAD, &count) != 0) return -1;
    return count;
}

bool SerialPort::WaitReadable(int timeoutMs)
{
    if (mFd < 0) return false;
    pollfd p{mFd, POLLIN, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    if (n <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) mLost = true;
    // A hang-up with bytes still waiting reads them first; without any, the device is gone.
    if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) mLost = true;
    return (p.revents & POLLIN) != 0;
}

int SerialPort::Read(uint8_t* buffer, size_t max)
{
    if (mFd < 0) return -1;
    if (max == 0) return 0;
    const ssize_t n = ::read(mFd, buffer, max);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    mLost = true;
    return -1;
}

int SerialPort::ReadBurst(uint8_t* buffer, size_t max, int intervalMs, int perByteMs, int constantMs)
{
    int got = Read(buffer, max);
    if (got <= 0) return got;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(perByteMs) *
                                                                       static_cast<long long>(max) +
                                                                   constantMs);
    while (static_cast<size_t>(got) < max)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (!WaitReadable(static_cast<int>(std::min<long long>(left, intervalMs)))) break;
        const int n = Read(buffer + got, max - static_cast<size_t>(got));
        // What came before a loss is still handed over; the loss shows at the next read.
        if (n <= 0) break;
        got += n;
    }
    return got;
}

bool SerialPort::Write(std::string_view bytes)
{
    if (mFd < 0) return false;
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::milliseconds(
        static_cast<long long>(mSettings.writePerByteMs) * static_cast<long long>(bytes.size()) +
        mSettings.writeConstantMs);
    const auto deadline = Clock::now() + limit;
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(mFd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
        {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        {
            if (errno == EIO || errno == ENXIO || errno == EBADF) mLost = true;
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{mFd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left > INT_MAX ? INT_MAX : left));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLERR | POLLNVAL | POLLHUP)))
        {
            mLost = true;
            return false;
        }
    }
    return true;
}

void SerialPort::ClearErrors()
{
    if (mFd >= 0) ::tcflush(mFd, TCOFLUSH);
}

std::string SerialPort::Resolve(const std::string& device)
{
    if (device.empty()) return std::string();
    char* real = ::realpath(device.c_str(), nullptr);
    if (!real) return std::string();
    std::string text(real);
    std::free(real);
    struct stat st{};
    if (::stat(text.c_str(), &st) != 0) return std::string();
    return text;
}
}  // namespace vxplatform
