// A serial device opened through termios: raw bytes, a fixed speed, 8 data bits, no parity,
// one stop bit. Reads never wait longer than asked; writes are bounded by a time-out that grows
// with the length written, so a display that stops reading cannot hold its writer for long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxplatform
{
struct SerialSettings
{
    int baud = 9600;
    // The DTR line raised (true) or dropped. Pseudo-terminals have no modem lines: a refusal
    // there is not an error.
    bool dtr = true;
    // Write time-out: perByte milliseconds for every byte plus constant milliseconds.
    int writePerByteMs = 10;
    int writeConstantMs = 500;
};

enum class SerialOpenResult
{
    Opened,
    Missing,             // no such device
    Unopenable,          // present, but it could not be opened (busy, permissions)
    SettingsUnreadable,  // not a terminal device, or its settings could not be read
    SettingsRefused,     // the settings could not be applied
};

class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device exclusively for this process (as far as the driver allows it).
    SerialOpenResult Open(const std::string& device, const SerialSettings& settings);
    bool IsOpen() const { return mFd >= 0; }
    // True when the descriptor was closed cleanly (or nothing was open).
    bool Close();

    // Bytes waiting in the input buffer; -1 when the device is gone or the query failed.
    int BytesWaiting() const;
    // Waits at most timeoutMs for input; true when bytes are waiting. A hang-up ends the wait
    // at once and marks the port lost.
    bool WaitReadable(int timeoutMs);
    // Reads what is waiting, at most max bytes, without waiting; -1 on failure (port lost).
    int Read(uint8_t* buffer, size_t max);
    // Reads what is waiting and goes on while more follows within intervalMs of the last byte,
    // up to max bytes and at most perByteMs for each byte asked plus constantMs in all: one
    // burst the sender wrote at once, as a serial line read with an interval time-out gives
    // it. A message arriving byte by byte at a slow baud rate is read whole, not in pieces.
    // 0 when nothing was waiting; -1 when the port was lost before any byte came.
    int ReadBurst(uint8_t* buffer, size_t max, int intervalMs, int perByteMs, int constantMs);
    // Writes every byte within the time-out of the settings; false when the time ran out or
    // the device failed (what was left is dropped).
    bool Write(std::string_view bytes);
    // Drops what is still queued for output after a failed write.
    void ClearErrors();
    // A read or a wait saw the device hang up or fail.
    bool Lost() const { return mLost; }

    // The device's real path (symbolic links resolved); empty when it does not exist. A link
    // that comes to point at another device gives another text.
    static std::string Resolve(const std::string& device);

private:
    int mFd = -1;
    bool mLost = false;
    SerialSettings mSettings;
};
}  // namespace vxplatform
