#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace zentaro {

// Receives the message of a failure that reached the top of a command.
using TErrorReporter = std::function<void(const QString& message)>;

// The program's standard error box: a critical message box titled "Zentaro"
// with the failure's own text. Thread: the main thread.
void ShowErrorBox(const QString& message, QWidget* parent = nullptr);

// The text of a caught exception, for the error box.
QString ExceptionMessage(const std::exception_ptr& failure);

// Runs call and hands any exception that escapes it to report (the error
// box when report is empty) instead of letting it unwind further. Returns
// whether call completed. Thread: the main thread.
bool CallReportingErrors(const std::function<void()>& call, const TErrorReporter& report = {});

}  // namespace zentaro
