#include "frmDengon.h"

#include "bridge/LM2RINKLE.h"
#include "dialogs/NickHistory.h"
#include "startup/Global.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmDengon::frmDengon() {
    setWindowTitle(QStringLiteral("伝言"));
    // The window is laid out in twips for a 9-point text: with that size its texts
    // fit at any screen resolution, whatever size the desktop's font has.
    QFont designFont = font();
    designFont.setPointSizeF(9);
    setFont(designFont);
    ResizeTwips(4680, 2595);
    setFixedSize(size());

    Label1 = new QLabel(QStringLiteral("サーバ設定"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    PlaceTwips(Label1, 240, 120, 1095, 255);

    cmbSettingNM = new QComboBox(this);
    cmbSettingNM->setObjectName(QStringLiteral("cmbSettingNM"));
    PlaceTwips(cmbSettingNM, 240, 360, 2775, 300);

    Label2 = new QLabel(QStringLiteral("伝言相手のニックネーム"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    PlaceTwips(Label2, 240, 840, 2295, 255);

    cmbTo = new QComboBox(this);
    cmbTo->setObjectName(QStringLiteral("cmbTo"));
    cmbTo->setEditable(true);
    // The list is the history; typing never adds to it, and no completion changes
    // what was typed.
    cmbTo->setInsertPolicy(QComboBox::NoInsert);
    cmbTo->setCompleter(nullptr);
    PlaceTwips(cmbTo, 240, 1080, 2775, 300);

    Label3 = new QLabel(QStringLiteral("伝言内容"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    PlaceTwips(Label3, 240, 1560, 855, 255);

    txtContents = new QLineEdit(this);
    txtContents->setObjectName(QStringLiteral("txtContents"));
    PlaceTwips(txtContents, 240, 1800, 4335, 270);

    cmdClearHistory = new QPushButton(QStringLiteral("履歴の消去"), this);
    cmdClearHistory->setObjectName(QStringLiteral("cmdClearHistory"));
    PlaceTwips(cmdClearHistory, 1080, 2160, 1095, 375);

    cmdSend = new QPushButton(QStringLiteral("送信"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdSend->setDefault(true);
    PlaceTwips(cmdSend, 2280, 2160, 1095, 375);

    cmdCancel = new QPushButton(QStringLiteral("閉じる"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    PlaceTwips(cmdCancel, 3480, 2160, 1095, 375);

    setTabOrder(cmbSettingNM, cmbTo);
    setTabOrder(cmbTo, txtContents);
    setTabOrder(txtContents, cmdSend);
    setTabOrder(cmdSend, cmdCancel);
    setTabOrder(cmdCancel, cmdClearHistory);
    cmbSettingNM->setFocus();

    connect(cmdSend, &QPushButton::clicked, this, &frmDengon::cmdSend_Click);
    connect(cmdClearHistory, &QPushButton::clicked, this, &frmDengon::cmdClearHistory_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDengon::cmdCancel_Click);
}

void frmDengon::Form_Load() {
    cmbSettingNM->clear();
    if (BridgeObj) {
        const qint32 count = BridgeObj->GetCACount();
        for (qint32 i = 0; i < count; ++i) {
            cmbSettingNM->addItem(BridgeObj->GetCASettingNM(i));
        }
    }
    cmbSettingNM->setCurrentIndex(cmbSettingNM->count() > 0 ? 0 : -1);

    NickHistory::Load(cmbTo);
    cmbTo->clearEditText();
    txtContents->clear();
}

void frmDengon::cmdSend_Click() {
    const QString setting = cmbSettingNM->currentText();
    const QString nick = cmbTo->currentText();
    const QString contents = txtContents->text();
    if (BridgeObj) {
        BridgeObj->Dengon(setting, nick, contents);
    }
    NickHistory::Add(cmbTo, nick);
    cmbTo->clearEditText();
}

void frmDengon::cmdClearHistory_Click() {
    const QString text = cmbTo->currentText();
    cmbTo->clear();
    cmbTo->setEditText(text);
}

void frmDengon::cmdCancel_Click() {
    Unload();
}

void frmDengon::Form_Unload() {
    NickHistory::Store(cmbTo);
}
