#pragma once

#include <string>

namespace zentaro {

// Why a serial device cannot be used, sorted by what the user can do about it.
enum class TPortProblemKind { None, Missing, NotTerminal, Busy, NoPermission, NoHardware, Other };

struct TPortDiagnosis {
    TPortProblemKind Kind = TPortProblemKind::None;
    // One Czech sentence naming the device and the reason; empty for None.
    std::string Text;
};

// Tries the device the way the port opens it (read and write, no controlling
// terminal, non-blocking) and closes it at once; the line settings are never
// touched. A device that another program holds (its lock or its exclusive
// mode) counts as busy even where this process could get past that.
// Thread: any.
TPortDiagnosis DiagnosePort(const std::string& devicePath);

// DiagnosePort's text: empty when the device can be opened.
std::string PortOpenProblem(const std::string& devicePath);

// The sentence for a failed open of devicePath with errno error. group is the
// group whose members may read and write the device (empty when there is no
// such group), which the user can join to get access.
TPortDiagnosis PortProblemFromError(const std::string& devicePath, int error, const std::string& group);

// The group of the node at path when it grants reading and writing and is not
// the superuser's; empty otherwise (also when path does not exist).
std::string DeviceAccessGroup(const std::string& path);

}  // namespace zentaro
