#include "frmWhoisResult.h"

#include "character/LM2Char.h"
#include "settings/StrOps.h"
#include "startup/Global.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

frmWhoisResult::frmWhoisResult() {
    setWindowTitle(QStringLiteral("ニックネームの居場所"));

    lblWhoisNick = new QLabel(this);
    lblWhoisNick->setObjectName(QStringLiteral("lblWhoisNick"));
    lblWhoisNick->setTextFormat(Qt::PlainText);
    // The window keeps its size from one result to the next: a line longer than
    // the window is wide breaks (after the nickname, before the Japanese words)
    // into the second line kept free for it, instead of widening the window.
    lblWhoisNick->setWordWrap(true);
    lblWhoisNick->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblWhoisNick->setMinimumHeight(2 * lblWhoisNick->fontMetrics().lineSpacing());

    lstWhoisChannel = new QListWidget(this);
    lstWhoisChannel->setObjectName(QStringLiteral("lstWhoisChannel"));
    lstWhoisChannel->setSelectionMode(QAbstractItemView::SingleSelection);
    lstWhoisChannel->setMinimumSize(200, 160);

    cmdJoin = new QPushButton(QStringLiteral("参加"), this);
    cmdJoin->setObjectName(QStringLiteral("cmdJoin"));
    cmdJoin->setDefault(true);
    cmdJoin->setEnabled(false);
    // Room for the longer of the two captions, so the button keeps its size.
    cmdJoin->setMinimumWidth(qMax(cmdJoin->sizeHint().width(),
                                  QPushButton(QStringLiteral("1対1会話")).sizeHint().width()));
    cmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdJoin);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblWhoisNick);
    layout->addWidget(lstWhoisChannel, 1);
    // Takes the room of the list while it is hidden, keeping the line at the top.
    layout->addStretch(0);
    layout->addLayout(buttons);

    setTabOrder(lstWhoisChannel, cmdJoin);
    setTabOrder(cmdJoin, cmdClose);
    lstWhoisChannel->setFocus();
    // Polish now, so that the size (and the place computed from it) is final before showing.
    ensurePolished();
    resize(sizeHint());

    connect(lstWhoisChannel, &QListWidget::itemSelectionChanged, this,
            &frmWhoisResult::lstWhoisChannel_Click);
    connect(lstWhoisChannel, &QListWidget::itemDoubleClicked, this, &frmWhoisResult::cmdJoin_Click);
    connect(cmdJoin, &QPushButton::clicked, this, &frmWhoisResult::cmdJoin_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmWhoisResult::cmdClose_Click);
}

void frmWhoisResult::ResultsForm(const QString& ServerSet, const QString& Nick,
                                 const QString& Channels, bool IsAlive, bool WasAlive) {
    setWindowTitle(Nick + QStringLiteral("さんの居場所"));
    ServerSet_ = ServerSet;

    cmdJoin->setEnabled(false);
    {
        const QSignalBlocker block(lstWhoisChannel);
        lstWhoisChannel->clear();
    }

    if (IsAlive) {
        lblWhoisNick->setText(Nick + QStringLiteral("さんの居場所"));
        lstWhoisChannel->setVisible(true);
        lstWhoisChannel->addItem(Nick);
        if (!Channels.isEmpty()) {
            const QString space = QStringLiteral(" ");
            const qint32 count = StrOps::CountString(Channels, space) + 1;
            StrOps::TokenWalker words(Channels, space);
            for (qint32 k = 1; k <= count; ++k) {
                QString word = words.next().toString();
                if (word.startsWith(QLatin1Char('@'))) {
                    word.remove(0, 1);
                }
                lstWhoisChannel->addItem(word);
            }
        }
    } else {
        lstWhoisChannel->setVisible(false);
        lblWhoisNick->setText(Nick + (WasAlive ? QStringLiteral("さんはいまはいません")
                                               : QStringLiteral("さんはいません")));
    }
}

void frmWhoisResult::lstWhoisChannel_Click() {
    const QList<QListWidgetItem*> selected = lstWhoisChannel->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const QString text = selected.first()->text();
    cmdJoin->setText(text.startsWith(QLatin1Char('#')) ? QStringLiteral("参加")
                                                       : QStringLiteral("1対1会話"));
    cmdJoin->setEnabled(true);
}

void frmWhoisResult::cmdJoin_Click() {
    const QList<QListWidgetItem*> selected = lstWhoisChannel->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const QString entry = selected.first()->text();
    if (entry.isEmpty()) {
        return;
    }
    if (CharObj) {
        CharObj->PlayJoinChannel(ServerSet_, entry);
    }
    hide();
}

void frmWhoisResult::cmdClose_Click() {
    hide();
}
