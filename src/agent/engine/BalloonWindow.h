#pragma once

#include "BalloonLayout.h"
#include "agent/CharacterModel.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <memory>

class QTextLayout;

namespace agent::engine {

// The speech balloon of one character: a frameless, always-on-top tool window
// beside the character with a tail toward it. The text is always plain text
// (it is laid out and drawn as characters, never read as markup), word-wrapped
// (at word boundaries, or anywhere in a word longer than a line) in lines of
// the character's width (its characters per line), and shown page by page,
// each page at most the character's number of lines (fewer when the screen is
// too low). The balloon is sized to the text, or to the whole lines by the
// width when the character does not size it to the text. The text can be
// revealed a part at a time, as it is spoken. The window is shaped to the
// balloon, so it looks right with and without a compositing manager.
class BalloonWindow : public QWidget {
    Q_OBJECT
public:
    explicit BalloonWindow(const QString& characterId);
    ~BalloonWindow() override;

    // sizeToText: the body as small as the text allows; otherwise always the
    // full lines by the full width.
    void setBalloonStyle(const model::BalloonStyle& style, bool sizeToText = true);
    const QFont& textFont() const { return font_; }

    // Lays the text out for the screen the character is on, places the
    // balloon beside the character and shows the first page.
    void showText(const QString& text, const QRect& character);
    // Places the balloon again after the character moved.
    void follow(const QRect& character);

    int pageCount() const { return int(pages_.size()); }
    int page() const { return page_; }
    void setPage(int page);
    // The page on which the character at this position of the text is.
    int pageOfPosition(int position) const;
    // Shows the text only up to this position (characters of text()); -1
    // shows all of it. showText() shows all.
    void setRevealed(int position);
    int revealed() const { return revealed_; }
    // Where the word that holds the character at this position ends: what is
    // revealed when that character is spoken. Words of Latin letters and
    // digits come whole; other scripts one character at a time.
    static int wordEnd(const QString& text, int position);

    // The text as shown: line breaks and controls tidied (see plainText).
    const QString& text() const { return text_; }
    // The lines of a page, as laid out.
    QStringList pageLines(int page) const;
    const BalloonPlacement& placement() const { return placement_; }

    // What the balloon shows for a text: CR LF, CR and LF become line breaks,
    // tabs become spaces, other control characters are dropped. Nothing else
    // is changed: "<b>" stays "<b>".
    static QString plainText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        int start = 0;
        int length = 0;
    };
    void layout(const QRect& screen);
    void place(const QRect& character);
    void updateShape();
    QRect screenFor(const QRect& character) const;

    model::BalloonStyle style_;
    bool sizeToText_ = true;
    int revealed_ = -1;
    QFont font_;
    QString text_;
    std::unique_ptr<QTextLayout> layout_;
    QList<QList<int>> pages_; // line numbers of each page
    int page_ = 0;
    QSize bodySize_;
    int lineHeight_ = 0;
    BalloonPlacement placement_;
};

} // namespace agent::engine
