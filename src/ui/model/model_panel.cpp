/*
 * Builds a titled panel as a wrapping title label over a styled frame whose inner vertical layout
 * holds the content, and works out the width the panel needs.
 */
#include "ui/model/model_panel.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace zentaro {

TModelPanel::TModelPanel(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    FTitle = new QLabel(title, this);
    FTitle->setWordWrap(true);
    outer->addWidget(FTitle);
    FFrame = new QFrame(this);
    FFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    outer->addWidget(FFrame);
    FContent = new QVBoxLayout(FFrame);
    FContent->setContentsMargins(4, 4, 3, 4);
    FContent->setSpacing(5);
}

// Adds the frame's and the content layout's left and right margins to contentWidth, then takes the
// larger of that and the title's one-line text width plus one pixel.
int TModelPanel::WidthFor(int contentWidth) const
{
    const QMargins frame = FFrame->contentsMargins();
    const QMargins content = FContent->contentsMargins();
    const int inside = frame.left() + frame.right() + content.left() + content.right() + contentWidth;
    return std::max(QFontMetrics(FTitle->font()).horizontalAdvance(FTitle->text()) + 1, inside);
}

}  // namespace zentaro
