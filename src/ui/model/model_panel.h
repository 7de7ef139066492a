#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace zentaro {

// A titled panel of the graphic model, like a group box whose title wraps
// instead of being cut off when the window is narrow.
// Thread: the main thread.
class TModelPanel : public QWidget {
public:
    explicit TModelPanel(const QString& title, QWidget* parent = nullptr);

    QLabel& Title() const { return *FTitle; }
    QFrame& Frame() const { return *FFrame; }
    // The layout inside the frame.
    QVBoxLayout& Content() const { return *FContent; }
    // The width that keeps the title on one line and fits contentWidth
    // inside the frame.
    int WidthFor(int contentWidth) const;

private:
    QLabel* FTitle;
    QFrame* FFrame;
    QVBoxLayout* FContent;
};

}  // namespace zentaro
