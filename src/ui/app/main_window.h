#pragma once

#include <QMainWindow>

namespace zentaro {

// The program's main window. Thread: the main thread.
class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
};

}  // namespace zentaro
