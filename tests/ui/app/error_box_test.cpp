/*
 * Tests error reporting: ShowErrorBox shows a modal critical box, CallReportingErrors runs a
 * function and turns any exception into one message for a reporter or for the box,
 * ExceptionMessage maps an exception_ptr to text, TErrorQueue merges repeated messages, and
 * TErrorBox shows one box at a time. Modal boxes are answered by timers whose handlers run inside
 * the box's own event loop, so the call under test returns once they close it.
 */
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

// Filled by the timer handler with what the visible box showed; count stays 0 if no box appeared.
struct SeenBox {
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads and closes the message box that the next modal loop shows.
void CloseTheBoxWhenShown(SeenBox& seen)
{
    // A zero-delay single shot runs in the next event loop pass, which is the modal loop of the
    // box just shown; seen is captured by reference, so it must outlive the call that shows the
    // box.
    QTimer::singleShot(0, qApp, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible())
                continue;
            ++seen.count;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            // done() ends the box's modal loop, letting the call under test return.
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
    // Three kinds of failure: the program's own exception with its text, a std::exception whose
    // what() is used, and a thrown int that becomes the unknown-error text.
    const Case cases[] = {
        {[] { throw EFileIntegrityError(); }, "Chyba integrity souboru."},
        {[] { throw std::runtime_error("Port \"/dev/ttyUSB0\" nelze otevřít."); },
         "Port \"/dev/ttyUSB0\" nelze otevřít."},
        {[] { throw 7; }, "Neznámá chyba."},
    };
    for (const Case& c : cases) {
        QStringList reported;
        // False means the call failed; the reporter must receive exactly one message, checked
        // below.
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
    // Without a reporter the message goes to a box, which the timer reads and closes.
    EXPECT_FALSE(CallReportingErrors([] { throw EWrongFileVersion(); }));
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, QStringLiteral("Nepodporovaná verze souboru."));
}

TEST(ErrorBox, MessageOfACaughtException)
{
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(EFileIntegrityError())),
              QStringLiteral("Chyba integrity souboru."));
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(3.5)), QStringLiteral("Neznámá chyba."));
    // A null exception_ptr gives the same unknown-error text as a foreign thrown value.
    EXPECT_EQ(ExceptionMessage(nullptr), QStringLiteral("Neznámá chyba."));
}

TEST(ErrorQueue, RepeatsAreCountedAndOtherFailuresWaitTheirTurn)
{
    TErrorQueue queue;
    // Traced: A goes to the front and opens a box, B waits; the next two A's count as repeats of A
    // and the second B as one repeat of B, giving "2×" and "1×"; after both pops a fresh A opens
    // again with no count.
    EXPECT_TRUE(queue.Add(QStringLiteral("A")));   // opens a box
    EXPECT_FALSE(queue.Add(QStringLiteral("B")));  // waits
    EXPECT_FALSE(queue.Add(QStringLiteral("A")));
    EXPECT_FALSE(queue.Add(QStringLiteral("A")));
    EXPECT_FALSE(queue.Add(QStringLiteral("B")));
    EXPECT_EQ(queue.FrontText(), QStringLiteral("A\n\nStejná chyba nastala ještě 2×."));
    queue.PopFront();
    EXPECT_EQ(queue.FrontText(), QStringLiteral("B\n\nStejná chyba nastala ještě 1×."));
    queue.PopFront();
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(queue.Add(QStringLiteral("A")));
    EXPECT_EQ(queue.FrontText(), QStringLiteral("A"));
}

// A timer failing on every tick while the box is open: one box, counting.
TEST(ErrorBox, ShowsOneFailureAtATime)
{
    TErrorBox errors;
    QStringList shown;
    int ticks = 0;
    QTimer failing;
    failing.setInterval(5);
    // The timer fires every 5 ms inside the open box's loop; ticks 1–3 repeat the shown message
    // and tick 3 also queues a new one, and from tick 4 each tick records and closes the visible
    // box.
    QObject::connect(&failing, &QTimer::timeout, [&] {
        QMessageBox* open = nullptr;
        int visible = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                open = box;
                ++visible;
            }
        // However many messages arrive, no more than one box may be visible at any tick.
        EXPECT_LE(visible, 1);
        ++ticks;
        if (ticks <= 3) {
            errors.Show(QStringLiteral("Port nelze otevřít."));  // inside the open box's loop
            if (ticks == 3)
                errors.Show(QStringLiteral("Soubor nelze uložit."));
            return;
        }
        if (open != nullptr) {
            shown << open->text();
            open->done(QMessageBox::Ok);
        }
    });
    failing.start();
    // Show blocks in the box's modal loop; the timer runs inside it and Show returns only once the
    // queue is empty, so the second message's box is shown within the same call.
    errors.Show(QStringLiteral("Port nelze otevřít."));
    failing.stop();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Port nelze otevřít.\n\nStejná chyba nastala ještě 3×."),
                                  QStringLiteral("Soubor nelze uložit.")}));
}

}  // namespace
}  // namespace zentaro
