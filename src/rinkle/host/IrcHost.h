#pragma once

#include "IrcConnection.h"
#include "ServerSets.h"
#include "WindowFollower.h"
#include "rinkle/RinkleApplication.h"

#include <QList>
#include <QPointer>

#include <array>

namespace rinkle::host {

// Our IRC host, class "RINKLE.Application": the server sets of the user's file,
// one IRC connection per set, and the automation members and events.
//
// Switches (SetSwitch ids 1-6; all on until set):
//   1 RinkleEvent, 2 IRCEvent, 3 MessageEvent, 5 NumericMessageEvent,
//   6 CTCPMessageEvent are raised while on;
//   4 on: the host answers CTCP VERSION and CLIENTINFO itself; off: it leaves
//     them to the bound client (it always answers CTCP PING).
// No event is raised before Attach (id 10).
class IrcHost : public RinkleApplication, private ConnectionListener {
    Q_OBJECT
public:
    // Reads the sets from ServerSetFilePath().
    explicit IrcHost(QObject* parent = nullptr);
    // Reads the sets from the given file.
    IrcHost(const QString& serverSetFile, QObject* parent);
    ~IrcHost() override;

    // What reading the file had to say (also written to the log).
    const QList<ServerSetMessage>& configMessages() const { return messages_; }
    const QList<ServerSet>& sets() const { return sets_; }
    // The connection of a set (number from 1), or null when it was never opened.
    IrcConnection* connection(qint32 settingNo) const;

    void SetSwitch(int dispId, VbBool value) override;
    void Attach() override;
    qint32 SettingNumber(const QString& SettingName) override;
    qint32 SettingCount() override;
    VbBool SettingNameAt(qint32 Position, QString& Name) override;
    VbBool SettingValue(qint32 SettingNo, const QString& Key, QString& Value) override;
    VbBool IsConnected(qint32 SettingNo) override;
    void OpenSetting(qint32 SettingNo) override;
    void ConnectSetting(qint32 SettingNo) override;
    void DisconnectSetting(qint32 SettingNo) override;
    void JoinSetting(qint32 SettingNo, const QString& Channel) override;
    VbBool ConnectedSettings(QString& SetList, qint32& SetCount) override;
    VbBool JoinedChannels(qint32 SettingNo, QString& ChanList, qint32& ChanCount) override;
    VbBool ChannelUsers(qint32 SettingNo, const QString& Channel, QString& UserList,
                        qint32& UserCount) override;
    qint32 ExecuteScript(qint32 SettingNo, const QString& Script, QString& Result) override;
    void GetInfo(qint32 SettingNo, const QString& Kind, qint32& Param,
                 QList<qint32>& Data) override;

private:
    void load(const QString& path);
    bool valid(qint32 no) const { return no >= 1 && no <= sets_.size(); }
    IrcConnection* ensure(qint32 no);
    bool raising(int sw) const { return attached_ && switches_[sw]; }
    void windowEvent(const QString& set, const QString& tp, const QRect& r);

    void ircEvent(const QString& set, qint32 kind, const QString& text) override;
    void messageEvent(const QString& set, const QString& channel, const QString& nick,
                      const QString& address, qint16 type, const QString& message) override;
    void numericEvent(const QString& set, qint32 numeric, const QString& message) override;
    void ctcpEvent(const QString& set, const QString& channel, const QString& nick,
                   const QString& address, qint16 type, const QString& message) override;
    void keywordEvent(const QString& set, const QString& channel, const QString& nick) override;
    bool answersVersion() const override { return switches_[4]; }

    QList<ServerSet> sets_;
    QList<ServerSetMessage> messages_;
    QList<QPointer<IrcConnection>> connections_; // index = set number - 1
    QList<WindowFollower*> followers_;           // index = set number - 1; null without "window"
    std::array<bool, 7> switches_{true, true, true, true, true, true, true};
    bool attached_ = false;
};

// Registers "RINKLE.Application" with the automation registry: each
// CreateObject makes a new host that reads the user's server-set file.
void RegisterIrcHost();

} // namespace rinkle::host
