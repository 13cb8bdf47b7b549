#include "frmWhois.h"

#include "bridge/LM2RINKLE.h"
#include "dialogs/NickHistory.h"
#include "dialogs/frmWhoisResult.h"
#include "startup/Global.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmWhois::frmWhois() {
    setWindowTitle(QStringLiteral("ニックネームの問い合わせ"));

    Label2 = new QLabel(QStringLiteral("サーバ設定"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cmbServer = new QComboBox(this);
    cmbServer->setObjectName(QStringLiteral("cmbServer"));
    cmbServer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbServer->setMinimumContentsLength(16);

    Label1 = new QLabel(QStringLiteral("知りたいニックネーム"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cmbNick = new QComboBox(this);
    cmbNick->setObjectName(QStringLiteral("cmbNick"));
    cmbNick->setEditable(true);
    // The list is the history: typing never adds to it, and no completion changes
    // the case of what was typed.
    cmbNick->setInsertPolicy(QComboBox::NoInsert);
    cmbNick->setCompleter(nullptr);
    cmbNick->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbNick->setMinimumContentsLength(16);

    cmdOK = new QPushButton(QStringLiteral("問い合わせ"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Enter in the nickname box (or anywhere else) starts the lookup.
    cmdOK->setDefault(true);
    cmdClearHistory = new QPushButton(QStringLiteral("履歴の消去"), this);
    cmdClearHistory->setObjectName(QStringLiteral("cmdClearHistory"));
    cmdClearHistory->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(cmbServer, 0, 1);
    fields->addWidget(Label1, 1, 0);
    fields->addWidget(cmbNick, 1, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdClearHistory);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(cmbServer, cmbNick);
    setTabOrder(cmbNick, cmdOK);
    setTabOrder(cmdOK, cmdClose);
    setTabOrder(cmdClose, cmdClearHistory);
    cmbServer->setFocus();
    // Polish now, so that the size (and the place computed from it) is final before showing.
    ensurePolished();
    resize(sizeHint());

    connect(cmdOK, &QPushButton::clicked, this, &frmWhois::cmdOK_Click);
    connect(cmdClearHistory, &QPushButton::clicked, this, &frmWhois::cmdClearHistory_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmWhois::cmdClose_Click);
}

void frmWhois::Form_Load() {
    const QString active = BridgeObj ? BridgeObj->GetActiveServerSet() : QString();
    CenterOnScreen();

    cmbServer->clear();
    int selected = -1;
    const qint32 count = BridgeObj ? BridgeObj->GetSettingCount() : 0;
    for (qint32 i = 1; i <= count; ++i) {
        QString name;
        BridgeObj->GetSettingAt(i, name);
        if (BridgeObj->IsConnect(name)) {
            cmbServer->addItem(name);
            if (name == active) {
                selected = cmbServer->count() - 1;
            }
        }
    }
    // Without the active set among the connected ones the user must choose.
    cmbServer->setCurrentIndex(selected);

    NickHistory::Load(cmbNick);

    if (auto* result = windows::Forms().load<frmWhoisResult>()) {
        result->MoveTwips(LeftTwips() + WidthTwips() / 2, TopTwips() + HeightTwips() / 2);
    }
}

void frmWhois::cmdOK_Click() {
    const QString server = cmbServer->currentText();
    const QString nick = cmbNick->currentText();
    if (server.isEmpty() || nick.isEmpty()) {
        return;
    }
    if (BridgeObj) {
        BridgeObj->Whois(server, nick);
    }
    NickHistory::Add(cmbNick, nick);
    cmbNick->clearEditText();
}

void frmWhois::cmdClearHistory_Click() {
    const QString text = cmbNick->currentText();
    cmbNick->clear();
    cmbNick->setEditText(text);
}

void frmWhois::cmdClose_Click() {
    Unload();
}

void frmWhois::Form_Unload() {
    NickHistory::Store(cmbNick);
    windows::Forms().unload<frmWhoisResult>();
}

void frmWhois::WhoisResults(const QString& Nick, const QString& Channels, bool IsAlive,
                            bool WasAlive) {
    const QString server = cmbServer->currentText();
    auto* result = windows::Forms().load<frmWhoisResult>();
    if (!result) {
        return;
    }
    result->ResultsForm(server, Nick, Channels, IsAlive, WasAlive);
    windows::Forms().open<frmWhoisResult>();
}
