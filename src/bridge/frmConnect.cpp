#include "frmConnect.h"

#include "bridge/LM2RINKLE.h"
#include "startup/Global.h"

#include <QListWidget>
#include <QPushButton>

frmConnect::frmConnect() {
    setWindowTitle(QStringLiteral("接続"));
    // The window is laid out in twips for a 9-point text: with that size its texts
    // fit at any screen resolution, whatever size the desktop's font has.
    QFont designFont = font();
    designFont.setPointSizeF(9);
    setFont(designFont);
    ResizeTwips(2715, 3195);
    setFixedSize(size());

    lstServer = new QListWidget(this);
    lstServer->setObjectName(QStringLiteral("lstServer"));
    lstServer->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PlaceTwips(lstServer, 120, 120, 2415, 2370);

    cmdConnect = new QPushButton(QStringLiteral("接続"), this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdConnect->setDefault(true);
    PlaceTwips(cmdConnect, 120, 2640, 1095, 375);

    cmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    PlaceTwips(cmdClose, 1320, 2640, 1215, 375);

    // Tab order: the close button, the list, the connect button (and round again).
    setTabOrder(cmdClose, lstServer);
    setTabOrder(lstServer, cmdConnect);
    lstServer->setFocus();

    connect(cmdConnect, &QPushButton::clicked, this, &frmConnect::cmdConnect_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmConnect::cmdClose_Click);
    connect(lstServer, &QListWidget::itemDoubleClicked, this, &frmConnect::lstServer_DblClick);
}

void frmConnect::Form_Load() {
    CenterOnScreen();
    RefreshServerList();
}

void frmConnect::RefreshServerList() {
    lstServer->clear();
    if (!BridgeObj) {
        return;
    }
    QStringList list;
    qint32 count = 0;
    BridgeObj->GetConnectedSet(false, list, count);
    for (qint32 i = 0; i < count && i < list.size(); ++i) {
        lstServer->addItem(list.at(i));
    }
}

void frmConnect::cmdConnect_Click() {
    if (lstServer->count() > 0) {
        for (int i = 0; i < lstServer->count(); ++i) {
            QListWidgetItem* item = lstServer->item(i);
            if (item->isSelected() && BridgeObj) {
                BridgeObj->ConnectServer(item->text());
            }
        }
    }
    RefreshServerList();
}

void frmConnect::lstServer_DblClick() {
    // A double click always lands on an entry; without a current entry there is
    // no name to connect.
    const int index = lstServer->currentRow();
    if (BridgeObj && index >= 0) {
        BridgeObj->ConnectServer(lstServer->item(index)->text());
    }
    RefreshServerList();
}

void frmConnect::cmdClose_Click() {
    Unload();
}
