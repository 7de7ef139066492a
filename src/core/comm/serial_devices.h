#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zentaro {

struct TSerialDeviceEntry {
    // What the port opens: /dev/ttyUSB0, or a stable /dev/serial/by-id/... link.
    std::string Path;
    // For a link, the device it leads to; otherwise Path again.
    std::string Device;
    bool operator==(const TSerialDeviceEntry&) const = default;
};

// The serial devices of the machine for the settings dialog: ttyS (only the
// ones with a UART behind them), ttyUSB, ttyACM, ttyAMA and rfcomm nodes in
// number order, then the /dev/serial/by-id links. The folders are parameters
// so that a test can stand in for them.
// Thread: any.
std::vector<TSerialDeviceEntry> ListSerialDevices(const std::filesystem::path& devDir = "/dev",
                                                  const std::filesystem::path& sysTtyDir = "/sys/class/tty");

}  // namespace zentaro
