#pragma once

#include "ui/model/model_layout.h"

#include <QLayout>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zentaro {

// Places the graphic model's blocks with ArrangeForm: the height follows the
// width, so that a scroll area shows everything at any width.
// Thread: the main thread.
class TModelFormLayout : public QLayout {
public:
    explicit TModelFormLayout(QWidget* parent = nullptr);
    ~TModelFormLayout() override;

    // minWidth: the block's TFormBlock::MinWidth, asked for at every
    // arrangement (none: the widget's minimum width); maxWidth below 0: the
    // minimum width.
    void AddBlock(QWidget* widget, TBlockKind kind, std::function<int()> minWidth = {}, int maxWidth = -1);
    // The narrowest width that puts the panels beside the shaft (the
    // preferred width when none up to a wide screen does).
    int WidthBesideShaft() const;
    // The arrangement of the last geometry.
    const TFormArrangement& Arrangement() const { return FArrangement; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(FEntries.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct TEntry {
        QLayoutItem* Item;
        TBlockKind Kind;
        std::function<int()> MinWidth;
        int MaxWidth;
    };
    const TFormArrangement& Arrange(int width) const;

    std::vector<TEntry> FEntries;
    mutable std::optional<std::pair<int, TFormArrangement>> FCache;
    TFormArrangement FArrangement;
};

}  // namespace zentaro
