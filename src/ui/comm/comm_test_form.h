#pragma once

#include "core/comm/comm_pin.h"
#include "core/format/ole_date.h"
#include "ui/comm/comm_data_rows.h"
#include "ui/comm/data_record_list.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableView;
class QTimer;

namespace zentaro {

class TCommDataModel;
class TCommMonitoringFrame;
class TCommSerialPort;

// The communication monitor ("Sledování komunikace"): while "Záznam aktivní"
// is checked it records every block passing the serial adapter's pin (tab
// "Data") and every frame the receiver delivers (tab "Rámce"), lists them
// newest first with time, direction and bytes in a chosen number format, and
// sends hexadecimal bytes typed by the user to the line.
//
// The taps it hangs on the two pins run in the data path, so recording costs
// one copy per block; rows are formatted only when the list shows them and
// the list's length follows the records every 50 ms.
//
// Sending is refused, with a message beside the button, on the "Rámce" tab
// and while the port is closed: a closed port would take nothing and the
// user would not know.
//
// The adapter and the receiver must outlive the form.
// Thread: the main thread.
class TCommTestForm : public QWidget {
    Q_OBJECT
public:
    // adapter: the engine's CommPort (its Pin is tapped and sent to);
    // receiver: the engine's CommMonitoringFrame (its PinFrame is tapped).
    TCommTestForm(TCommSerialPort& adapter, TCommMonitoringFrame& receiver, QWidget* parent = nullptr);
    ~TCommTestForm() override;

    static constexpr int RefreshIntervalMs = 50;
    enum TTab { TabData = 0, TabFrames = 1 };

    TDataRecordList RawData;
    TDataRecordList FrameData;

    TDataDisplayType DataDisplayType() const;
    // What the radio buttons do: the button of the type becomes checked.
    void SetDataDisplayType(TDataDisplayType type);

    // Record times; the local clock unless a test sets its own.
    std::function<TDateTime()> Clock = &Now;

    // The taps.
    void LogRawData(TMemoryStreamEx& stream, TDataDiretion direction);
    void LogFrameData(TMemoryStreamEx& stream, TDataDiretion direction);
    bool Recording() const { return FRecording; }

    // Repaints the rows in view.
    void ListView1Refresh();
    // What the timer does: the row count follows the selected list. A user
    // scrolled away from the top keeps the rows in view while new ones come.
    void SyncRowCount();
    // What "Odeslat data" does.
    void SendData();
    // What "Vyprázdnit" does.
    void ClearData();

    QTabBar* TabControl1() const { return FTabControl1; }
    QTableView* ListView1() const { return FListView1; }
    TCommDataModel* Model() const { return FModel; }
    QRadioButton* RadioButton1() const { return FRadioButton1; }
    QRadioButton* RadioButtonDec() const { return FRadioButtonDec; }
    QRadioButton* RadioButtonASCII() const { return FRadioButtonASCII; }
    QRadioButton* RadioButton4() const { return FRadioButton4; }
    QLineEdit* Edit1() const { return FEdit1; }
    QPushButton* ButtonSend() const { return FButtonSend; }
    QPushButton* ButtonClear() const { return FButtonClear; }
    QCheckBox* CheckBoxActive() const { return FCheckBoxActive; }
    // Why nothing was sent, or how much was.
    QLabel* LabelSendResult() const { return FLabelSendResult; }
    QTimer* Timer1() const { return FTimer1; }

    QSize sizeHint() const override;

private:
    void SetRecording(bool on);
    void TabControl1Change(int index);
    const TDataRecordList& SelectedList() const;
    void ShowSendResult(const QString& text, bool refused);

    TCommSerialPort& FAdapter;
    TCommMonitoringFrame& FReceiver;
    bool FRecording = false;

    QTabBar* FTabControl1 = nullptr;
    QTableView* FListView1 = nullptr;
    TCommDataModel* FModel = nullptr;
    QRadioButton* FRadioButton1 = nullptr;
    QRadioButton* FRadioButtonDec = nullptr;
    QRadioButton* FRadioButtonASCII = nullptr;
    QRadioButton* FRadioButton4 = nullptr;
    QLineEdit* FEdit1 = nullptr;
    QPushButton* FButtonSend = nullptr;
    QPushButton* FButtonClear = nullptr;
    QCheckBox* FCheckBoxActive = nullptr;
    QLabel* FLabelSendResult = nullptr;
    QTimer* FTimer1 = nullptr;
};

}  // namespace zentaro
