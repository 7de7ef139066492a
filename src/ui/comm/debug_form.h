#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace zentaro {

// The debug window ("Ladící okno"): a choice of faults to simulate on the
// incoming data and a rate. Nothing reads the choice: no fault ever reaches
// the data path.
// Thread: the main thread.
class TDebugForm : public QWidget {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);

    QLabel* Label1() const { return FLabel1; }
    QComboBox* ComboBox1() const { return FComboBox1; }
    QLineEdit* Edit1() const { return FEdit1; }

    QSize sizeHint() const override;

private:
    QLabel* FLabel1 = nullptr;
    QComboBox* FComboBox1 = nullptr;
    QLineEdit* FEdit1 = nullptr;
};

}  // namespace zentaro
