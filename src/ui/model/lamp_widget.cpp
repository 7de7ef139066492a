/*
 * Draws a round lamp and the caption beside it, and answers the layout's size questions by
 * wrapping the caption with QTextLayout at a given width. LayOut is the only place the caption is
 * wrapped. heightForWidth, CaptionLineCount, CaptionBreaksWord and paintEvent each build a fresh
 * layout through it, so the painted lines match the measured height. The hint methods give the
 * one-line width, the one-letter minimum and the widest-word width, which the form uses as the
 * panel's minimum.
 */
#include "ui/model/lamp_widget.h"

#include "ui/model/model_layout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace zentaro {

TLampWidget::TLampWidget(QString caption, QWidget* parent) : QWidget(parent), FCaption(std::move(caption))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent layout to ask heightForWidth for the width it gives, so a wrapped caption
    // gets its full height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TLampWidget::SetOn(bool on)
{
    // Repaints only when the state actually changes.
    if (FOn == on)
        return;
    FOn = on;
    update();
}

int TLampWidget::LayOut(QTextLayout& layout, int width) const
{
    QTextOption option(Qt::AlignLeft);
    // Breaks between words where possible, and inside a word only when that word alone does not
    // fit.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    const qreal lineWidth = std::max(width - CaptionLeft, 1);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // Rounded up, so fractional line heights never cut off the last line.
    return static_cast<int>(std::ceil(y));
}

int TLampWidget::CaptionLineCount(int width) const
{
    QTextLayout layout(FCaption);
    LayOut(layout, width);
    return layout.lineCount();
}

bool TLampWidget::CaptionBreaksWord(int width) const
{
    QTextLayout layout(FCaption);
    LayOut(layout, width);
    for (int i = 1; i < layout.lineCount(); ++i) {
        const int start = layout.lineAt(i).textStart();
        // A line that starts right after a character that is not a space means the break fell
        // inside a word.
        if (start > 0 && !FCaption.at(start - 1).isSpace())
            return true;
    }
    return false;
}

int TLampWidget::heightForWidth(int width) const
{
    QTextLayout layout(FCaption);
    // Never lower than the lamp, even for a single short line.
    return std::max(LayOut(layout, width), LampSize);
}

QSize TLampWidget::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {CaptionLeft + metrics.horizontalAdvance(FCaption) + 1, std::max(metrics.height(), LampSize)};
}

QSize TLampWidget::minimumSizeHint() const
{
    // A box layout asks for a child's height at no less than this width: a
    // larger one would leave the last lines of a wrapped caption cut off.
    const QFontMetrics metrics(font());
    return {CaptionLeft + metrics.horizontalAdvance(QLatin1Char('W')), std::max(metrics.height(), LampSize)};
}

int TLampWidget::ComfortableWidth() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& word : FCaption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return CaptionLeft + widest + 1;
}

void TLampWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QTextLayout layout(FCaption);
    LayOut(layout, width());
    const int firstLine = layout.lineCount() > 0 ? static_cast<int>(layout.lineAt(0).height()) : LampSize;
    const int lampTop = std::max((firstLine - LampSize) / 2, 0);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor::fromRgb(FOn ? LampOnColor : LampOffColor));
    // The half-pixel offset and the size less 1 keep the 1-pixel outline inside the LampSize
    // square.
    painter.drawEllipse(QRectF(0.5, lampTop + 0.5, LampSize - 1, LampSize - 1));

    painter.setPen(palette().color(QPalette::WindowText));
    layout.draw(&painter, QPointF(CaptionLeft, 0));
}

void TLampWidget::changeEvent(QEvent* event)
{
    // A new font changes every size hint, and updateGeometry makes the layout ask for them again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace zentaro
