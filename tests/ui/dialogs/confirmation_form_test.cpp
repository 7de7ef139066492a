/*
 * Tests the confirmation dialog. It shows one entry of its TConfirmMessageList by index, lays out
 * only that entry's buttons and returns the modal result of the button pressed. Ask uses a
 * zero-delay timer to record what the dialog shows and then answer it once ShowDialog's modal loop
 * is running. ShowCounter counts Show events on the dialog to tell an asked question from one
 * answered from memory. Answering with the box ticked switches the entry off and stores the answer
 * as its default, which later ShowDialog calls return without showing anything.
 */
#include "ui/dialogs/confirmation_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zentaro {
namespace {

using Buttons = std::initializer_list<TMsgDlgBtn>;

// Counts how often a widget was shown, to tell an asked question from one
// answered from memory.
class ShowCounter : public QObject {
public:
    // Installs itself as an event filter on the widget; it must outlive neither the widget nor be
    // destroyed while still needed, which the fixture's member order keeps.
    explicit ShowCounter(QWidget& w) { w.installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++Count;
        // Returning false lets every event, Show included, go on to the widget.
        return false;
    }
};

class ConfirmationFormTest : public ::testing::Test {
protected:
    // Entry 0 has no default and three buttons. Entry 1 defaults to mrYes, and a later test finds
    // it answered without asking, while entry 0 starts enabled.
    ConfirmationFormTest()
    {
        form.ConfirmMessages().Add("Uložení změn", "V záznamu byly provedeny změny. Chcete jej uložit?", mrNone,
                                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
        form.ConfirmMessages().Add("Ukončení programu", "Opravdu chcete ukončit program?", mrYes,
                                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    }

    // What the user saw when the dialog came up.
    struct Seen {
        bool visible = false;
        QString title;
        QString text;
        // Starts true, so a false reading proves the dialog itself cleared the box.
        bool boxTicked = true;
    };

    // Asks question index; once the dialog is up, optionally ticks the box
    // and then does what answer says.
    int Ask(std::size_t index, bool tick, const std::function<void()>& answer,
            const std::vector<std::string>& args = {})
    {
        // Captures index, tick and answer by copy, so the timer callback stays valid after Ask's
        // arguments are gone; it fires inside ShowDialog's modal loop.
        QTimer::singleShot(0, &form, [=, this] {
            seen.visible = form.isVisible();
            seen.title = form.windowTitle();
            seen.text = form.LabelDescription()->text();
            seen.boxTicked = form.CheckBoxAutoEnable()->isChecked();
            if (tick)
                form.CheckBoxAutoEnable()->setChecked(true);
            answer();
        });
        return form.ShowDialog(index, args);
    }

    std::function<void()> Click(QPushButton* button)
    {
        return [button] { button->click(); };
    }

    TConfirmationForm form;
    ShowCounter shows{form};
    Seen seen;
};

TEST_F(ConfirmationFormTest, ButtonsAreLaidOutFromTheRightEdge)
{
    struct Case {
        Buttons buttons;
        int yes, no, cancel;  // left edges, -1 when hidden
    };
    // Buttons are 76 wide with 10 pixels between them, packed to the right edge: 417 + 76 = 493
    // leaves a 10 pixel margin in the 503 wide form, then 331 = 417 - 86 and 245 = 331 - 86.
    // Hidden buttons leave no gap.
    const Case cases[] = {
        {{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, 245, 331, 417},
        {{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 331, 417, -1},
        {{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel}, 331, -1, 417},
        {{TMsgDlgBtn::mbNo}, -1, 417, -1},
    };
    for (const Case& c : cases) {
        form.ConfirmMessages()[0].Buttons = TMsgDlgButtons(c.buttons);
        QPushButton* buttons[] = {form.BitBtnYes(), form.BitBtnNo(), form.BitBtnCancel()};
        const int expected[] = {c.yes, c.no, c.cancel};
        int left[3] = {};
        bool visible[3] = {};
        // Each case shows No or Yes, so clicking one of them always closes the dialog.
        QPushButton* shown = c.no >= 0 ? form.BitBtnNo() : form.BitBtnYes();
        Ask(0, false, [&] {
            for (int i = 0; i < 3; ++i) {
                left[i] = buttons[i]->geometry().left();
                visible[i] = buttons[i]->isVisible();
            }
            shown->click();
        });
        for (int i = 0; i < 3; ++i) {
            // The case is identified in the message by its Yes edge.
            EXPECT_EQ(visible[i], expected[i] >= 0) << "button " << i << " of case " << c.yes;
            if (expected[i] >= 0) {
                EXPECT_EQ(left[i], expected[i]) << "button " << i << " of case " << c.yes;
                EXPECT_EQ(buttons[i]->size(), QSize(76, 30));
            }
        }
    }
    EXPECT_EQ(form.width(), 503);
}

TEST_F(ConfirmationFormTest, EachButtonGivesItsAnswer)
{
    const std::pair<QPushButton*, int> cases[] = {
        {form.BitBtnYes(), mrYes}, {form.BitBtnNo(), mrNo}, {form.BitBtnCancel(), mrCancel}};
    for (const auto& [button, result] : cases) {
        EXPECT_EQ(Ask(0, false, Click(button)), result);
        EXPECT_EQ(form.ModalResult(), result);
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.title, QStringLiteral("Uložení změn"));
        EXPECT_EQ(seen.text, QStringLiteral("V záznamu byly provedeny změny. Chcete jej uložit?"));
        EXPECT_EQ(form.CheckBoxAutoEnable()->text(), QStringLiteral("Příště provádět stejnou operaci"));
    }
    // Answers without the box ticked change nothing.
    EXPECT_TRUE(form.ConfirmMessages()[0].Enabled);
    EXPECT_EQ(form.ConfirmMessages()[0].DefaultAction, mrNone);
}

TEST_F(ConfirmationFormTest, ARememberedAnswerIsGivenWithoutAsking)
{
    // Fresh settings: quitting asks nothing.
    EXPECT_EQ(form.ShowDialog(1), mrYes);
    EXPECT_EQ(shows.Count, 0);

    // Ticking the box before answering No switches the entry off and stores No, shown as its text.
    EXPECT_EQ(Ask(0, true, Click(form.BitBtnNo())), mrNo);
    EXPECT_EQ(shows.Count, 1);
    const TConfirmMessage& m = form.ConfirmMessages()[0];
    EXPECT_FALSE(m.Enabled);
    EXPECT_EQ(m.DefaultAction, mrNo);
    EXPECT_EQ(m.DefaultActionText(), "Ne");

    // Both repeated calls return the stored answer, and the show count stays at one.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(form.ShowDialog(0), mrNo);
    EXPECT_EQ(shows.Count, 1);
}

TEST_F(ConfirmationFormTest, SwitchedOnAgainItAsksAndKeepsItsDefaultUntilTicked)
{
    TConfirmMessage& m = form.ConfirmMessages()[0];
    // A stored No with the entry switched on again: the dialog asks, the box starts unticked, and
    // an unticked answer leaves No as the default.
    m.Remember(mrNo);
    m.Enabled = true;

    EXPECT_EQ(Ask(0, false, Click(form.BitBtnYes())), mrYes);
    EXPECT_EQ(shows.Count, 1);
    EXPECT_FALSE(seen.boxTicked);
    EXPECT_EQ(m.DefaultAction, mrNo);
    EXPECT_TRUE(m.Enabled);

    // Only a ticked answer replaces the stored default, here with Cancel.
    EXPECT_EQ(Ask(0, true, Click(form.BitBtnCancel())), mrCancel);
    EXPECT_FALSE(m.Enabled);
    EXPECT_EQ(m.DefaultAction, mrCancel);
}

TEST_F(ConfirmationFormTest, TheBoxStartsUntickedEveryTime)
{
    EXPECT_EQ(Ask(0, true, Click(form.BitBtnCancel())), mrCancel);
    // After a ticked answer the entry is switched back on; the next showing must start with the
    // box unticked again.
    form.ConfirmMessages()[0].Enabled = true;
    Ask(0, false, Click(form.BitBtnYes()));
    EXPECT_FALSE(seen.boxTicked);
}

TEST_F(ConfirmationFormTest, ASwitchedOffQuestionWithoutDefaultIsStillAsked)
{
    TConfirmMessage& m = form.ConfirmMessages()[0];
    // Switched off but without a default, the entry has nothing to answer with, so the dialog is
    // still shown.
    m.Enabled = false;
    EXPECT_EQ(Ask(0, false, Click(form.BitBtnNo())), mrNo);
    EXPECT_EQ(shows.Count, 1);
}

TEST_F(ConfirmationFormTest, ClosingWithoutAButtonAnswersNothingAndKeepsAsking)
{
    // Closing or rejecting gives mrNone, and the ticked box is ignored, so the entry still must
    // ask.
    EXPECT_EQ(Ask(0, true, [this] { form.close(); }), mrNone);
    EXPECT_EQ(Ask(0, true, [this] { form.reject(); }), mrNone);
    // The ticked box could not silence the question.
    EXPECT_TRUE(form.ConfirmMessages()[0].MustAsk());
    EXPECT_EQ(Ask(0, false, Click(form.BitBtnYes())), mrYes);
    // Three showings: the close, the reject and the final Yes.
    EXPECT_EQ(shows.Count, 3);
}

TEST_F(ConfirmationFormTest, TheTextIsFilledWithTheArguments)
{
    // Entry index 2 is the one added here; its %s is filled with the single argument.
    form.ConfirmMessages().Add("Přepsání", "Soubor \"%s\" již existuje. Přepsat?", mrNone,
                               {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    EXPECT_EQ(Ask(2, false, Click(form.BitBtnYes()), {"/data/2012-07-25.mon"}), mrYes);
    EXPECT_EQ(seen.text, QStringLiteral("Soubor \"/data/2012-07-25.mon\" již existuje. Přepsat?"));
    EXPECT_EQ(seen.title, QStringLiteral("Přepsání"));
}

TEST_F(ConfirmationFormTest, ALongQuestionGrowsTheWindowButKeepsTheButtonsOnTheRight)
{
    std::string text;
    // Forty repeats make a text far too long for one line.
    for (int i = 0; i < 40; ++i)
        text += "Velmi dlouhá otázka, která se nevejde na jeden řádek. ";
    form.ConfirmMessages()[0].Text = text;
    QRect label, cancel;
    Ask(0, false, [&] {
        label = form.LabelDescription()->geometry();
        cancel = form.BitBtnCancel()->geometry();
        form.BitBtnNo()->click();
    });
    // The height grows past 117 while the width stays 503 and the label 440. The label ends above
    // the buttons, and the Cancel button keeps its right-edge position with its bottom 10 pixels
    // above the window's edge (bottom() + 1 is the first row below it).
    EXPECT_GT(form.height(), 117);
    EXPECT_EQ(form.width(), 503);
    EXPECT_EQ(label.width(), 440);
    EXPECT_LE(label.bottom(), cancel.top());
    EXPECT_EQ(cancel.left(), 417);
    EXPECT_EQ(cancel.bottom() + 1, form.height() - 10);
}

}  // namespace
}  // namespace zentaro
