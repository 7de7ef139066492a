/*
 * Tests the serial-port options dialog against real pseudo-terminal pairs, so every device it
 * lists can actually be opened, held or refused. The fixture opens its TCommPort on one pty and
 * gives the dialog a device listing through a lambda over Devices. Load fills the form from the
 * port. ShowForm runs it modally, or a click on Button1 after Load, and then applies the choice to
 * the port. The tests check which devices the port list offers and in what order, when the problem
 * label explains a device left out, and what Ok or Cancel leave in the port, its device and
 * StatusText. Devices that fail to open are dropped from the list, but the port's own device stays
 * while the port itself holds it.
 */
#include "ui/dialogs/comm_options_form.h"

#include "core/comm/port_diagnosis.h"
#include "core/comm/posix_serial.h"
#include "../../core/comm/serial/pty_pair.h"
#include "../ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zentaro {
namespace {

using test::PtyPair;
using test::Q;
using test::S;

// The visible texts of the combo box's entries, in order; Carried gives the path each entry stands
// for, which can differ from its text.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The paths the port list's items carry, in order.
std::vector<std::string> Carried(const QComboBox* combo)
{
    std::vector<std::string> paths;
    for (int i = 0; i < combo->count(); ++i)
        paths.push_back(S(combo->itemData(i).toString()));
    return paths;
}

// A listing entry for a device named by its own path; the second field is the device a name leads
// to, as the entry built from a symlink further down shows.
TSerialDeviceEntry Node(const std::string& path) { return {path, path}; }

// The whole message given for a device that another holder has open; tests compare full strings,
// so any change to this wording in the form must be made here too.
std::string BusyText(const std::string& path)
{
    return "Zařízení " + path + " právě používá jiný program; ukončete jej a zkuste to znovu.";
}

// Members are built in declaration order: Dispatcher before the Port that uses it, and Port and
// Devices before the Form that reads them.
class CommOptionsFormTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends only this helper, not the calling test; it still marks the test
    // failed, with the path in the message.
    void OpenPortOn(const std::string& path)
    {
        Port.SetPortName(path);
        Port.SetOpen(true);
        ASSERT_TRUE(Port.Open()) << path;
    }

    // Looks the entry up by its item data, the path, because an entry's text may carry a stable
    // name in parentheses after the path.
    void Select(const std::string& path)
    {
        const int index = Form.ComboBox1()->findData(Q(path));
        ASSERT_GE(index, 0) << path;
        Form.ComboBox1()->setCurrentIndex(index);
    }

    // Gives an empty string when no entry is current (index -1), because the invalid QVariant
    // turns into an empty string.
    std::string Current() const { return S(Form.ComboBox1()->currentData().toString()); }

    QTemporaryDir Temp;
    PtyPair InUse;
    PtyPair Free;
    TMainThreadDispatcher Dispatcher;
    TCommPort Port{Dispatcher};
    std::vector<TSerialDeviceEntry> Devices;
    // The lambda returns Devices as it is at each call, so a test may set Devices after the
    // fixture is built and before each Load.
    TCommOptionsForm Form{nullptr, [this] { return Devices; }};
};

TEST_F(CommOptionsFormTest, ListsTheDevicesThatOpenAndThePortInUse)
{
    OpenPortOn(InUse.Path);
    // The port's own device fails the probe because the port holds it, yet the list below still
    // offers it; the form cannot rely on the probe alone for that device.
    ASSERT_EQ(PortOpenProblem(InUse.Path), BusyText(InUse.Path));  // probing the port's own device fails
    // This path never exists, so probing it fails and it is left out without any explanation.
    const std::string missing = S(Temp.path()) + "/ttyUSB9";
    Devices = {Node(InUse.Path), Node(missing), Node(Free.Path)};
    Form.Load(Port);
    // Listing order is kept after the missing entry is dropped: InUse, then Free.
    EXPECT_EQ(Carried(Form.ComboBox1()), (std::vector<std::string>{InUse.Path, Free.Path}));
    EXPECT_EQ(Items(Form.ComboBox1()), (QStringList{Q(InUse.Path), Q(Free.Path)}));
    EXPECT_EQ(Current(), InUse.Path);
    // A missing device needs no explanation, so the label stays hidden.
    EXPECT_TRUE(Form.LabelProblem()->isHidden());
    EXPECT_TRUE(Port.Open());  // listing left the port alone
}

// The port's device is absent from the listing, so the form appends it after the listed devices
// (Free, then InUse) and makes it current.
TEST_F(CommOptionsFormTest, ThePortsDeviceIsOfferedEvenWhereTheListingDoesNotKnowIt)
{
    OpenPortOn(InUse.Path);
    Devices = {Node(Free.Path)};
    Form.Load(Port);
    EXPECT_EQ(Carried(Form.ComboBox1()), (std::vector<std::string>{Free.Path, InUse.Path}));
    EXPECT_EQ(Current(), InUse.Path);
}

// A symlink in the temporary folder points at the free pty; the listing pairs the link with its
// target, the way a stable by-id name stands for a device.
TEST_F(CommOptionsFormTest, ByIdNamesStandBesideTheirDevice)
{
    const std::string name = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const std::string link = S(Temp.path()) + "/" + name;
    std::filesystem::create_symlink(Free.Path, link);
    // Free.Path appears twice in the listing, as itself and as the link's target, yet yields a
    // single entry.
    Devices = {Node(InUse.Path), Node(Free.Path), {link, Free.Path}};

    // The port is only named here, not opened; the dialog still lists it and makes it current.
    Port.SetPortName(InUse.Path);
    Form.Load(Port);
    // The link's file name is shown after two spaces in parentheses, while the entry still carries
    // the device path.
    EXPECT_EQ(Items(Form.ComboBox1()), (QStringList{Q(InUse.Path), Q(Free.Path + "  (" + name + ")")}));
    EXPECT_EQ(Carried(Form.ComboBox1()), (std::vector<std::string>{InUse.Path, Free.Path}));

    // A port set up with the stable name keeps it.
    Port.SetPortName(link);
    Form.Load(Port);
    // With the port named by the link, the same entry carries the link instead, so Ok keeps the
    // stable name.
    EXPECT_EQ(Carried(Form.ComboBox1()), (std::vector<std::string>{InUse.Path, link}));
    EXPECT_EQ(Current(), link);
}

TEST_F(CommOptionsFormTest, CaptionsAndItems)
{
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Nastavení sériové linky"));
    // Fifteen rates; an entry's index equals its TBaudRate value, as the parameterised test
    // compares currentIndex with the enum directly.
    EXPECT_EQ(Items(Form.ComboBox2()),
              (QStringList{"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                           "57600", "115200", "128000", "256000"}));
    EXPECT_EQ(Items(Form.ComboBox3()), (QStringList{"Žádná", "Lichá", "Sudá", "Značka", "Mezera"}));
    // Data bits start at 4, so the index is bits minus 4.
    EXPECT_EQ(Items(Form.ComboBox4()), (QStringList{"4", "5", "6", "7", "8"}));
    // The middle entry uses a decimal comma; its index is sb1_5.
    EXPECT_EQ(Items(Form.ComboBox5()), (QStringList{"1", "1,5", "2"}));
    EXPECT_EQ(Items(Form.ComboBox6()), (QStringList{"Žádné", "Xon/Xoff", "Hardwarové"}));
    for (const QComboBox* combo : {Form.ComboBox1(), Form.ComboBox2(), Form.ComboBox3(), Form.ComboBox4(),
                                   Form.ComboBox5(), Form.ComboBox6()})
        EXPECT_FALSE(combo->isEditable()) << S(combo->objectName());
    EXPECT_EQ(Form.CheckBoxDTR()->text(), QStringLiteral("DTR"));
    EXPECT_EQ(Form.CheckBoxRTS()->text(), QStringLiteral("RTS"));
    EXPECT_EQ(Form.Button1()->text(), QStringLiteral("Ok"));
    EXPECT_EQ(Form.Button2()->text(), QStringLiteral("Cancel"));

    QStringList labels;
    for (const QLabel* label : Form.findChildren<QLabel*>())
        labels << label->text();
    for (const char* caption : {"Sériový port:", "Přenosová rychlost:", "Parita:", "Datové bity:", "Počet stopbitů:",
                                "Řízení toku:", "Signály HW řízení toku:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;

    EXPECT_FALSE(Form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // A fixed 302 by 292; equal minimum and maximum sizes mean the user cannot resize it.
    EXPECT_EQ(Form.size(), QSize(302, 292));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
}

struct SettingsCase {
    const char* Name;
    TBaudRate Baud;
    TParity Parity;
    int Databits;
    TStopbits Stopbits;
    TFlowControl Flow;
    bool DTR, RTS;
    // In the order ComboBox2 to ComboBox6: rate, parity, data bits, stop bits, flow control.
    QStringList Texts;  // what the five lists then show
};

class CommOptionsFormSettings : public CommOptionsFormTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(CommOptionsFormSettings, ShowsThePortsCurrentSettings)
{
    const SettingsCase& c = GetParam();
    Port.SetBaudRate(c.Baud);
    Port.SetParity(c.Parity);
    Port.SetDatabits(c.Databits);
    Port.SetStopbits(c.Stopbits);
    Port.SetFlowControl(c.Flow);
    Port.SetDTR(c.DTR);
    Port.SetRTS(c.RTS);
    Form.Load(Port);
    // For rate, parity, stop bits and flow control the combo index is the enum value itself; for
    // data bits it is offset by 4.
    EXPECT_EQ(Form.ComboBox2()->currentIndex(), c.Baud);
    EXPECT_EQ(Form.ComboBox3()->currentIndex(), c.Parity);
    EXPECT_EQ(Form.ComboBox4()->currentIndex(), c.Databits - 4);
    EXPECT_EQ(Form.ComboBox5()->currentIndex(), c.Stopbits);
    EXPECT_EQ(Form.ComboBox6()->currentIndex(), c.Flow);
    EXPECT_EQ((QStringList{Form.ComboBox2()->currentText(), Form.ComboBox3()->currentText(),
                           Form.ComboBox4()->currentText(), Form.ComboBox5()->currentText(),
                           Form.ComboBox6()->currentText()}),
              c.Texts);
    EXPECT_EQ(Form.CheckBoxDTR()->isChecked(), c.DTR);
    EXPECT_EQ(Form.CheckBoxRTS()->isChecked(), c.RTS);
}

// The cases cover both ends of every list: the lowest and highest rate, 4 and 5 data bits, every
// stop-bit value and every flow mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommOptionsFormSettings,
    ::testing::Values(
        SettingsCase{"Defaults", cbr19200, paNone, 8, sb1_0, fcNone, false, false,
                     {"19200", "Žádná", "8", "1", "Žádné"}},
        SettingsCase{"Hardware", cbr57600, paEven, 7, sb2_0, fcHardware, true, false,
                     {"57600", "Sudá", "7", "2", "Hardwarové"}},
        SettingsCase{"Lowest", cbr110, paMark, 4, sb1_5, fcSoftware, false, true,
                     {"110", "Značka", "4", "1,5", "Xon/Xoff"}},
        SettingsCase{"Highest", cbr256000, paSpace, 5, sb1_0, fcNone, true, true,
                     {"256000", "Mezera", "5", "1", "Žádné"}}),
    test::TCaseName());

TEST_F(CommOptionsFormTest, OkAppliesEverySettingAndReopensOnTheChosenDevice)
{
    OpenPortOn(InUse.Path);
    Port.SetDTR(true);
    Devices = {Node(InUse.Path), Node(Free.Path)};
    // With a zero delay and the form as context, the lambda runs once ShowForm's modal loop is
    // going, so it works on the shown dialog; called directly instead, ShowForm would block before
    // anything could be clicked.
    QTimer::singleShot(0, &Form, [this] {
        Select(Free.Path);
        Form.ComboBox2()->setCurrentIndex(cbr115200);
        Form.ComboBox3()->setCurrentIndex(paOdd);
        // Seven data bits at index 7 - 4 = 3.
        Form.ComboBox4()->setCurrentIndex(7 - 4);
        Form.ComboBox5()->setCurrentIndex(sb2_0);
        Form.ComboBox6()->setCurrentIndex(fcSoftware);
        Form.CheckBoxDTR()->setChecked(false);
        Form.CheckBoxRTS()->setChecked(true);
        Form.Button1()->click();
    });
    // ASSERT, so the port checks below are skipped if the dialog was not accepted.
    ASSERT_EQ(Form.ShowForm(Port), QDialog::Accepted);

    EXPECT_TRUE(Port.Open());
    EXPECT_EQ(Port.PortName(), Free.Path);
    EXPECT_EQ(Port.BaudRate(), cbr115200);
    EXPECT_EQ(Port.Parity(), paOdd);
    EXPECT_EQ(Port.Databits(), 7);
    EXPECT_EQ(Port.Stopbits(), sb2_0);
    EXPECT_EQ(Port.FlowControl(), fcSoftware);
    EXPECT_FALSE(Port.DTR());
    EXPECT_TRUE(Port.RTS());
    EXPECT_EQ(S(Form.StatusText()), "");

    // The device was opened with them, and the old one was let go.
    const auto line = ReadTermios(Free.Slave);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->OSpeed, 115200u);
    // A pseudo-terminal forces 8 bits without parity; the rest shows.
    EXPECT_EQ(line->CFlag & (PARODD | CSTOPB), unsigned{PARODD | CSTOPB});
    // IXON set shows that software flow control was applied.
    EXPECT_NE(line->IFlag & IXON, 0u);
    // Free is now held by our port, so probing it reports it busy, while InUse, the old device,
    // probes clear.
    EXPECT_EQ(PortOpenProblem(Free.Path), BusyText(Free.Path));
    EXPECT_EQ(PortOpenProblem(InUse.Path), "");
}

TEST_F(CommOptionsFormTest, OkOpensAPortThatWasClosed)
{
    Port.SetPortName(Free.Path);
    Devices = {Node(Free.Path)};
    Form.Load(Port);
    ASSERT_EQ(Current(), Free.Path);
    // Load followed by a direct click on Ok applies the choice without running ShowForm.
    Form.Button1()->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_TRUE(Port.Open());
    EXPECT_EQ(S(Form.StatusText()), "");
}

TEST_F(CommOptionsFormTest, OkOnADeviceThatWillNotOpenLeavesThePortClosedWithTheReason)
{
    OpenPortOn(InUse.Path);
    Devices = {Node(InUse.Path), Node(Free.Path)};
    Form.Load(Port);
    Select(Free.Path);
    Form.ComboBox2()->setCurrentIndex(cbr9600);
    // Another program takes the device while the dialog is up.
    int error = 0;
    // The second open stands in for another program; it stays held through `other` for the rest of
    // the test, and error carries the failure code for the message.
    const auto other = TSerialDevice::Open(Free.Path, error);
    ASSERT_NE(other, nullptr) << error;

    Form.Button1()->click();
    // The new device is busy, so the port stays closed. Its name and rate are still set to the
    // choice, and the old device has already been let go.
    EXPECT_FALSE(Port.Open());
    EXPECT_EQ(Port.PortName(), Free.Path);
    EXPECT_EQ(Port.BaudRate(), cbr9600);
    EXPECT_EQ(S(Form.StatusText()), BusyText(Free.Path));
    EXPECT_EQ(PortOpenProblem(InUse.Path), "");
}

// The parameter is whether the port is open before the dialog.
class CommOptionsFormCancel : public CommOptionsFormTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CommOptionsFormCancel, CancelLeavesThePortAsItWas)
{
    const bool open = GetParam();
    Port.SetPortName(InUse.Path);
    Port.SetBaudRate(cbr38400);
    Port.SetDTR(true);
    if (open)
        OpenPortOn(InUse.Path);
    Devices = {Node(InUse.Path), Node(Free.Path)};
    Form.Load(Port);
    Select(Free.Path);
    Form.ComboBox2()->setCurrentIndex(cbr300);
    Form.ComboBox3()->setCurrentIndex(paEven);
    // Index 0 is 4 data bits.
    Form.ComboBox4()->setCurrentIndex(0);
    Form.ComboBox5()->setCurrentIndex(sb2_0);
    Form.ComboBox6()->setCurrentIndex(fcHardware);
    Form.CheckBoxDTR()->setChecked(false);
    Form.CheckBoxRTS()->setChecked(true);

    Form.Button2()->click();
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    // Cancel leaves the port open or closed just as it was, and every setting as before, despite
    // all the changes made in the form.
    EXPECT_EQ(Port.Open(), open);
    EXPECT_EQ(Port.PortName(), InUse.Path);
    EXPECT_EQ(Port.BaudRate(), cbr38400);
    EXPECT_EQ(Port.Parity(), paNone);
    EXPECT_EQ(Port.Databits(), 8);
    EXPECT_EQ(Port.Stopbits(), sb1_0);
    EXPECT_EQ(Port.FlowControl(), fcNone);
    EXPECT_TRUE(Port.DTR());
    EXPECT_FALSE(Port.RTS());
    EXPECT_EQ(S(Form.StatusText()), "");
    // Cancel did not take the device chosen in the list.
    EXPECT_EQ(PortOpenProblem(Free.Path), "");
}

INSTANTIATE_TEST_SUITE_P(States, CommOptionsFormCancel, ::testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "Open" : "Closed"); });

TEST_F(CommOptionsFormTest, WithNoDeviceToOfferOkKeepsThePortClosedAndItsName)
{
    // A name that does not exist, with an empty listing, leaves the port list empty.
    const std::string gone = S(Temp.path()) + "/ttyUSB0";
    Port.SetPortName(gone);
    Devices = {};
    Form.Load(Port);
    EXPECT_EQ(Form.ComboBox1()->count(), 0);
    EXPECT_TRUE(Form.LabelProblem()->isHidden());  // nothing there is no riddle
    Form.ComboBox2()->setCurrentIndex(cbr4800);

    Form.Button1()->click();
    EXPECT_FALSE(Port.Open());
    // No device to offer: Ok keeps the old name, applies the other settings (the rate here) and
    // leaves the port closed, with a status message.
    EXPECT_EQ(Port.PortName(), gone);
    EXPECT_EQ(Port.BaudRate(), cbr4800);
    EXPECT_EQ(S(Form.StatusText()), "Nebyl nalezen žádný sériový port, který lze otevřít; port zůstává zavřený.");
}

TEST_F(CommOptionsFormTest, APortsDeviceHeldElsewhereIsExplainedAndNotChosenForTheUser)
{
    // The port is only named, so its device is held solely by `other`; it fails the probe and is
    // dropped from the list, unlike a device held by the port itself.
    Port.SetPortName(InUse.Path);
    int error = 0;
    auto other = TSerialDevice::Open(InUse.Path, error);
    ASSERT_NE(other, nullptr) << error;
    Devices = {Node(InUse.Path), Node(Free.Path)};
    Form.Load(Port);
    EXPECT_EQ(Carried(Form.ComboBox1()), (std::vector<std::string>{Free.Path}));
    // Index -1: nothing is chosen for the user, so Ok cannot silently switch to another device.
    EXPECT_EQ(Form.ComboBox1()->currentIndex(), -1);
    EXPECT_FALSE(Form.LabelProblem()->isHidden());
    EXPECT_EQ(S(Form.LabelProblem()->text()), BusyText(InUse.Path));
    // The reason fits: the dialog grows instead of cutting it off.
    EXPECT_EQ(Form.width(), 302);
    // Width stays 302 while the height grows to at least what the layout needs for the label's
    // text at that width.
    EXPECT_GE(Form.height(), Form.layout()->totalHeightForWidth(302));

    Form.Button1()->click();
    EXPECT_FALSE(Port.Open());
    EXPECT_EQ(Port.PortName(), InUse.Path);
    // With no entry chosen, Ok keeps the port closed under its old name.
    EXPECT_EQ(S(Form.StatusText()), "Nebyl vybrán žádný sériový port; port zůstává zavřený.");

    // Once the other program lets go, the device is offered and chosen again
    // and the dialog returns to its size.
    other.reset();
    Form.Load(Port);
    EXPECT_TRUE(Form.LabelProblem()->isHidden());
    EXPECT_EQ(Current(), InUse.Path);
    EXPECT_EQ(Form.size(), QSize(302, 292));
}

// Permission is the reason a user can fix alone, so a device left out for
// it is explained even when it is not the port's. The superuser is never
// refused, so this runs only for an ordinary account.
TEST_F(CommOptionsFormTest, ADeviceLeftOutForLackOfPermissionIsExplained)
{
    // The effective user is root.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser opens any device";
    // Mode 0060 grants read and write to the group only, so our process, the owner, is refused.
    ASSERT_EQ(chmod(Free.Path.c_str(), 0060), 0);  // its group may, its owner (we) may not
    const std::string reason = PortOpenProblem(Free.Path);
    // Makes sure the refusal is diagnosed as missing permission, the case the label explains for
    // devices other than the port's.
    ASSERT_EQ(DiagnosePort(Free.Path).Kind, TPortProblemKind::NoPermission);
    OpenPortOn(InUse.Path);
    Devices = {Node(InUse.Path), Node(Free.Path)};
    Form.Load(Port);
    // Free is left out, and the label shows the permission reason even though Free is not the
    // port's device.
    EXPECT_EQ(Carried(Form.ComboBox1()), (std::vector<std::string>{InUse.Path}));
    EXPECT_FALSE(Form.LabelProblem()->isHidden());
    EXPECT_EQ(S(Form.LabelProblem()->text()), reason);
}

// A typed network address wins over the list; one that is not an address
// is refused in the dialog, with the port left as it was.
TEST_F(CommOptionsFormTest, ANetworkPortIsTypedAndChecked)
{
    OpenPortOn(InUse.Path);
    Devices = {Node(InUse.Path), Node(Free.Path)};
    Form.Load(Port);
    EXPECT_EQ(S(Form.EditNetworkPort()->text()), "");

    // Port number 99999 is out of range: the dialog stays up, the port stays open on InUse, and
    // the label names the allowed range.
    Form.EditNetworkPort()->setText(QStringLiteral("rfc2217://lift7:99999"));
    Form.Button1()->click();
    EXPECT_NE(Form.result(), QDialog::Accepted);
    EXPECT_TRUE(Port.Open());
    EXPECT_EQ(Port.PortName(), InUse.Path);
    EXPECT_FALSE(Form.LabelProblem()->isHidden());
    EXPECT_TRUE(Form.LabelProblem()->text().contains(QStringLiteral("port musí být číslo 1 až 65535")))
        << S(Form.LabelProblem()->text());

    // Nobody listens on port 1: the open does not wait for that, the
    // connection's failure comes later, as a lost device.
    Form.EditNetworkPort()->setText(QStringLiteral("  tcp://127.0.0.1:1 "));
    Form.Button1()->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(Port.PortName(), "tcp://127.0.0.1:1");
    EXPECT_EQ(S(Form.StatusText()), "");

    // Shown again in its field, and not among the devices.
    Port.SetOpen(false);
    Form.Load(Port);
    EXPECT_EQ(S(Form.EditNetworkPort()->text()), "tcp://127.0.0.1:1");
    EXPECT_EQ(Carried(Form.ComboBox1()), (std::vector<std::string>{InUse.Path, Free.Path}));
    // The address is shown in its field and matches no device entry, so no entry is current.
    EXPECT_EQ(Form.ComboBox1()->currentIndex(), -1);

    // Picking a device means the device, not the address left in the field.
    Select(Free.Path);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's pick
    // would; that pick clears the address field, and Ok then opens the device.
    emit Form.ComboBox1()->activated(Form.ComboBox1()->currentIndex());
    EXPECT_EQ(S(Form.EditNetworkPort()->text()), "");
    Form.Button1()->click();
    EXPECT_EQ(Port.PortName(), Free.Path);
    EXPECT_TRUE(Port.Open());
}

}  // namespace
}  // namespace zentaro
