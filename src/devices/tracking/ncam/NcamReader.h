// The Ncam receiver's view of the data-stream kit: one reader per transport, each owning one
// kit client and forwarding every operation to it in one call, so the receive loop is the same
// for TCP and UDP.
#pragma once

#include "platform/sdk/ncam/NcamDataStream.h"

#include <cstdint>
#include <memory>
#include <string>

class NcamReader
{
public:
    virtual ~NcamReader() = default;
    virtual void SetConnectionParameters(const std::string& host, int port) = 0;
    virtual void Reserved() = 0;
    virtual bool AskForPackets(uint32_t packetMask) = 0;
    virtual bool StartStreaming() = 0;
    virtual bool StopStreaming() = 0;
    virtual bool DoStreaming() = 0;
    virtual const vxncam::Packets_t& MapData(bool& success) = 0;
    virtual void UnMapData() = 0;
    virtual bool IsConnected() = 0;
    virtual vxncam::NcDataStreamCapabilities GetCapabilities(bool& success) = 0;

    uint8_t transport = 0;  // 1 TCP, 0 UDP; set by the device
};

class NcamReaderTCP : public NcamReader
{
public:
    explicit NcamReaderTCP(std::unique_ptr<vxncam::NcDataStreamClient> c) : client(std::move(c)) {}
    void SetConnectionParameters(const std::string& host, int port) override
    {
        client->SetConnectionParameters(host, uint16_t(port));
    }
    void Reserved() override {}
    bool AskForPackets(uint32_t mask) override { return client->AskForPackets(mask); }
    bool StartStreaming() override { return client->StartStreaming(); }
    bool StopStreaming() override { return client->StopStreaming(); }
    bool DoStreaming() override { return client->DoStreaming(); }
    const vxncam::Packets_t& MapData(bool& success) override { return client->MapData(success); }
    void UnMapData() override { client->UnMapData(); }
    bool IsConnected() override { return client->IsConnected(); }
    vxncam::NcDataStreamCapabilities GetCapabilities(bool& success) override { return client->GetCapabilities(success); }

private:
    std::unique_ptr<vxncam::NcDataStreamClient> client;
};

class NcamReaderUDP : public NcamReader
{
public:
    explicit NcamReaderUDP(std::unique_ptr<vxncam::NcDataStreamClientUDP> c) : client(std::move(c)) {}
    void SetConnectionParameters(const std::string& host, int port) override
    {
        client->SetConnectionParameters(host);
        client->SetConnectionParameters(secondPort, port);
    }
    void Reserved() override {}
    bool AskForPackets(uint32_t mask) override { return client->AskForPackets(mask); }
    bool StartStreaming() override { return client->StartStreaming(); }
    bool StopStreaming() override { return client->StopStreaming(); }
    bool DoStreaming() override { return client->DoStreaming(); }
    const vxncam::Packets_t& MapData(bool& success) override { return client->MapData(success); }
    void UnMapData() override { client->UnMapData(); }
    bool IsConnected() override { return client->IsConnected(); }
    vxncam::NcDataStreamCapabilities GetCapabilities(bool& success) override { return client->GetCapabilities(success); }

    int32_t secondPort = 38861;

private:
    std::unique_ptr<vxncam::NcDataStreamClientUDP> client;
};
