#include "ui/app/error_box.h"

#include "core/record/record_file_errors.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace zentaro {
namespace {

struct SeenBox {
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads and closes the message box that the next modal loop shows.
void CloseTheBoxWhenShown(SeenBox& seen)
{
    QTimer::singleShot(0, qApp, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible())
                continue;
            ++seen.count;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            box->done(QMessageBox::Ok);
        }
    });
}

TEST(ErrorBox, ShowsTheMessageInACriticalBoxTitledWithTheProgramName)
{
    SeenBox seen;
    CloseTheBoxWhenShown(seen);
    ShowErrorBox(QStringLiteral("V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru."));
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title, QStringLiteral("Zentaro"));
    EXPECT_EQ(seen.text, QStringLiteral("V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(ErrorBox, AnEscapedFailureIsReportedWithItsOwnText)
{
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[] { throw EFileIntegrityError(); }, "Chyba integrity souboru."},
        {[] { throw std::runtime_error("Port \"/dev/ttyUSB0\" nelze otevřít."); },
         "Port \"/dev/ttyUSB0\" nelze otevřít."},
        {[] { throw 7; }, "Neznámá chyba."},
    };
    for (const Case& c : cases) {
        QStringList reported;
        EXPECT_FALSE(CallReportingErrors(c.call, [&](const QString& m) { reported << m; }));
        EXPECT_EQ(reported, QStringList{QString::fromUtf8(c.message)});
    }
}

TEST(ErrorBox, ACallThatSucceedsReportsNothing)
{
    bool ran = false;
    int reports = 0;
    EXPECT_TRUE(CallReportingErrors([&] { ran = true; }, [&](const QString&) { ++reports; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(reports, 0);
}

TEST(ErrorBox, WithoutAReporterTheFailureGoesToTheBox)
{
    SeenBox seen;
    CloseTheBoxWhenShown(seen);
    EXPECT_FALSE(CallReportingErrors([] { throw EWrongFileVersion(); }));
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, QStringLiteral("Nepodporovaná verze souboru."));
}

TEST(ErrorBox, MessageOfACaughtException)
{
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(EFileIntegrityError())),
              QStringLiteral("Chyba integrity souboru."));
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(3.5)), QStringLiteral("Neznámá chyba."));
    EXPECT_EQ(ExceptionMessage(nullptr), QStringLiteral("Neznámá chyba."));
}

}  // namespace
}  // namespace zentaro
