/*
 * Builds a fixed-width question dialog and answers one entry of the owned message list. The dialog
 * has an icon, wrapped text, a "do the same next time" check box and up to three answer buttons.
 * ShowDialog fills the title and text from the entry, then calls LayOut to size the window and
 * place only the buttons the entry allows. It then either runs the dialog modally or takes the
 * entry's default action without showing it. The button handlers and reject both set FModalResult
 * before the dialog closes, and ShowDialog returns that value; a ticked box passes it to the
 * entry's Remember.
 */
#include "ui/dialogs/confirmation_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace zentaro {

namespace {

// Pixel layout. The fixed part of a window is 10+10+30+10 = 60 px, so the height stays 117 until
// the text needs more than 57 px. The text column starts at 32+2*10 = 52 px.
constexpr int FormWidth = 503;
constexpr int FormMinHeight = 117;
constexpr int Margin = 10;
constexpr int ButtonWidth = 76;
constexpr int ButtonHeight = 30;
constexpr int PictureSize = 32;
constexpr int DescriptionWidth = 440;

QPushButton* MakeButton(QWidget* parent, const QString& caption, QStyle::StandardPixmap glyph, const char* name)
{
    auto* button = new QPushButton(parent->style()->standardIcon(glyph), caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->resize(ButtonWidth, ButtonHeight);
    return button;
}

}  // namespace

// Only fixed widgets are created here; LayOut places the text and buttons for each question.
TConfirmationForm::TConfirmationForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FConfirmMessages(std::make_unique<TConfirmMessageList>())
{
    FPicture = new QLabel(this);
    FPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(PictureSize, PictureSize));
    FPicture->setGeometry(Margin, Margin, PictureSize, PictureSize);

    FLabelDescription = new QLabel(this);
    FLabelDescription->setObjectName(QStringLiteral("LabelDescription"));
    FLabelDescription->setWordWrap(true);
    FLabelDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    FCheckBoxAutoEnable = new QCheckBox(QStringLiteral("Příště provádět stejnou operaci"), this);
    FCheckBoxAutoEnable->setObjectName(QStringLiteral("CheckBoxAutoEnable"));

    FBitBtnYes = MakeButton(this, QStringLiteral("&Ano"), QStyle::SP_DialogYesButton, "BitBtnYes");
    FBitBtnNo = MakeButton(this, QStringLiteral("&Ne"), QStyle::SP_DialogNoButton, "BitBtnNo");
    FBitBtnCancel = MakeButton(this, QStringLiteral("Zrušit"), QStyle::SP_DialogCancelButton, "BitBtnCancel");
    // Each button goes through Answer, so the result is stored before the modal loop ends.
    connect(FBitBtnYes, &QPushButton::clicked, this, [this] { Answer(mrYes); });
    connect(FBitBtnNo, &QPushButton::clicked, this, [this] { Answer(mrNo); });
    connect(FBitBtnCancel, &QPushButton::clicked, this, [this] { Answer(mrCancel); });

    setFixedSize(FormWidth, FormMinHeight);
}

TConfirmationForm::~TConfirmationForm() = default;

void TConfirmationForm::LayOut(const TConfirmMessage& m)
{
    // A long question grows the window downwards; the width stays.
    const int textHeight = std::max(PictureSize, FLabelDescription->heightForWidth(DescriptionWidth));
    // For a text 80 px high, the height is max(117, 10+80+10+30+10) = 140.
    const int height = std::max(FormMinHeight, Margin + textHeight + Margin + ButtonHeight + Margin);
    setFixedSize(FormWidth, height);
    FLabelDescription->setGeometry(PictureSize + 2 * Margin, Margin, DescriptionWidth, textHeight);

    const int buttonTop = height - ButtonHeight - Margin;
    // Buttons are packed leftwards from the right edge. With all three, Cancel sits at 503-76-10 =
    // 417, No at 331 and Yes at 245. With Yes and No only, No takes 417 and Yes takes 331.
    int x = FormWidth;
    const std::pair<QPushButton*, TMsgDlgBtn> fromRight[] = {
        {FBitBtnCancel, TMsgDlgBtn::mbCancel}, {FBitBtnNo, TMsgDlgBtn::mbNo}, {FBitBtnYes, TMsgDlgBtn::mbYes}};
    QPushButton* leftmost = nullptr;
    for (const auto& [button, kind] : fromRight) {
        if (!m.Buttons.Contains(kind)) {
            button->hide();
            continue;
        }
        const int left = x - ButtonWidth - Margin;
        button->setGeometry(left, buttonTop, ButtonWidth, ButtonHeight);
        button->show();
        x = left;
        leftmost = button;
    }
    // Enter answers with the first button from the left, as read.
    for (QPushButton* button : {FBitBtnYes, FBitBtnNo, FBitBtnCancel})
        button->setDefault(button == leftmost);

    // The check box is centred vertically on the button row, at the left margin.
    const QSize box = FCheckBoxAutoEnable->sizeHint();
    FCheckBoxAutoEnable->setGeometry(Margin, buttonTop + (ButtonHeight - box.height()) / 2, box.width(),
                                     box.height());
}

int TConfirmationForm::ShowDialog(std::size_t index, const std::vector<std::string>& args)
{
    // A reference, so that Remember changes the stored definition itself.
    TConfirmMessage& m = (*FConfirmMessages)[index];
    setWindowTitle(QString::fromStdString(m.Title));
    FLabelDescription->setText(QString::fromStdString(FormatText(m.Text, args)));
    // The box is cleared for each question. In the branch that does not ask, it stays clear, so an
    // automatic answer is never remembered again.
    FCheckBoxAutoEnable->setChecked(false);
    LayOut(m);

    if (m.MustAsk()) {
        // Cleared so that a previous question's answer cannot leak into this one.
        FModalResult = mrNone;
        exec();
    } else {
        FModalResult = m.DefaultAction;
    }
    // This can pass mrNone when the dialog was closed without a button.
    if (FCheckBoxAutoEnable->isChecked())
        m.Remember(FModalResult);
    return FModalResult;
}

// exec's return value is not read; ShowDialog relies on FModalResult, so it must be set before
// done().
void TConfirmationForm::Answer(int result)
{
    FModalResult = result;
    done(result);
}

void TConfirmationForm::reject()
{
    // Closed without a button: no answer. Remembering "no answer" keeps the
    // question asked, so a ticked box cannot silence it by accident.
    FModalResult = mrNone;
    QDialog::reject();
}

}  // namespace zentaro
