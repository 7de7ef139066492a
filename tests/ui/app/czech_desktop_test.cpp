/*
 * Tests two application-wide installs: Qt's own texts translated into Czech, and an event filter
 * that strips maximise and minimise from dialogs and message boxes while leaving a main window's
 * buttons alone. The translation fixture installs the translators in SetUp and removes and deletes
 * them in TearDown, so later tests see untranslated Qt. The decoration test owns the filter it
 * receives and deletes it at the end.
 */
#include "ui/app/application.h"

#include "../ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

namespace zentaro {
namespace {

using test::S;

// Qt's own texts in the program's language; removed again so that other
// tests see Qt as it comes.
class CzechQtTexts : public ::testing::Test {
protected:
    // InstallCzechQtTranslations returns the translators it installed; an empty list means none
    // were found, which the first test reports.
    void SetUp() override { FTranslators = InstallCzechQtTranslations(*QCoreApplication::instance()); }
    void TearDown() override
    {
        for (QTranslator* translator : FTranslators) {
            // Each translator is removed from the application before it is deleted; the fixture
            // owns them.
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    std::vector<QTranslator*> FTranslators;
};

TEST_F(CzechQtTexts, FileDialogsAndStandardButtonsSpeakCzech)
{
    ASSERT_FALSE(FTranslators.empty()) << "Qt's Czech translations are not installed";
    // "Look in:" is checked against its exact Czech text; "File &name:" only has to differ from
    // the English.
    EXPECT_EQ(S(QCoreApplication::translate("QFileDialog", "Look in:")), "Hledat v:");
    EXPECT_NE(S(QCoreApplication::translate("QFileDialog", "File &name:")), "File &name:");

    QMessageBox box(QMessageBox::Question, QStringLiteral("Otázka"), QStringLiteral("Uložit?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The standard buttons are only checked for no longer containing the English words, not for
    // exact Czech texts.
    EXPECT_EQ(S(box.button(QMessageBox::Yes)->text()).find("Yes"), std::string::npos);
    EXPECT_EQ(S(box.button(QMessageBox::No)->text()).find("No"), std::string::npos);
    EXPECT_EQ(S(box.button(QMessageBox::Cancel)->text()).find("Cancel"), std::string::npos);
}

TEST(DialogDecorations, DialogsLoseMaximiseAndMinimiseOtherWindowsKeepThem)
{
    // The returned filter is installed on the application, so it sees every widget; the caller
    // deletes it.
    QObject* filter = InstallDialogDecorations(*QCoreApplication::instance());
    QDialog dialog;
    // The dialog asks for both buttons explicitly, so passing means the filter removed them.
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Varování"), QStringLiteral("Text"));
    QMainWindow main;
    // The flags are read after showing, both on the widget and on its native window handle.
    dialog.show();
    box.show();
    main.show();
    for (QWidget* shown : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&box)}) {
        const Qt::WindowFlags flags = shown->windowFlags();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        ASSERT_NE(shown->windowHandle(), nullptr);
        EXPECT_FALSE(shown->windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(shown->isVisible());
    }
    // The main window keeps Qt's default flags: no CustomizeWindowHint added.
    EXPECT_FALSE(main.windowFlags().testFlag(Qt::CustomizeWindowHint));
    // Deleting a QObject also removes it as an event filter, so later tests see no decorations
    // changed.
    delete filter;
}

}  // namespace
}  // namespace zentaro
