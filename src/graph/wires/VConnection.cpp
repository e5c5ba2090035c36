#include "graph/wires/VConnection.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/pins/VNodeInputOutput.h"

VConnection::VConnection(uint32_t id) : VXObject(id, VXType_LayerElement) {}

VConnection::VConnection(uint32_t id, VNodeInputOutput* first, VNodeInputOutput* second)
    : VXObject(id, VXType_LayerElement), pin0(first), pin1(second)
{
}

VConnection::~VConnection()
{
    pin0 = nullptr;
    pin1 = nullptr;
}

void VConnection::WriteJson(JsonWriter& writer) { (void)writer; }
