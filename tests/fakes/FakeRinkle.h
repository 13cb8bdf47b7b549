#pragma once

#include "rinkle/RinkleApplication.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace fakes {

// A scripted stand-in for the IRC host. Tests describe server sets (name,
// connection state, values such as "$autoconnectonboot", joined channels and
// their members, the user's own nickname, the window position), then read what
// was called and raise events on demand.
class FakeRinkle : public rinkle::RinkleApplication {
    Q_OBJECT
public:
    struct Channel {
        QString name;
        QStringList members;    // as reported, "@" first for operators
        int reportedCount = -1; // -1: the number of members
    };
    struct ServerSet {
        QString name;
        bool connected = false;
        QMap<QString, QString> values; // keys compared as given ("$autochannel", ...)
        QList<Channel> channels;
        QString myNick;
        qint32 windowLeft = 0;
        qint32 windowTop = 0;
        Channel* channel(const QString& name);
    };
    struct Call {
        QString member;    // "SetSwitch", "Attach", "OpenSetting", "ExecuteScript", ...
        QVariantList args; // set numbers as numbers, texts as texts
    };

    FakeRinkle() = default;

    // Scripting.
    ServerSet& addSet(const QString& name, bool connected = false);
    ServerSet* set(const QString& name); // exact name
    ServerSet& setAt(int position);      // from 1
    void join(const QString& setName, const QString& channel, const QStringList& members = {});
    // ConnectSetting marks the set connected when this is true (default false: a
    // real host connects later).
    bool connectImmediately = false;
    // Overrides ExecuteScript's result for every line when set (default: -1 for
    // the known commands "/whois", "/comresult", "/quit", "/ctcp", "/ctcpreply",
    // "/join", 0 otherwise and for lines with CR, LF or NUL inside).
    std::optional<qint32> scriptResultOverride;

    // Records.
    QList<Call> calls;
    // Every ExecuteScript line as "<set name>|<line>".
    QStringList scripts;
    QStringList callNames() const;
    QList<Call> callsOf(const QString& member) const;
    void clearCalls() {
        calls.clear();
        scripts.clear();
    }

    // Events.
    void raiseRinkleEvent(const QString& setName, const QString& tp, const QVariantList& data) {
        Q_EMIT RinkleEvent(setName, tp, data);
    }
    void raiseIRCEvent(const QString& setName, qint32 type, const QString& text) {
        Q_EMIT IRCEvent(setName, type, text);
    }
    void raiseMessage(const QString& setName, const QString& channel, const QString& nick,
                      const QString& text, qint16 type = 0, const QString& address = QString()) {
        Q_EMIT MessageEvent(setName, channel, nick, address, type, text);
    }
    void raiseNumeric(const QString& setName, qint32 numeric, const QString& text) {
        Q_EMIT NumericMessageEvent(setName, numeric, text);
    }
    void raiseCTCP(const QString& setName, const QString& nick, const QString& text,
                   qint16 type = 0, const QString& channel = QString(),
                   const QString& address = QString()) {
        Q_EMIT CTCPMessageEvent(setName, channel, nick, address, type, text);
    }

    // Makes CreateObject("RINKLE.Application") hand out this prepared object
    // (once; later creations get a new empty fake). Returns the fake for the test.
    static FakeRinkle* install(std::unique_ptr<FakeRinkle> fake = std::make_unique<FakeRinkle>());
    // Makes CreateObject("RINKLE.Application") fail.
    static void uninstall();

    // The host interface.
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

    QList<ServerSet> sets;

private:
    ServerSet* byNumber(qint32 no);
    void record(const QString& member, QVariantList args) {
        calls.append(Call{member, std::move(args)});
    }
};

} // namespace fakes
