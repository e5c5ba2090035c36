/*
 * Ties the TCP, UDP and TUIO device types to their makers and gives the string nodes a way to send
 * text. The link is a shared function slot: registering fills it, unregistering empties it and
 * leaves the makers in place.
 */
#include "devices/network/NetworkTextDevicesRegistration.h"

#include "devices/DeviceMakers.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/network/TCPDevices.h"
#include "devices/network/TUIOReceiverDeviceNode.h"
#include "devices/network/UDPDevices.h"
#include "logic/StringNodes.h"

void RegisterNetworkTextDevices()
{
    RegisterDeviceMaker(DeviceType_TcpReceiver, &MakeDevice<TCPReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_TcpSender, &MakeDevice<TCPSenderDeviceNode>);
    RegisterDeviceMaker(DeviceType_UdpReceiver, &MakeDevice<UDPReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_UdpSender, &MakeDevice<UDPSenderDeviceNode>);
    RegisterDeviceMaker(DeviceType_TuioReceiver, &MakeDevice<TUIOReceiverDeviceNode>);
    // Set string hands its text to a TCP sender, which queues it as Send TCP's texts are.
    GetStringNodeDeviceLinks().sendText = [](VDeviceNode* device, const std::string& text) {
        // A null device or one of another type is passed over silently, a UDP sender included.
        if (device && device->DeviceType() == DeviceType_TcpSender) device->Send(text);
    };
}

void UnregisterNetworkTextDevices() { GetStringNodeDeviceLinks().sendText = nullptr; }
