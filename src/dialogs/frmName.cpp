#include "frmName.h"

#include "character/LM2Char.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/MsgBox.h"
#include "settings/Registry.h"
#include "startup/Global.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

frmName::frmName() {
    setWindowTitle(QStringLiteral("キャラクタ命名"));

    Label1 = new QLabel(QStringLiteral("キャラクタに名前をつけてね"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtCharName = new QLineEdit(this);
    txtCharName->setObjectName(QStringLiteral("txtCharName"));
    txtCharName->setMinimumWidth(220);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(txtCharName);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);

    txtCharName->setFocus();
    // Polish now, so that the size (and the place computed from it) is final before showing.
    ensurePolished();
    resize(sizeHint());

    connect(cmdOK, &QPushButton::clicked, this, &frmName::cmdOK_Click);
}

void frmName::Form_Load() {
    CenterOnScreen();
    txtCharName->clear();
    if (!CharObj) {
        return;
    }
    CharObj->CommadsVisible(false);
    float cw = 0;
    float ch = 0;
    CharObj->GetSize(cw, ch);
    const QRect screen = windows::ScreenRect();
    const double sw = screen.width();
    const double sh = screen.height();
    const double dh = frameGeometry().height();
    // Left edge half the character's width right of the screen's centre line,
    // vertical middle level with the top edge of the centred dialog.
    const double x = sw / 2 + cw / 2;
    const double y = (sh - ch) / 2 - dh / 2;
    CharObj->MoveTo(qint32(std::nearbyint(x)), qint32(std::nearbyint(y)));
    CharObj->Show();
    CharObj->PlayAndSpeak(QStringLiteral("NullAnim"), QStringLiteral("なまえをつけてね"), true);
}

void frmName::cmdOK_Click() {
    CharName_ = txtCharName->text();
    if (CharName_.isEmpty()) {
        const int answer =
            windows::MsgBox(QStringLiteral("名前をつけなくてもいいの？"),
                            windows::vbYesNo + windows::vbExclamation, windowTitle());
        if (answer != windows::vbYes) {
            return;
        }
        CharName_ = QStringLiteral("LM2NULLNAME");
    }
    Registry::SetCharName(CharName_);
    if (CharObj) {
        CharObj->RegetCharName();
    }
    Unload();
    if (CharObj) {
        CharObj->CommadsVisible(true);
    }
}
