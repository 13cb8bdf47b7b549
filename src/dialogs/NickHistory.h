#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

// The list of recent nicknames that the lookup dialog and the leave-a-message
// dialog share. While a dialog is open the list is its combo box's item list,
// newest first; between openings it is the setting WhoisHistory, the items
// joined by single spaces. Whichever dialog closes last writes its own list.
namespace NickHistory {

// A new nickname added to a list of this many items first pushes out the last one.
constexpr int MaxEntries = 20;

// The items of a stored history: the text cut at every single space. An empty
// text is one empty item (and is stored back as the empty text).
QStringList Parse(const QString& Stored);
// The stored form of a list of items.
QString Join(const QStringList& Items);
// Puts Nick at the top unless an item equal to it (exact, case-sensitive) is
// already in the list; a full list loses its last item first. True when the
// list changed.
bool Add(QStringList& Items, const QString& Nick);

// The same on a combo box's item list.
QStringList Items(const QComboBox* Combo);
// Replaces the combo's items with the stored history and empties its text.
void Load(QComboBox* Combo);
// Stores the combo's items as the history.
void Store(const QComboBox* Combo);
bool Add(QComboBox* Combo, const QString& Nick);

} // namespace NickHistory
