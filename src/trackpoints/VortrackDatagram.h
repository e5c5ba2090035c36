// The people trackers' one wire format: "VTS-<system id>@<json>", where the JSON names the
// sending machine and carries each sensor's floor points of one cycle. The writer and the
// reader are pure over text and bytes, so hostile input can be thrown at the reader directly.
#pragma once

#include "trackpoints/VortrackPipeline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The body being built for one cycle: {"Name": …,"IP": …,"Sensors": [{"ID": …,"Points": [[…]]}]}
// with the number forms of a single-line pretty writer at five decimals.
class VortrackDatagramWriter
{
public:
    VortrackDatagramWriter(const std::string& machineName, const std::string& machineAddress);

    void BeginSensor(uint32_t sensorId);
    // A point that is not finite is left out, so one bad value cannot spoil the whole body.
    void AddPoint(const VortrackPoint& point);
    void EndSensor();
    // The closed body; the writer is finished afterwards.
    const std::string& Finish();

    // A float widened to double in its shortest form, cut after five decimals, at least one kept.
    static void AppendNumber(std::string& out, double value);
    static void AppendString(std::string& out, const std::string& text);

private:
    std::string body_;
    bool anySensor_ = false;
    bool anyPoint_ = false;
    bool finished_ = false;
};

// name + "@" + body as one datagram's bytes.
std::string VortrackDatagram(const std::string& name, const std::string& body);

// One sensor's points as a datagram carries them (sensorId 0 in each point).
struct VortrackReceivedSensor
{
    uint32_t sensorId = 0;
    std::vector<VortrackPoint> points;
};

// Reads a datagram: the sender's name must start with "VTS-" and be followed by "@" and a JSON
// body whose "Sensors" is an array. Of each element that is an object with an integer "ID" and
// an array "Points" come the points: elements 0..5 as numbers, 6 as an integer; a point that is
// not an array, or a missing or non-numeric element, gives 0 there. False (nothing read) for
// anything else; never throws.
bool ReadVortrackDatagram(const uint8_t* bytes, std::size_t length, std::vector<VortrackReceivedSensor>& out);
