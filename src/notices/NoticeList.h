#pragma once

#include <QString>

// The watched channels (each on one server set, with a snapshot of its
// members) and the watched nicknames, kept for the whole run, loaded from and
// saved to the settings, and the test whether an event is to be announced.
namespace NoticeList {

struct ChannelNoticeRec {
    QString SettingNM; // server set name (may hold spaces)
    QString Channel;
    bool Enabled = false;
    qint32 UserCount = 0; // members reported with the last member list
    QString UserList;     // members separated by one space; operators with "@"
};

struct NickNoticeRec {
    QString Nick; // a nickname, or "*" for every nickname
    bool Enabled = false;
};

void InitNoticeLists();
void LoadNoticeLists();
void SaveNoticeLists();
void AddChannelNotice(const QString& SettingNM, const QString& Channel);
void RemoveChannelNotice(const QString& SettingNM, const QString& Channel);
void AddNickNotice(const QString& Nick);
void ClearNickNotices();
QString GetNoticeNickText();
void RefreshChannelUsers();
bool IsNoticeTarget(const QString& SettingNM, const QString& Channel, const QString& Nick);

// Read access to the lists (used entries, in order of addition).
qint32 ChannelNoticeCount();
const ChannelNoticeRec& ChannelNoticeAt(qint32 Index);
qint32 NickNoticeCount();
const NickNoticeRec& NickNoticeAt(qint32 Index);

} // namespace NoticeList
