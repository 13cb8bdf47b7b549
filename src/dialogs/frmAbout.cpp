#include "frmAbout.h"

#include "character/LM2Char.h"
#include "platform/windows/Metrics.h"
#include "startup/Global.h"
#include "startup/Version.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The program's icon: the window icon when the program has one, else a small
// drawn face.
QPixmap programIcon(qreal dpr) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        return icon.pixmap(QSize(32, 32), dpr);
    }
    QPixmap pixmap(QSize(32, 32) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x50, 0x10), 1.5));
    p.setBrush(QColor(0xff, 0xc8, 0x40));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(QColor(0x30, 0x20, 0x10));
    p.drawEllipse(QRectF(10, 11, 4, 5));
    p.drawEllipse(QRectF(18, 11, 4, 5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(10, 14, 12, 9), 200 * 16, 140 * 16);
    return pixmap;
}

} // namespace

frmAbout::frmAbout() {
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(programIcon(devicePixelRatioF()));
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont title = lblTitle->font();
    title.setBold(true);
    lblTitle->setFont(title);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblCharName = new QLabel(this);
    lblCharName->setObjectName(QStringLiteral("lblCharName"));
    lblCharName->setTextFormat(Qt::PlainText);
    lblCopyRight = new QLabel(this);
    lblCopyRight->setObjectName(QStringLiteral("lblCopyRight"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addSpacing(6);
    texts->addWidget(lblCharName);
    texts->addSpacing(6);
    texts->addWidget(lblCopyRight);

    auto* top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    cmdOK->setFocus();
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
}

QPointF frmAbout::PlaceOverCharacter(const QRectF& CharacterPx, const QRect& WorkAreaPx,
                                     const QSizeF& BoxTwips) {
    using namespace windows;
    const double x = PixelsToTwipsX(CharacterPx.x());
    const double y = PixelsToTwipsY(CharacterPx.y());
    const double w = PixelsToTwipsX(CharacterPx.width());
    const double h = PixelsToTwipsY(CharacterPx.height());
    const double workWidth = std::nearbyint(PixelsToTwipsX(WorkAreaPx.width()));
    const double workHeight = std::nearbyint(PixelsToTwipsY(WorkAreaPx.height()));

    double left = x - BoxTwips.width() / 2 + w / 2;
    double top = y - BoxTwips.height() / 2 + h / 2;
    if (left < 0) {
        left = 0;
    }
    if (left + BoxTwips.width() > workWidth) {
        left = workWidth - BoxTwips.width();
    }
    if (top < 0) {
        top = 0;
    }
    if (top + BoxTwips.height() > workHeight) {
        top = workHeight - BoxTwips.height();
    }
    return {left, top};
}

void frmAbout::Form_Load() {
    // Texts first: they decide the box's size, and the size its place.
    QString name = CharObj ? CharObj->LM2CharName() : QString();
    if (name == QLatin1String("LM2NULLNAME")) {
        name = QStringLiteral("(なし)");
    }
    const QString title = AppTitle;
    setWindowTitle(QStringLiteral("バージョン情報(") + title + QStringLiteral(")"));
    lblVersion->setText(QStringLiteral("バージョン ") + AppVersion);
    lblTitle->setText(title);
    lblCopyRight->setText(QStringLiteral("Copyright (C) Torvane"));
    lblCharName->setText(QStringLiteral("キャラクタの名前 : ") + name);
    ensurePolished();
    adjustSize();
    PlaceBox();
}

void frmAbout::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // The window frame is known only once the window exists: place the box again
    // with its whole size the first time it shows.
    if (!shownOnce_) {
        shownOnce_ = true;
        PlaceBox();
    }
}

void frmAbout::PlaceBox() {
    if (!CharObj) {
        CenterOnScreen();
        return;
    }
    float x = 0, y = 0, w = 0, h = 0;
    CharObj->GetPos(x, y);
    CharObj->GetSize(w, h);
    const QPointF place = PlaceOverCharacter(QRectF(x, y, w, h), windows::WorkArea(),
                                             QSizeF(WidthTwips(), HeightTwips()));
    MoveTwips(place.x(), place.y());
}

void frmAbout::cmdOK_Click() {
    Unload();
}
