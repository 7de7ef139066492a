#pragma once

#include "core/settings/confirmations.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zentaro {

// Asks one of the program's numbered questions, or answers it from memory
// when the user chose "do the same next time". Owns the definitions.
// Thread: the main thread.
class TConfirmationForm : public QDialog {
    Q_OBJECT
public:
    // parent: the main window, which the dialog is centred on.
    explicit TConfirmationForm(QWidget* parent = nullptr);
    ~TConfirmationForm() override;

    TConfirmMessageList& ConfirmMessages() { return *FConfirmMessages; }
    const TConfirmMessageList& ConfirmMessages() const { return *FConfirmMessages; }

    // Asks definition index with its text filled from args; returns mrYes,
    // mrNo, mrCancel, or mrNone when the dialog was closed without a button.
    int ShowDialog(std::size_t index, const std::vector<std::string>& args = {});
    // The answer of the last question.
    int ModalResult() const { return FModalResult; }

    QPushButton* BitBtnYes() const { return FBitBtnYes; }
    QPushButton* BitBtnNo() const { return FBitBtnNo; }
    QPushButton* BitBtnCancel() const { return FBitBtnCancel; }
    QCheckBox* CheckBoxAutoEnable() const { return FCheckBoxAutoEnable; }
    QLabel* LabelDescription() const { return FLabelDescription; }

    // Escape and the title bar's close button end up here.
    void reject() override;

private:
    void Answer(int result);
    void LayOut(const TConfirmMessage& m);

    std::unique_ptr<TConfirmMessageList> FConfirmMessages;
    int FModalResult = mrNone;

    QLabel* FPicture = nullptr;
    QLabel* FLabelDescription = nullptr;
    QCheckBox* FCheckBoxAutoEnable = nullptr;
    QPushButton* FBitBtnYes = nullptr;
    QPushButton* FBitBtnNo = nullptr;
    QPushButton* FBitBtnCancel = nullptr;
};

}  // namespace zentaro
