#pragma once

#include "platform/windows/Forms.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

// Edits what the character watches: the channels of a server set, the
// nicknames, and whether every private message is announced.
class frmNoticePrefs : public windows::Form {
    Q_OBJECT
public:
    frmNoticePrefs();

    void CSetCombo_Click();
    void JoinedChannelList_ItemCheck(QListWidgetItem* item);
    void cmdOK_Click();
    void cmdApply_Click();
    void cmdCancel_Click();

    // One change of one channel's check mark, not yet applied.
    struct ChannelChange {
        QString SettingNM;
        QString Channel;
        bool Enabled = false;
    };
    const QList<ChannelChange>& pendingChanges() const { return ChannelChanges; }

protected:
    void Form_Load() override;

private:
    void ApplyPrefs();

    QLabel* Label1;
    QComboBox* CSetCombo;
    QLabel* Label2;
    QListWidget* JoinedChannelList;
    QLabel* Label3;
    QPlainTextEdit* NickText;
    QCheckBox* chkPrivAll;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;

    QList<ChannelChange> ChannelChanges;
};
