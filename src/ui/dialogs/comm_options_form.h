#pragma once

#include "core/comm/comm_port.h"
#include "core/comm/serial_devices.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zentaro {

// The serial port and its line settings. The port list offers the serial
// devices of this machine that can be opened now, each with its
// /dev/serial/by-id name beside it so that a technician recognises the
// adapter, plus the device the port has open. "Ok" closes the port, sets
// every property and opens it again; "Cancel" changes nothing. Saving the
// settings is the caller's business. A network port (rfc2217://HOST:PORT or
// tcp://HOST:PORT) typed in its own field wins over the list, and picking a
// device in the list empties the field; "Ok" refuses an address that is not
// valid and says why.
// Thread: the main thread.
class TCommOptionsForm : public QDialog {
    Q_OBJECT
public:
    using TDeviceLister = std::function<std::vector<TSerialDeviceEntry>()>;

    // An empty lister lists the machine's devices (ListSerialDevices).
    explicit TCommOptionsForm(QWidget* parent = nullptr, TDeviceLister lister = {});

    // Load, then the dialog; QDialog::Accepted when "Ok" applied the choice.
    int ShowForm(TCommPort& port);
    // Fills the dialog from port, which it then edits until the next Load.
    void Load(TCommPort& port);
    // After "Ok": empty when the port opened, otherwise why it did not, for
    // the main window's status bar.
    QString StatusText() const { return FStatusText; }

    QComboBox* ComboBox1() const { return FComboBox1; }
    QLineEdit* EditNetworkPort() const { return FEditNetworkPort; }
    QComboBox* ComboBox2() const { return FComboBox2; }
    QComboBox* ComboBox3() const { return FComboBox3; }
    QComboBox* ComboBox4() const { return FComboBox4; }
    QComboBox* ComboBox5() const { return FComboBox5; }
    QComboBox* ComboBox6() const { return FComboBox6; }
    QCheckBox* CheckBoxDTR() const { return FCheckBoxDTR; }
    QCheckBox* CheckBoxRTS() const { return FCheckBoxRTS; }
    QPushButton* Button1() const { return FButton1; }
    QPushButton* Button2() const { return FButton2; }
    // Why the port's device is not offered, or why devices were left out
    // for lack of permission; hidden when there is nothing to say.
    QLabel* LabelProblem() const { return FLabelProblem; }

private:
    void FillPorts(const TCommPort& port);
    void ShowProblem(const std::string& text);
    void Button1Click();

    TDeviceLister FLister;
    TCommPort* FCommPort = nullptr;
    QString FStatusText;

    QComboBox* FComboBox1 = nullptr;
    QLineEdit* FEditNetworkPort = nullptr;
    QComboBox* FComboBox2 = nullptr;
    QComboBox* FComboBox3 = nullptr;
    QComboBox* FComboBox4 = nullptr;
    QComboBox* FComboBox5 = nullptr;
    QComboBox* FComboBox6 = nullptr;
    QCheckBox* FCheckBoxDTR = nullptr;
    QCheckBox* FCheckBoxRTS = nullptr;
    QPushButton* FButton1 = nullptr;
    QPushButton* FButton2 = nullptr;
    QLabel* FLabelProblem = nullptr;
};

}  // namespace zentaro
