#pragma once

#include "platform/automation/VbTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace rinkle {

// The host IRC client's automation object, class "RINKLE.Application". These
// are the members and events that the bridge relies on; the numbers are the
// dispatch ids by which the original object was invoked. Server sets are named
// connections; their numbers are looked up by name at each call.
//
// Truth values are VbBool: true only when exactly VbTrue (-1).
// Every event is delivered synchronously on the GUI thread, and handlers may
// call back into the object while handling one.
class RinkleApplication : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RinkleApplication() override = default;

    // Ids 1-6: Boolean switches, set once after binding (in the order 1, 3, 2, 5, 4, 6;
    // all VbTrue but 4, which is VbFalse). They ask the host to deliver the events.
    virtual void SetSwitch(int dispId, VbBool value) = 0;
    // Id 10: called once after the switches; the host is bound and may raise events.
    virtual void Attach() = 0;

    // Id 9: the number of the set with that name (0 when there is none).
    virtual qint32 SettingNumber(const QString& SettingName) = 0;
    // Id 15: number of server sets.
    virtual qint32 SettingCount() = 0;
    // Id 16: name of the set at Position (from 1); VbTrue when there is one.
    virtual VbBool SettingNameAt(qint32 Position, QString& Name) = 0;
    // Id 17: a set's value for a key ("$autoconnectonboot", "$autochannel", ...).
    virtual VbBool SettingValue(qint32 SettingNo, const QString& Key, QString& Value) = 0;
    // Id 43: VbTrue while the set is connected.
    virtual VbBool IsConnected(qint32 SettingNo) = 0;
    // Ids 8 and 13: called in this order, they start connecting the set.
    virtual void OpenSetting(qint32 SettingNo) = 0;
    virtual void ConnectSetting(qint32 SettingNo) = 0;
    // Id 12: closes the set's connection.
    virtual void DisconnectSetting(qint32 SettingNo) = 0;
    // Id 19: joins a channel on the set.
    virtual void JoinSetting(qint32 SettingNo, const QString& Channel) = 0;
    // Id 26: names of the connected sets, separated by single spaces.
    virtual VbBool ConnectedSettings(QString& SetList, qint32& SetCount) = 0;
    // Id 27: the set's joined channels, separated by single spaces.
    virtual VbBool JoinedChannels(qint32 SettingNo, QString& ChanList, qint32& ChanCount) = 0;
    // Id 29: the channel's members, separated by single spaces; an operator's
    // name carries a leading "@".
    virtual VbBool ChannelUsers(qint32 SettingNo, const QString& Channel, QString& UserList,
                                qint32& UserCount) = 0;
    // Id 33: runs one command line; -1 when it ran, 0 when it was refused or
    // unknown. Result is the value set by "/comresult". Lines may end in CR LF.
    virtual qint32 ExecuteScript(qint32 SettingNo, const QString& Script, QString& Result) = 0;
    // Id 47: Kind "WINDOW" fills Data[1], Data[2] with the left and top of the
    // set's window (Data holds six values, 0..5).
    virtual void GetInfo(qint32 SettingNo, const QString& Kind, qint32& Param,
                         QList<qint32>& Data) = 0;

Q_SIGNALS:
    // tp "MOVE", "SIZE", "ACTIVEWINDOW": vaData = state, left, top, right, bottom.
    // tp "KEYWORD": vaData = channel, nickname.
    void RinkleEvent(const QString& SettingNM, const QString& tp, const QVariantList& vaData);
    // MessageType: 4 NICK (ReValue "new old"), 5 JOIN ("nick address channel"),
    // 10 PART ("nick address channel comment..."), 11 QUIT ("nick address message..."),
    // and the other kinds documented with the host.
    void IRCEvent(const QString& SettingNM, qint32 MessageType, const QString& ReValue);
    // MessageType 0: a message (the user's own included).
    void MessageEvent(const QString& SettingNM, const QString& Channel, const QString& Nick,
                      const QString& Address, qint16 MessageType, const QString& Message);
    // Message: the reply's parameters after the numeric, joined by single spaces,
    // the trailing one with its colon.
    void NumericMessageEvent(const QString& SettingNM, qint32 Numeric, const QString& Message);
    // MessageType 0: a request, 1: a reply. Message: the text inside the CTCP delimiters.
    void CTCPMessageEvent(const QString& SettingNM, const QString& Channel, const QString& Nick,
                          const QString& Address, qint16 MessageType, const QString& Message);
};

} // namespace rinkle
