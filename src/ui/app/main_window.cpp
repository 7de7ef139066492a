#include "ui/app/main_window.h"

namespace zentaro {

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zentaro"));
    resize(1024, 700);
}

}  // namespace zentaro
