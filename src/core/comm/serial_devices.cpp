/*
 * Lists serial device nodes from a /dev-like folder. A name counts when it is one of the known
 * prefixes followed by one to six digits, and a ttyS node also needs a nonzero UART type in sysfs.
 * Nodes are sorted by prefix order and then by number. After them come the by-id links that
 * resolve to an existing target, sorted by link path. An error while iterating a folder quietly
 * ends that scan and keeps whatever was collected so far.
 */
#include "core/comm/serial_devices.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>
#include <tuple>

namespace zentaro {

namespace {

// The array order is the sort order, because the prefix index is the first element of each tuple:
// ttyS first, rfcomm last.
constexpr std::array<const char*, 5> SerialPrefixes = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};

// Index of the prefix and the number of a serial node name, or -1.
std::pair<int, unsigned long> ClassifyName(const std::string& name)
{
    for (std::size_t i = 0; i < SerialPrefixes.size(); ++i) {
        const std::string prefix = SerialPrefixes[i];
        // The name must be longer than the prefix, so a bare "ttyS" is skipped.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        // At most six digits, so stoul cannot overflow. "ttyUSB0" gives (1, 0), while "ttyS1a" is
        // skipped.
        if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        return {static_cast<int>(i), std::stoul(digits)};
    }
    return {-1, 0};
}

// Every machine has a row of ttyS nodes; only those whose UART type is known
// are real ports. Without sysfs information the node is offered anyway.
bool HasUart(const std::filesystem::path& sysTtyDir, const std::string& name)
{
    std::ifstream type(sysTtyDir / name / "type");
    if (!type)
        return true;
    int value = 0;
    type >> value;
    // An unreadable value or 0 hides the node: type 0 is hidden, type 4 is offered.
    return !type.fail() && value != 0;
}

}  // namespace

std::vector<TSerialDeviceEntry> ListSerialDevices(const std::filesystem::path& devDir,
                                                  const std::filesystem::path& sysTtyDir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::tuple<int, unsigned long, std::string>> nodes;
    for (fs::directory_iterator it(devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto [kind, number] = ClassifyName(name);
        if (kind < 0)
            continue;
        if (kind == 0 && !HasUart(sysTtyDir, name))
            continue;
        nodes.emplace_back(kind, number, it->path().string());
    }
    // Tuples compare numerically by number, so ttyS2 comes before ttyS10, which a string sort
    // would reverse.
    std::sort(nodes.begin(), nodes.end());

    std::vector<TSerialDeviceEntry> result;
    for (const auto& node : nodes)
        result.push_back({std::get<2>(node), std::get<2>(node)});

    std::vector<TSerialDeviceEntry> links;
    for (fs::directory_iterator it(devDir / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        // canonical follows the whole chain of links, and a missing target sets linkError.
        const fs::path target = fs::canonical(it->path(), linkError);
        if (linkError)
            continue;  // a dangling link: the device is gone
        links.push_back({it->path().string(), target.string()});
    }
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
    result.insert(result.end(), links.begin(), links.end());
    return result;
}

}  // namespace zentaro
