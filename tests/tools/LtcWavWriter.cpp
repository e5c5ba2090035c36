// vx_ltc_wav: writes SMPTE linear timecode as a mono 16-bit WAV file with libltc's encoder, for
// the LTC receiver's tests (sox then adds gain and noise).
//
//   vx_ltc_wav OUT.wav FPS START SECONDS [RATE] [VOLUME_DBFS]
//     FPS      24, 25, 29.97 (drop-frame) or 30
//     START    HH:MM:SS:FF, the first frame's timecode
//     SECONDS  length of the file
//     RATE     sample rate, 48000 by default
//     VOLUME   the encoder's level in dBFS, -3 by default
#include <ltc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Turns a start timecode and a length into a WAV file that is built wholly in memory and written
// at the end. main checks its arguments, sets up the encoder's frame flags and start time, then
// encodes one timecode frame per pass, widening the samples to 16 bits until the length is
// reached. WriteWav puts a 44-byte header before them, using the two Put helpers, which emit the
// low byte first as WAV requires on a host of any byte order. Exit code 2 means bad arguments, 1
// an encoder or file failure.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

bool WriteWav(const char* path, const std::vector<int16_t>& samples, uint32_t rate)
{
    std::vector<uint8_t> file;
    // Two bytes per mono sample: one second at 48000 gives 96000 here and 96036 in the RIFF size,
    // which leaves out its own 8-byte chunk header.
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    PutU32(file, 36 + dataBytes);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(file, 16);
    PutU16(file, 1);  // PCM
    PutU16(file, 1);  // mono
    PutU32(file, rate);
    PutU32(file, rate * 2);
    PutU16(file, 2);
    PutU16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutU32(file, dataBytes);
    for (int16_t s : samples) PutU16(file, static_cast<uint16_t>(s));
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first so the file is closed even after a short write; it also reports errors
    // from flushing buffered data.
    return std::fclose(f) == 0 && ok;
}
}

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s OUT.wav FPS HH:MM:SS:FF SECONDS [RATE] [VOLUME_DBFS]\n", argv[0]);
        return 2;
    }
    const double fps = std::atof(argv[2]);
    int h = 0, m = 0, s = 0, f = 0;
    if (std::sscanf(argv[3], "%d:%d:%d:%d", &h, &m, &s, &f) != 4)
    {
        std::fprintf(stderr, "bad start timecode \"%s\"\n", argv[3]);
        return 2;
    }
    const double seconds = std::atof(argv[4]);
    const double rate = argc > 5 ? std::atof(argv[5]) : 48000.0;
    const double volume = argc > 6 ? std::atof(argv[6]) : -3.0;
    if (fps <= 0 || seconds <= 0 || rate <= 0)
    {
        std::fprintf(stderr, "fps, seconds and rate must be above 0\n");
        return 2;
    }
    // The tolerance also accepts 30000/1001, while 30 is 0.03 away and stays non-drop.
    const bool dropFrame = std::fabs(fps - 29.97) < 0.001;
    LTC_TV_STANDARD standard = LTC_TV_525_60;
    if (std::fabs(fps - 25.0) < 0.001)
        standard = LTC_TV_625_50;
    else if (std::fabs(fps - 24.0) < 0.001)
        standard = LTC_TV_FILM_24;

    LTCEncoder* encoder = ltc_encoder_create(rate, fps, standard, LTC_USE_DATE);
    if (!encoder)
    {
        std::fprintf(stderr, "the encoder could not be made\n");
        return 1;
    }
    ltc_encoder_set_volume(encoder, volume);
    LTCFrame frame;
    // Read, change and write back, so the encoder's other frame bits survive. The flag must be in
    // place before the timecode is set and stepped, since libltc skips the dropped frame numbers
    // by it.
    ltc_encoder_get_frame(encoder, &frame);
    frame.dfbit = dropFrame ? 1 : 0;
    ltc_encoder_set_frame(encoder, &frame);
    SMPTETimecode start{};
    std::strcpy(start.timezone, "+0000");
    start.years = 26;
    start.months = 12;
    start.days = 17;
    start.hours = static_cast<unsigned char>(h);
    start.mins = static_cast<unsigned char>(m);
    start.secs = static_cast<unsigned char>(s);
    start.frame = static_cast<unsigned char>(f);
    ltc_encoder_set_timecode(encoder, &start);

    std::vector<int16_t> samples;
    // The fraction is cut off: 0.5 s at 44100 gives 22050 samples.
    const std::size_t wanted = static_cast<std::size_t>(seconds * rate);
    while (samples.size() < wanted)
    {
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t* buffer = nullptr;
        // The final 1 flushes the buffer, so each pass gets just the frame encoded above.
        const int n = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        // Stops mid-frame once the length is met. Unsigned 8-bit samples centre on 128: 128
        // becomes 0, 0 becomes -32768 and 255 becomes 32512.
        for (int i = 0; i < n && samples.size() < wanted; ++i)
            samples.push_back(static_cast<int16_t>((static_cast<int>(buffer[i]) - 128) * 256));
        // Stepping after the encode keeps START as the first frame written.
        ltc_encoder_inc_timecode(encoder);
    }
    ltc_encoder_free(encoder);
    if (!WriteWav(argv[1], samples, static_cast<uint32_t>(rate)))
    {
        std::fprintf(stderr, "cannot write \"%s\"\n", argv[1]);
        return 1;
    }
    return 0;
}
