/*
 * Builds the debug window with a caption, a fault choice of six entries starting at "Neaktivní"
 * and a rate field preset to "0,3". The choice and the rate sit on one row under the caption. All
 * widgets take the form as their Qt parent, which deletes them.
 */
#include "ui/comm/debug_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zentaro {

TDebugForm::TDebugForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TDebugForm"));
    setWindowTitle(QStringLiteral("Ladící okno"));

    FLabel1 = new QLabel(QStringLiteral("Simulovat chyby příchozích dat:"), this);
    FLabel1->setObjectName(QStringLiteral("Label1"));

    FComboBox1 = new QComboBox(this);
    FComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    FComboBox1->addItems({QStringLiteral("Neaktivní"), QStringLiteral("Přepisovat náhodně surová data"),
                          QStringLiteral("Poškozovat CRC"), QStringLiteral("Vkládat data"),
                          QStringLiteral("Zahazovat data"), QStringLiteral("Nastav data na FF")});
    // Index 0, "Neaktivní", is the first item.
    FComboBox1->setCurrentIndex(0);

    FEdit1 = new QLineEdit(QStringLiteral("0,3"), this);
    FEdit1->setObjectName(QStringLiteral("Edit1"));
    FEdit1->setMaximumWidth(80);

    auto* row = new QHBoxLayout;
    // Stretch factor 1 gives the choice all spare width, and the rate field stays within 80
    // pixels.
    row->addWidget(FComboBox1, 1);
    row->addWidget(FEdit1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(FLabel1);
    layout->addLayout(row);
    // The trailing stretch keeps both rows at the top when the window grows taller.
    layout->addStretch(1);
}

QSize TDebugForm::sizeHint() const { return {320, 90}; }

}  // namespace zentaro
