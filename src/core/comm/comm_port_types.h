#pragma once

#include <cstdint>

namespace zentaro {

// Line speed; the ordinals are stored in the settings.
enum TBaudRate {
    cbr110 = 0, cbr300, cbr600, cbr1200, cbr2400, cbr4800, cbr9600, cbr14400,
    cbr19200, cbr38400, cbr56000, cbr57600, cbr115200, cbr128000, cbr256000
};
inline constexpr int BaudRateCount = 15;

// Bits per second of each TBaudRate, in ordinal order.
inline constexpr std::uint32_t BaudRateSpeeds[BaudRateCount] = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400,
    19200, 38400, 56000, 57600, 115200, 128000, 256000};

enum TParity { paNone = 0, paOdd, paEven, paMark, paSpace };
enum TStopbits { sb1_0 = 0, sb1_5, sb2_0 };
enum TFlowControl { fcNone = 0, fcSoftware, fcHardware };

enum TC32EventState { evBreak, evCTS, evDSR, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty };

// Line event bits as the port reports them to its signal dispatcher.
inline constexpr std::uint32_t EventRxChar = 0x001;
inline constexpr std::uint32_t EventRxFlag = 0x002;
inline constexpr std::uint32_t EventTxEmpty = 0x004;
inline constexpr std::uint32_t EventCTS = 0x008;
inline constexpr std::uint32_t EventDSR = 0x010;
inline constexpr std::uint32_t EventRLSD = 0x020;
inline constexpr std::uint32_t EventBreak = 0x040;
inline constexpr std::uint32_t EventError = 0x080;
inline constexpr std::uint32_t EventRing = 0x100;

// What one line setting of the port means to the device layer.
struct TSerialLineSettings {
    std::uint32_t Speed = 19200;
    std::int32_t DataBits = 8;
    TParity Parity = paNone;
    TStopbits Stopbits = sb1_0;
    TFlowControl FlowControl = fcNone;
};

}  // namespace zentaro
