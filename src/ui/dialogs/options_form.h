#pragma once

#include "core/engine/monitoring.h"
#include "core/settings/confirmations.h"
#include "ui/lists/list_view_sort.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace zentaro {


// The general settings the dialog edits. They belong to the main window and
// the engine; the caller copies them in and out.
struct TGeneralOptions {
    bool ReopenLastOpenedFile = true;
    bool AutostartRecording = true;
    bool DontAskForNameOnSave = true;
    bool ContinuousSaveMode = true;
    // Seconds between continuous saves; 0 stops them.
    std::int32_t ContinuousSavePeriod = ContinuousSavePeriodSetting.Default;
    std::string DataDirectory;
    TRecordMode RecordMode = static_cast<TRecordMode>(RecordModeSetting.Default);
    std::int32_t RecordTimeBeforeEvent = RecordTimeBeforeEventSetting.Default;
    std::int32_t RecordTimeAfterEvent = RecordTimeAfterEventSetting.Default;
    std::int32_t RecordTimeBeforeChange = RecordTimeBeforeChangeSetting.Default;
    std::int32_t RecordTimeAfterChange = RecordTimeAfterChangeSetting.Default;
};

// The options dialog: the general settings on the page "Obecné", which
// "Uložit" applies and "Zrušit" drops, and on the page "Potvrzování" the
// program's questions, whose switches take effect as soon as they are
// ticked. Its placement is remembered under the name "OptionsForm" when the
// main window attaches it to its TPersistentForm.
// Thread: the main thread.
class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // confirmations must outlive the dialog.
    explicit TOptionsForm(TConfirmMessageList& confirmations, QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // Load, then the dialog; on "Uložit" writes the values back and returns true.
    bool ShowForm(TGeneralOptions& options);
    // Fills the controls and refreshes the questions.
    void Load(const TGeneralOptions& options);
    // What the controls say; the time windows also while their spin boxes
    // are disabled.
    TGeneralOptions Values() const;

    // The folder dialog ("Vyberte složku"), starting at start (empty: no
    // particular folder); returns the chosen folder, empty when cancelled.
    std::function<QString(const QString& start)> ChooseFolder;

    QTabWidget* PageControl1() const { return FPageControl1; }
    QCheckBox* CheckBox1() const { return FCheckBox1; }
    QCheckBox* CheckBox2() const { return FCheckBox2; }
    QCheckBox* CheckBox3() const { return FCheckBox3; }
    QCheckBox* CheckBox4() const { return FCheckBox4; }
    QSpinBox* SpinEdit1() const { return FSpinEdit1; }
    QSpinBox* SpinEdit2() const { return FSpinEdit2; }
    QSpinBox* SpinEdit3() const { return FSpinEdit3; }
    QSpinBox* SpinEdit4() const { return FSpinEdit4; }
    QSpinBox* SpinEdit5() const { return FSpinEdit5; }
    QRadioButton* RadioButtonRecordAll() const { return FRadioButtonRecordAll; }
    QRadioButton* RadioButtonRecordEvent() const { return FRadioButtonRecordEvent; }
    QRadioButton* RadioButtonRecordChange() const { return FRadioButtonRecordChange; }
    QLineEdit* Edit1() const { return FEdit1; }
    QPushButton* ButtonWorkDirSelect() const { return FButtonWorkDirSelect; }
    QPushButton* ButtonSave() const { return FButtonSave; }
    QPushButton* ButtonCancel() const { return FButtonCancel; }
    QTableView* ListViewConfirmMessage() const { return FListViewConfirmMessage; }
    TListViewSort& ConfirmMessageSort() const { return *FConfirmMessageSort; }

private:
    QWidget* CreateGeneralPage();
    QWidget* CreateConfirmPage();
    void RadioButtonClick();
    void ButtonWorkDirSelectClick();
    int CompareConfirmMessages(const TConfirmMessage* m1, const TConfirmMessage* m2) const;

    TConfirmMessageList& FConfirmations;

    QTabWidget* FPageControl1 = nullptr;
    QCheckBox* FCheckBox1 = nullptr;
    QCheckBox* FCheckBox2 = nullptr;
    QCheckBox* FCheckBox3 = nullptr;
    QCheckBox* FCheckBox4 = nullptr;
    QSpinBox* FSpinEdit1 = nullptr;
    QSpinBox* FSpinEdit2 = nullptr;
    QSpinBox* FSpinEdit3 = nullptr;
    QSpinBox* FSpinEdit4 = nullptr;
    QSpinBox* FSpinEdit5 = nullptr;
    QRadioButton* FRadioButtonRecordAll = nullptr;
    QRadioButton* FRadioButtonRecordEvent = nullptr;
    QRadioButton* FRadioButtonRecordChange = nullptr;
    QLineEdit* FEdit1 = nullptr;
    QPushButton* FButtonWorkDirSelect = nullptr;
    QPushButton* FButtonSave = nullptr;
    QPushButton* FButtonCancel = nullptr;
    QTableView* FListViewConfirmMessage = nullptr;
    TListViewSortOf<TConfirmMessage>* FConfirmMessageSort = nullptr;
};

}  // namespace zentaro
