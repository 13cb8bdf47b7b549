#pragma once

#include "platform/windows/Forms.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

class QLabel;
class QPushButton;

// The about box: program title, version, the character's name and a copyright
// line, placed over the character.
class frmAbout : public windows::Form {
    Q_OBJECT
public:
    frmAbout();

    // Where the box goes, in twips: centred on the character (its rectangle in
    // screen pixels), then kept inside the work area's width and height counted
    // from the screen's top-left corner; a box larger than the work area keeps
    // its right or bottom edge inside.
    static QPointF PlaceOverCharacter(const QRectF& CharacterPx, const QRect& WorkAreaPx,
                                      const QSizeF& BoxTwips);

    void cmdOK_Click();

protected:
    void Form_Load() override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceBox();
    bool shownOnce_ = false;

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblCharName;
    QLabel* lblCopyRight;
    QPushButton* cmdOK;
};
