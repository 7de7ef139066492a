#include "ui/app/error_box.h"

#include <QMessageBox>

namespace zentaro {

void ShowErrorBox(const QString& message, QWidget* parent)
{
    QMessageBox::critical(parent, QStringLiteral("Zentaro"), message);
}

QString ExceptionMessage(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Neznámá chyba.");
}

bool CallReportingErrors(const std::function<void()>& call, const TErrorReporter& report)
{
    try {
        call();
        return true;
    } catch (...) {
        const QString message = ExceptionMessage(std::current_exception());
        if (report)
            report(message);
        else
            ShowErrorBox(message);
    }
    return false;
}

}  // namespace zentaro
