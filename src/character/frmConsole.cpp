#include "frmConsole.h"

#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "startup/Global.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

frmConsole::frmConsole() {
    setWindowTitle(QStringLiteral("操作パネル"));

    cmdDNG = makeButton(this, "cmdDNG", QStringLiteral("伝言(&D)"));
    cmdRudi = makeButton(this, "cmdRudi", QStringLiteral("エルモ(&F)"));
    cmdDNGCheck = makeButton(this, "cmdDNGCheck", QStringLiteral("伝言確認(&K)"));
    cmdClose = makeButton(this, "cmdClose", QStringLiteral("閉じる(&C)"));
    cmdConnect = makeButton(this, "cmdConnect", QStringLiteral("接続(&O)"));
    PrefsButton = makeButton(this, "PrefsButton", QStringLiteral("通知設定(&N)"));
    cmdWhois = makeButton(this, "cmdWhois", QStringLiteral("居場所(&W)"));
    cmdQuit = makeButton(this, "cmdQuit", QStringLiteral("終了(&X)"));

    lblCharName = new QLabel(this);
    lblCharName->setObjectName(QStringLiteral("lblCharName"));
    lblCharName->setTextFormat(Qt::PlainText);
    Label2 = new QLabel(QStringLiteral("発言数:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    lblWordCount = new QLabel(this);
    lblWordCount->setObjectName(QStringLiteral("lblWordCount"));
    lblWordCount->setTextFormat(Qt::PlainText);

    auto* count = new QHBoxLayout;
    count->addWidget(Label2);
    count->addWidget(lblWordCount, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(cmdDNG, 0, 0);
    grid->addWidget(cmdDNGCheck, 0, 1);
    grid->addWidget(cmdConnect, 1, 0);
    grid->addWidget(cmdWhois, 1, 1);
    grid->addWidget(PrefsButton, 2, 0);
    grid->addWidget(cmdRudi, 2, 1);
    grid->addWidget(cmdQuit, 3, 0);
    grid->addWidget(cmdClose, 3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCharName);
    layout->addLayout(count);
    layout->addSpacing(4);
    layout->addLayout(grid);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    setTabOrder(cmdDNG, cmdDNGCheck);
    setTabOrder(cmdDNGCheck, cmdConnect);
    setTabOrder(cmdConnect, cmdWhois);
    setTabOrder(cmdWhois, PrefsButton);
    setTabOrder(PrefsButton, cmdRudi);
    setTabOrder(cmdRudi, cmdQuit);
    setTabOrder(cmdQuit, cmdClose);
    // Polish now, so that the size (and the place computed from it) is final before showing.
    ensurePolished();
    resize(sizeHint());

    connect(cmdDNG, &QPushButton::clicked, this, &frmConsole::cmdDNG_Click);
    connect(cmdRudi, &QPushButton::clicked, this, &frmConsole::cmdRudi_Click);
    connect(cmdDNGCheck, &QPushButton::clicked, this, &frmConsole::cmdDNGCheck_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmConsole::cmdClose_Click);
    connect(cmdConnect, &QPushButton::clicked, this, &frmConsole::cmdConnect_Click);
    connect(PrefsButton, &QPushButton::clicked, this, &frmConsole::PrefsButton_Click);
    connect(cmdWhois, &QPushButton::clicked, this, &frmConsole::cmdWhois_Click);
    connect(cmdQuit, &QPushButton::clicked, this, &frmConsole::cmdQuit_Click);
}

void frmConsole::Form_Load() {
    QString name = CharObj ? CharObj->LM2CharName() : QString();
    if (name == QLatin1String("LM2NULLNAME")) {
        name = QStringLiteral("(なし)");
    }
    lblCharName->setText(QStringLiteral("キャラクタの名前 : ") + name);
    lblWordCount->setText(QString::number(CharObj ? CharObj->GetMessageCount() : 0));

    const bool dengon = BridgeObj && BridgeObj->IsCAAvail();
    cmdDNG->setEnabled(dengon);
    cmdDNGCheck->setEnabled(dengon);
    // Focus on the first button that can take it.
    (dengon ? cmdDNG : cmdConnect)->setFocus();
}

void frmConsole::EnableDengon() {
    cmdDNG->setEnabled(true);
    cmdDNGCheck->setEnabled(true);
}

void frmConsole::cmdDNG_Click() {
    windows::Forms().open(QStringLiteral("frmDengon"));
}

void frmConsole::cmdRudi_Click() {
    if (CharObj) {
        CharObj->ShowFeed();
    }
}

void frmConsole::cmdDNGCheck_Click() {
    if (BridgeObj) {
        BridgeObj->CheckDengon();
    }
}

void frmConsole::cmdClose_Click() {
    Unload();
}

void frmConsole::cmdConnect_Click() {
    windows::Forms().open(QStringLiteral("frmConnect"));
}

void frmConsole::PrefsButton_Click() {
    windows::Forms().open(QStringLiteral("frmNoticePrefs"));
}

void frmConsole::cmdWhois_Click() {
    windows::Forms().open(QStringLiteral("frmWhois"));
}

void frmConsole::cmdQuit_Click() {
    if (CharObj) {
        CharObj->PreQuit();
    }
}
