#pragma once

#include "rinkle/RinkleApplication.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

// The one link to the host IRC client ("RINKLE.Application"). It binds the
// host's automation object, connects the sets marked for connecting at start,
// answers queries and runs commands by server set name, reacts to the host's
// events (notices, counters, lookups) and talks the agent-to-agent CTCP
// protocol with the channel agents (CAs) it has heard of.
//
// Every operation does nothing and gives its empty result (0, false, empty
// text) while the host object is not bound. Set numbers are looked up by name
// at each call and never kept.
class LM2RINKLE : public QObject {
    Q_OBJECT
public:
    explicit LM2RINKLE(QObject* parent = nullptr);
    ~LM2RINKLE() override;

    // Lifecycle.
    bool Inititalize();
    void Uninitialize();
    void ErrorDialog();

    // Queries and commands.
    qint32 GetSettingCount();
    bool GetSettingAt(qint32 SettingNo, QString& SettingName);
    bool IsConnect(const QString& SettingName);
    QString GetActiveServerSet();
    // The sets whose connection state equals bConnect, in the host's order.
    // SetList is resized to the names found (left untouched when none is).
    void GetConnectedSet(bool bConnect, QStringList& SetList, qint32& SetCount);
    void ConnectServer(const QString& ServerSet);
    void QuitAndDisconnect(const QString& ServerSet);
    void JoinChannel(const QString& ServerSet, const QString& Channel);
    qint32 GetJoinedChannelsNum();
    // ChanList gets ChanCount + 1 entries: the channels at 0..ChanCount-1 and a
    // spare empty entry at ChanCount.
    bool GetAvailChannelList(const QString& ServerSetName, QStringList& ChanList,
                             qint32& ChanCount);
    void ChannelUserList(const QString& SettingNM, const QString& Channel, QString& UserList,
                         qint32& UserCount);
    void Whois(const QString& ServerSet, const QString& NickName);
    bool IsMe(const QString& ServerSet, const QString& NickName);
    void GetRinklePosition(const QString& ServerSet, qint32& Left, qint32& Top);
    void GetActiveRinklePosition(qint32& Left, qint32& Top);

    // Channel agents.
    qint32 GetCACount();
    // The server set of CA entry i (from 0); empty for an i outside the list.
    QString GetCASettingNM(qint32 i);
    bool IsCAAvail();
    void CheckDengon();
    void Dengon(const QString& SettingNM, const QString& Nick, const QString& Contents);

    // The bound host object, or null (tests).
    rinkle::RinkleApplication* rinkleObject() const { return RinkleObj.get(); }

private:
    // Event handlers of the bound host object.
    void RinkleObj_RinkleEvent(const QString& SettingNM, const QString& tp,
                               const QVariantList& vaData);
    void RinkleObj_IRCEvent(const QString& SettingNM, qint32 MessageType, const QString& ReValue);
    void RinkleObj_MessageEvent(const QString& SettingNM, const QString& Channel,
                                const QString& Nick, const QString& Address, qint16 MessageType,
                                const QString& Message);
    void RinkleObj_NumericMessageEvent(const QString& SettingNM, qint32 Numeric,
                                       const QString& Message);
    void RinkleObj_CTCPMessageEvent(const QString& SettingNM, const QString& Channel,
                                    const QString& Nick, const QString& Address, qint16 MessageType,
                                    const QString& Message);

    void OnNickMessage(const QString& SettingNM, const QString& ReValue);
    void OnJoinMessage(const QString& SettingNM, const QString& ReValue);
    void OnPartMessage(const QString& SettingNM, const QString& ReValue);
    void OnQuitMessage(const QString& SettingNM, const QString& ReValue);
    void WindowMoved(const QVariantList& vaData);
    void WhoisCompleted(bool IsAlive, bool WasAlive);

    void AddCA(const QString& SettingNM, const QString& Nick);
    bool IsCA(const QString& SettingNM, const QString& Nick);
    void SendCTCP(const QString& SettingNM, const QString& Nick, const QString& Text, bool IsReply,
                  bool& Result);

    std::unique_ptr<rinkle::RinkleApplication> RinkleObj;
    qint32 WhoisState = 0;
    QString WhoisNick;
    QString WhoisChannels;
    QString ActiveServerSet;
    QStringList CAList;
    qint32 CACount = 0;
    QString ErrorCode;
};
