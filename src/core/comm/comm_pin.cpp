#include "core/comm/comm_pin.h"

namespace zentaro {

void TCommPin::Connect(TCommPin& pin)
{
    Disconnect();
    // Breaking the partner's old link too keeps every link two-sided, so no
    // pin is ever left pointing at one that has gone.
    pin.Disconnect();
    FRemotePin = &pin;
    pin.FRemotePin = this;
}

void TCommPin::Disconnect()
{
    if (FRemotePin == nullptr)
        return;
    FRemotePin->FRemotePin = nullptr;
    FRemotePin = nullptr;
}

void TCommPin::Send(TMemoryStreamEx& stream)
{
    if (OnLogData)
        OnLogData(stream, ddSend);
    if (FRemotePin != nullptr)
        FRemotePin->Receive(stream);
}

void TCommPin::Receive(TMemoryStreamEx& stream)
{
    if (OnLogData)
        OnLogData(stream, ddReceive);
    stream.SetPosition(0);
    if (OnReceive)
        OnReceive(stream);
}

}  // namespace zentaro
