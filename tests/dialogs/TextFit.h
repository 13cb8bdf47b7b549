#pragma once

// Whether the texts of a window's labels, buttons and check boxes are shown
// whole: each text's width and line height against the room that the control
// gives it (for buttons and check boxes the style's contents rectangle).

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace dlgtest {

// The text as shown: a single "&" marks the access key and is not drawn.
inline QString shownText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// Whether a line of text, centred vertically in room as labels and buttons
// draw it, keeps its glyphs' ink inside the control (which clips at its edges).
inline bool inkFitsVertically(const QFontMetrics& fm, const QString& text, const QRect& room,
                              int controlHeight) {
    const QRect ink = fm.tightBoundingRect(text);
    const int baseline = room.top() + (room.height() - fm.height()) / 2 + fm.ascent();
    return baseline + ink.top() >= 0 && baseline + ink.bottom() < controlHeight;
}

// One line per visible text that is not shown whole:
// "<control>: "<text>" needs W px across, has W; ink H px high, control H".
inline QStringList clippedTexts(QWidget* window) {
    QStringList problems;
    const auto check = [&](QWidget* w, const QString& text, const QRect& room) {
        const QFontMetrics fm(w->font());
        const int width = fm.horizontalAdvance(text);
        if (width > room.width() || !inkFitsVertically(fm, text, room, w->height())) {
            problems << QStringLiteral("%1: \"%2\" needs %3 px across, has %4; ink %5 px high, "
                                       "control %6")
                            .arg(w->objectName(), text)
                            .arg(width)
                            .arg(room.width())
                            .arg(fm.tightBoundingRect(text).height())
                            .arg(w->height());
        }
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->objectName().isEmpty()) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) {
                continue;
            }
            const QString text = label->textFormat() == Qt::PlainText || !label->buddy()
                                     ? label->text()
                                     : shownText(label->text());
            const int m = label->margin();
            check(w, text, label->contentsRect().marginsRemoved(QMargins(m, m, m, m)));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            opt.features =
                button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
            check(w, shownText(button->text()),
                  button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button));
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(box);
            opt.text = box->text();
            check(w, shownText(box->text()),
                  box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box));
        }
    }
    return problems;
}

} // namespace dlgtest
