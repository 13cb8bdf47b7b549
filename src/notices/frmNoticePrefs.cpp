#include "frmNoticePrefs.h"

#include "bridge/LM2RINKLE.h"
#include "notices/NoticeList.h"
#include "settings/Registry.h"
#include "settings/StrOps.h"
#include "startup/Global.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString CrLf = QStringLiteral("\r\n");
// The check mark last seen on an item, to tell a change of the mark from other changes.
constexpr int MarkRole = Qt::UserRole + 1;

} // namespace

frmNoticePrefs::frmNoticePrefs() {
    setWindowTitle(QStringLiteral("通知設定"));

    Label1 = new QLabel(QStringLiteral("サーバ設定"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    CSetCombo = new QComboBox(this);
    CSetCombo->setObjectName(QStringLiteral("CSetCombo"));
    CSetCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CSetCombo->setMinimumContentsLength(16);

    Label2 = new QLabel(QStringLiteral("チャンネル"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    JoinedChannelList = new QListWidget(this);
    JoinedChannelList->setObjectName(QStringLiteral("JoinedChannelList"));
    JoinedChannelList->setMinimumSize(180, 200);

    Label3 = new QLabel(QStringLiteral("ニックネーム"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    NickText = new QPlainTextEdit(this);
    NickText->setObjectName(QStringLiteral("NickText"));
    NickText->setMinimumSize(180, 200);
    NickText->setLineWrapMode(QPlainTextEdit::NoWrap);
    NickText->setTabChangesFocus(true);

    chkPrivAll = new QCheckBox(QStringLiteral("1対1会話での話しかけはすべて通知する"), this);
    chkPrivAll->setObjectName(QStringLiteral("chkPrivAll"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdApply = new QPushButton(QStringLiteral("更新"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));

    auto* server = new QHBoxLayout;
    server->addWidget(Label1);
    server->addWidget(CSetCombo, 1);

    auto* lists = new QGridLayout;
    lists->addWidget(Label2, 0, 0);
    lists->addWidget(JoinedChannelList, 1, 0);
    lists->addWidget(Label3, 0, 1);
    lists->addWidget(NickText, 1, 1);
    lists->setRowStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addLayout(lists, 1);
    layout->addWidget(chkPrivAll);
    layout->addLayout(buttons);

    setTabOrder(CSetCombo, JoinedChannelList);
    setTabOrder(JoinedChannelList, NickText);
    setTabOrder(NickText, chkPrivAll);
    setTabOrder(chkPrivAll, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdApply);
    CSetCombo->setFocus();
    // Polish now, so that the size (and the place computed from it) is final before showing.
    ensurePolished();
    resize(sizeHint());

    connect(CSetCombo, &QComboBox::currentIndexChanged, this, [this] { CSetCombo_Click(); });
    connect(JoinedChannelList, &QListWidget::itemChanged, this,
            &frmNoticePrefs::JoinedChannelList_ItemCheck);
    connect(cmdOK, &QPushButton::clicked, this, &frmNoticePrefs::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNoticePrefs::cmdCancel_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmNoticePrefs::cmdApply_Click);
}

void frmNoticePrefs::Form_Load() {
    const QString active = BridgeObj ? BridgeObj->GetActiveServerSet() : QString();
    CenterOnScreen();

    int selected = 0;
    {
        const QSignalBlocker block(CSetCombo);
        CSetCombo->clear();
        const qint32 count = BridgeObj ? BridgeObj->GetSettingCount() : 0;
        for (qint32 i = 1; i <= count; ++i) {
            QString name;
            BridgeObj->GetSettingAt(i, name);
            CSetCombo->addItem(name);
            if (name == active) {
                selected = CSetCombo->count() - 1;
            }
        }
        CSetCombo->setCurrentIndex(CSetCombo->count() > 0 ? selected : -1);
    }
    if (CSetCombo->count() > 0) {
        CSetCombo_Click();
    }

    QString nicks = NoticeList::GetNoticeNickText();
    nicks.replace(CrLf, QStringLiteral("\n"));
    NickText->setPlainText(nicks);
    chkPrivAll->setChecked(Registry::GetPrivAll());
}

void frmNoticePrefs::CSetCombo_Click() {
    if (!BridgeObj) {
        return;
    }
    ChannelChanges.clear();

    const QString setting = CSetCombo->currentText();
    QStringList channels;
    qint32 count = 0;
    BridgeObj->GetAvailChannelList(setting, channels, count);

    const QSignalBlocker block(JoinedChannelList);
    JoinedChannelList->clear();
    for (qint32 i = 0; i < count && i < channels.size(); ++i) {
        const QString& channel = channels.at(i);
        if (!channel.startsWith(QLatin1Char('#')) && !channel.startsWith(QLatin1Char('&'))) {
            continue;
        }
        auto* item = new QListWidgetItem(channel, JoinedChannelList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool watched = NoticeList::IsNoticeTarget(setting, channel, QString());
        item->setCheckState(watched ? Qt::Checked : Qt::Unchecked);
        item->setData(MarkRole, watched);
    }
}

void frmNoticePrefs::JoinedChannelList_ItemCheck(QListWidgetItem* item) {
    if (!item || JoinedChannelList->count() == 0) {
        return;
    }
    const bool checked = item->checkState() == Qt::Checked;
    if (item->data(MarkRole).toBool() == checked) {
        return; // not a change of the mark
    }
    item->setData(MarkRole, checked);
    ChannelChanges.append(ChannelChange{CSetCombo->currentText(), item->text(), checked});
}

void frmNoticePrefs::ApplyPrefs() {
    for (const ChannelChange& change : std::as_const(ChannelChanges)) {
        if (change.Enabled) {
            NoticeList::AddChannelNotice(change.SettingNM, change.Channel);
        } else {
            NoticeList::RemoveChannelNotice(change.SettingNM, change.Channel);
        }
    }
    ChannelChanges.clear();

    NoticeList::ClearNickNotices();
    // The edit separates lines with LF; lines are cut at CR LF pairs.
    QString text = NickText->toPlainText();
    text.remove(QLatin1Char('\r'));
    text.replace(QStringLiteral("\n"), CrLf);
    const qint32 lines = StrOps::CountString(text, CrLf) + 1;
    StrOps::TokenWalker walker(text, CrLf);
    for (qint32 k = 1; k <= lines; ++k) {
        const QString line = walker.next().toString();
        if (!line.isEmpty()) {
            NoticeList::AddNickNotice(line);
        }
    }

    NoticeList::SaveNoticeLists();
    Registry::SetPrivAll(chkPrivAll->isChecked());
}

void frmNoticePrefs::cmdApply_Click() {
    ApplyPrefs();
}

void frmNoticePrefs::cmdOK_Click() {
    ApplyPrefs();
    Unload();
}

void frmNoticePrefs::cmdCancel_Click() {
    Unload();
}
