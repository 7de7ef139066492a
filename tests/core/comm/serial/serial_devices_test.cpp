/*
 * Tests ListSerialDevices against a fake device tree that lives in a fresh temporary folder. The
 * dev folder holds plain files standing in for device nodes, plus a serial/by-id folder of links,
 * and the sys folder holds per-node type files. The fixture builds the tree before each test and
 * removes it afterwards. Each test fills the tree, calls ListSerialDevices(dev, sys) and compares
 * the whole list of path and target pairs it returns.
 */
#include "core/comm/serial_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zentaro {
namespace {

namespace fs = std::filesystem;

class SerialDevicesTest : public ::testing::Test {
protected:
    SerialDevicesTest()
    {
        char pattern[] = "/tmp/zentaro-serial-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal; Root keeps a copy of the resulting path.
        Root = mkdtemp(pattern);
        Dev = Root / "dev";
        Sys = Root / "sys";
        fs::create_directories(Dev / "serial" / "by-id");
        fs::create_directories(Sys);
    }
    ~SerialDevicesTest() override { fs::remove_all(Root); }

    // One zero byte is enough to make the file exist; the test expects the listing to take such a
    // file as a node.
    void Node(const std::string& name) { std::ofstream(Dev / name).put('\0'); }
    void UartType(const std::string& name, const std::string& type)
    {
        fs::create_directories(Sys / name);
        std::ofstream(Sys / name / "type") << type << "\n";
    }
    std::string D(const std::string& name) const { return (Dev / name).string(); }

    fs::path Root, Dev, Sys;
};

TEST_F(SerialDevicesTest, ListsSerialNodesInNumberOrderThenStableLinks)
{
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyS0", "ttyS1", "ttyS2", "ttyACM0", "ttyAMA0",
                             "rfcomm1", "tty0", "tty1", "ttyprintk", "ttyUSB", "ttySx1", "null"})
        Node(name);
    UartType("ttyS0", "4");
    UartType("ttyS1", "0");  // a placeholder without a UART
    // ttyS2 has no sysfs entry: offered, nothing says it is not there
    fs::create_symlink("../../ttyUSB2", Dev / "serial" / "by-id" / "usb-Maker_Adapter_123-if00-port0");
    // ttyUSB9 is never created, so this link dangles; the expected list leaves it out.
    fs::create_symlink("../../ttyUSB9", Dev / "serial" / "by-id" / "usb-Gone_Adapter-if00-port0");

    const auto list = ListSerialDevices(Dev, Sys);
    // Expected: ttyS1 (type 0), tty0, tty1, ttyprintk, ttyUSB, ttySx1 and null are dropped;
    // numbers sort numerically (ttyUSB2 before ttyUSB10); by-id links come last, paired with their
    // canonical target.
    const std::vector<TSerialDeviceEntry> expected = {
        {D("ttyS0"), D("ttyS0")},
        {D("ttyS2"), D("ttyS2")},
        {D("ttyUSB2"), D("ttyUSB2")},
        {D("ttyUSB10"), D("ttyUSB10")},
        {D("ttyACM0"), D("ttyACM0")},
        {D("ttyAMA0"), D("ttyAMA0")},
        {D("rfcomm1"), D("rfcomm1")},
        {D("serial/by-id/usb-Maker_Adapter_123-if00-port0"), fs::canonical(Dev / "ttyUSB2").string()},
    };
    EXPECT_EQ(list, expected);
}

TEST_F(SerialDevicesTest, MissingFoldersGiveAnEmptyList)
{
    // Folders that do not exist must give an empty list rather than a failure.
    EXPECT_TRUE(ListSerialDevices(Root / "nothing", Root / "nothing").empty());
}

}  // namespace
}  // namespace zentaro
