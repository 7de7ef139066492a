#pragma once

#include <QString>
#include <QWidget>

class QTextLayout;

namespace zentaro {

// One lamp of the graphic model: a round lamp, green when on, white when off,
// and its caption beside it. The caption wraps between words, and inside a
// word only when the word alone is wider than the room, so that nothing of
// it is ever cut off, however narrow the window.
// Thread: the main thread.
class TLampWidget : public QWidget {
public:
    static constexpr int LampSize = 14;
    static constexpr int CaptionLeft = 20;

    explicit TLampWidget(QString caption, QWidget* parent = nullptr);

    const QString& Caption() const { return FCaption; }
    bool On() const { return FOn; }
    void SetOn(bool on);

    // The caption's lines at a widget width.
    int CaptionLineCount(int width) const;
    // True when the caption at this widget width breaks inside a word.
    bool CaptionBreaksWord(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The caption on one line.
    QSize sizeHint() const override;
    // The lamp and a letter of its caption: any narrower and nothing of the
    // caption would show.
    QSize minimumSizeHint() const override;
    // Room for the caption's widest word: the narrowest width at which the
    // caption needs no break inside a word.
    int ComfortableWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the caption out in lines at most width wide; returns its height.
    int LayOut(QTextLayout& layout, int width) const;

    QString FCaption;
    bool FOn = false;
};

}  // namespace zentaro
