/*
 * A QLayout that places its widgets as blocks, each with a kind and width limits, by passing them
 * to ArrangeForm. Arrange turns each entry into a TFormBlock whose width limits and height
 * function are read when it is called, and keeps the result for one width. Every change to the
 * entries goes through invalidate, which drops that cached result. sizeHint, minimumSize,
 * heightForWidth and setGeometry all read from Arrange. WidthBesideShaft searches widths for the
 * narrowest one at which the panels sit beside the shaft.
 */
#include "ui/model/model_form_layout.h"

#include <QWidget>

namespace zentaro {

namespace {

// The client width the window was designed for: its preferred width.
constexpr int kPreferredWidth = 443;

}  // namespace

TModelFormLayout::TModelFormLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

TModelFormLayout::~TModelFormLayout()
{
    // Deletes only the layout items; the widgets stay with their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TModelFormLayout::AddBlock(QWidget* widget, TBlockKind kind, std::function<int()> minWidth, int maxWidth)
{
    addChildWidget(widget);
    // The layout owns the QWidgetItem and deletes it in the destructor.
    FEntries.push_back({new QWidgetItem(widget), kind, std::move(minWidth), maxWidth});
    invalidate();
}

void TModelFormLayout::addItem(QLayoutItem* item)
{
    // An item added the Qt way becomes a Panel, with both width limits taken from its minimum
    // size.
    FEntries.push_back({item, TBlockKind::Panel, {}, -1});
    invalidate();
}

QLayoutItem* TModelFormLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? FEntries[static_cast<std::size_t>(index)].Item : nullptr;
}

QLayoutItem* TModelFormLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = FEntries[static_cast<std::size_t>(index)].Item;
    FEntries.erase(FEntries.begin() + index);
    invalidate();
    return item;
}

const TFormArrangement& TModelFormLayout::Arrange(int width) const
{
    // A cache with one entry: repeated questions about the same width are answered from it, while
    // alternating widths recompute each time.
    if (FCache && FCache->first == width)
        return FCache->second;
    std::vector<TFormBlock> blocks;
    blocks.reserve(FEntries.size());
    for (const TEntry& e : FEntries) {
        QLayoutItem* item = e.Item;
        TFormBlock block;
        block.Kind = e.Kind;
        block.MinWidth = e.MinWidth ? e.MinWidth() : item->minimumSize().width();
        block.MaxWidth = e.MaxWidth >= 0 ? e.MaxWidth : block.MinWidth;
        // Hidden items take no height. The item pointer stays valid because removing an entry
        // calls invalidate, which drops the cached result.
        block.HeightForWidth = [item](int w) {
            if (item->isEmpty())
                return 0;
            return item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        };
        blocks.push_back(std::move(block));
    }
    FCache.emplace(width, ArrangeForm(width, blocks));
    return FCache->second;
}

QSize TModelFormLayout::sizeHint() const { return {kPreferredWidth, heightForWidth(kPreferredWidth)}; }

// The narrowest width ArrangeForm allows, found by asking for width 0.
QSize TModelFormLayout::minimumSize() const { return {Arrange(0).Width, 0}; }

int TModelFormLayout::WidthBesideShaft() const
{
    // Wider only ever adds room beside the shaft: halve the range.
    int narrow = minimumSize().width();
    int wide = 2000;
    if (Arrange(narrow).PanelsBesideShaft)
        return narrow;
    if (!Arrange(wide).PanelsBesideShaft)
        return kPreferredWidth;
    // Bisection that keeps narrow failing and wide succeeding. It ends when the two are adjacent,
    // so wide is the narrowest width that works.
    while (wide - narrow > 1) {
        const int middle = (narrow + wide) / 2;
        (Arrange(middle).PanelsBesideShaft ? wide : narrow) = middle;
    }
    return wide;
}

int TModelFormLayout::heightForWidth(int width) const { return Arrange(width).Height; }

void TModelFormLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Copied, because a later Arrange for another width replaces the cached result. Places is in
    // entry order.
    FArrangement = Arrange(rect.width());
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
        const TModelRect& r = FArrangement.Places[i];
        FEntries[i].Item->setGeometry(QRect(rect.x() + r.Left, rect.y() + r.Top, r.Width(), r.Height()));
    }
}

void TModelFormLayout::invalidate()
{
    FCache.reset();
    QLayout::invalidate();
}

}  // namespace zentaro
