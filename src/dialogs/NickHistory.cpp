#include "NickHistory.h"

#include "settings/Registry.h"
#include "settings/StrOps.h"

#include <QComboBox>

namespace NickHistory {

QStringList Parse(const QString& Stored) {
    const QString space = QStringLiteral(" ");
    const qint32 count = StrOps::CountString(Stored, space) + 1;
    QStringList items;
    items.reserve(count);
    StrOps::TokenWalker fields(Stored, space);
    for (qint32 k = 1; k <= count; ++k) {
        items.append(fields.next().toString());
    }
    return items;
}

QString Join(const QStringList& Items) {
    return Items.join(QLatin1Char(' '));
}

bool Add(QStringList& Items, const QString& Nick) {
    if (Items.contains(Nick, Qt::CaseSensitive)) {
        return false;
    }
    if (Items.size() >= MaxEntries) {
        Items.removeLast();
    }
    Items.prepend(Nick);
    return true;
}

QStringList Items(const QComboBox* Combo) {
    QStringList items;
    items.reserve(Combo->count());
    for (int i = 0; i < Combo->count(); ++i) {
        items.append(Combo->itemText(i));
    }
    return items;
}

void Load(QComboBox* Combo) {
    Combo->clear();
    Combo->addItems(Parse(Registry::GetWhoisHistory()));
    Combo->setCurrentIndex(-1);
    Combo->clearEditText();
}

void Store(const QComboBox* Combo) {
    Registry::SetWhoisHistory(Join(Items(Combo)));
}

bool Add(QComboBox* Combo, const QString& Nick) {
    QStringList items = Items(Combo);
    if (!Add(items, Nick)) {
        return false;
    }
    // Keep what the user is typing: only the list changes here.
    const QString text = Combo->currentText();
    if (Combo->count() >= MaxEntries) {
        Combo->removeItem(Combo->count() - 1);
    }
    Combo->insertItem(0, Nick);
    Combo->setCurrentIndex(-1);
    Combo->setEditText(text);
    return true;
}

} // namespace NickHistory
