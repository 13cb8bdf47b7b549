#include "IrcHost.h"

#include "platform/automation/Automation.h"
#include "rinkle/CommandLine.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcIrc)

namespace rinkle::host {

IrcHost::IrcHost(QObject* parent) : RinkleApplication(parent) {
    load(ServerSetFilePath());
}

IrcHost::IrcHost(const QString& serverSetFile, QObject* parent) : RinkleApplication(parent) {
    load(serverSetFile);
}

IrcHost::~IrcHost() {
    for (const QPointer<IrcConnection>& c : std::as_const(connections_)) {
        if (c) {
            c->shutdown(); // safe also when the host goes away inside one of its events
        }
    }
}

void IrcHost::load(const QString& path) {
    ServerSetFile file = LoadServerSets(path);
    sets_ = file.sets;
    messages_ = file.messages;
    for (const ServerSetMessage& m : std::as_const(messages_)) {
        if (m.error) {
            qCWarning(lcIrc).noquote() << m.text;
        } else {
            qCInfo(lcIrc).noquote() << m.text;
        }
    }
    connections_.resize(sets_.size());
    followers_.resize(sets_.size());
    for (qsizetype i = 0; i < sets_.size(); ++i) {
        if (sets_[i].window.isEmpty()) {
            continue;
        }
        auto* f = new WindowFollower(sets_[i].window, this);
        followers_[i] = f;
        const QString name = sets_[i].name;
        connect(f, &WindowFollower::moved, this,
                [this, name](const QRect& r) { windowEvent(name, QStringLiteral("MOVE"), r); });
        connect(f, &WindowFollower::resized, this,
                [this, name](const QRect& r) { windowEvent(name, QStringLiteral("SIZE"), r); });
        connect(f, &WindowFollower::activated, this, [this, name](const QRect& r) {
            windowEvent(name, QStringLiteral("ACTIVEWINDOW"), r);
        });
    }
}

void IrcHost::windowEvent(const QString& set, const QString& tp, const QRect& r) {
    if (raising(1)) {
        // State code 0, then left, top, right, bottom in pixels.
        Q_EMIT RinkleEvent(
            set, tp,
            QVariantList{0, r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
}

IrcConnection* IrcHost::connection(qint32 settingNo) const {
    return valid(settingNo) ? connections_[settingNo - 1].data() : nullptr;
}

IrcConnection* IrcHost::ensure(qint32 no) {
    if (!valid(no)) {
        return nullptr;
    }
    if (!connections_[no - 1]) {
        connections_[no - 1] = new IrcConnection(sets_[no - 1], *this, this);
    }
    return connections_[no - 1];
}

void IrcHost::SetSwitch(int dispId, VbBool value) {
    if (dispId >= 1 && dispId <= 6) {
        switches_[dispId] = IsVbTrue(value);
    }
}

void IrcHost::Attach() {
    attached_ = true;
}

qint32 IrcHost::SettingNumber(const QString& SettingName) {
    for (qsizetype i = 0; i < sets_.size(); ++i) {
        if (sets_[i].name.compare(SettingName, Qt::CaseInsensitive) == 0) {
            return qint32(i + 1);
        }
    }
    return 0;
}

qint32 IrcHost::SettingCount() {
    return qint32(sets_.size());
}

VbBool IrcHost::SettingNameAt(qint32 Position, QString& Name) {
    if (!valid(Position)) {
        return VbFalse;
    }
    Name = sets_[Position - 1].name;
    return VbTrue;
}

VbBool IrcHost::SettingValue(qint32 SettingNo, const QString& Key, QString& Value) {
    Value.clear();
    if (!valid(SettingNo)) {
        return VbFalse;
    }
    const QString key = Key.trimmed().toLower();
    if (key == u"password" || key == u"sasl_password") {
        return VbFalse; // secrets stay in the file
    }
    const ServerSet& s = sets_[SettingNo - 1];
    if (s.values.contains(key)) {
        Value = s.values.value(key);
        return VbTrue;
    }
    if (key == u"$autoconnectonboot") {
        Value = QStringLiteral("0");
        return VbTrue;
    }
    if (key == u"$autochannel") {
        return VbTrue;
    }
    return VbFalse;
}

VbBool IrcHost::IsConnected(qint32 SettingNo) {
    IrcConnection* c = connection(SettingNo);
    return ToVbBool(c && c->isRegistered());
}

void IrcHost::OpenSetting(qint32 SettingNo) {
    ensure(SettingNo);
}

void IrcHost::ConnectSetting(qint32 SettingNo) {
    if (IrcConnection* c = ensure(SettingNo)) {
        c->open();
    }
}

void IrcHost::DisconnectSetting(qint32 SettingNo) {
    if (IrcConnection* c = connection(SettingNo)) {
        c->close();
    }
}

void IrcHost::JoinSetting(qint32 SettingNo, const QString& Channel) {
    if (IrcConnection* c = connection(SettingNo)) {
        if (c->isActive()) {
            c->session().join(Channel.trimmed());
        }
    }
}

VbBool IrcHost::ConnectedSettings(QString& SetList, qint32& SetCount) {
    QStringList names;
    for (qsizetype i = 0; i < sets_.size(); ++i) {
        if (connections_[i] && connections_[i]->isRegistered()) {
            names.append(sets_[i].name);
        }
    }
    SetList = names.join(u' ');
    SetCount = qint32(names.size());
    return VbTrue;
}

VbBool IrcHost::JoinedChannels(qint32 SettingNo, QString& ChanList, qint32& ChanCount) {
    ChanList.clear();
    ChanCount = 0;
    IrcConnection* c = connection(SettingNo);
    if (!c || !c->isRegistered()) {
        return ToVbBool(valid(SettingNo));
    }
    const QStringList channels = c->session().joinedChannels();
    ChanList = channels.join(u' ');
    ChanCount = qint32(channels.size());
    return VbTrue;
}

VbBool IrcHost::ChannelUsers(qint32 SettingNo, const QString& Channel, QString& UserList,
                             qint32& UserCount) {
    UserList.clear();
    UserCount = 0;
    IrcConnection* c = connection(SettingNo);
    if (!c) {
        return VbFalse;
    }
    QStringList users;
    if (!c->session().channelUsers(Channel, users)) {
        return VbFalse;
    }
    UserList = users.join(u' ');
    UserCount = qint32(users.size());
    return VbTrue;
}

qint32 IrcHost::ExecuteScript(qint32 SettingNo, const QString& Script, QString& Result) {
    const auto cl = ParseCommandLine(Script);
    if (!cl || !valid(SettingNo)) {
        return 0;
    }
    IrcConnection* c = connection(SettingNo);
    const QStringList& a = cl->args;
    const QString& cmd = cl->command;
    auto ran = [](bool ok) { return ok ? qint32(-1) : qint32(0); };

    if (cmd == u"comresult") {
        QString value = cl->rawArgs;
        value.replace(QStringLiteral("$me"), c ? c->session().ownNick() : QString());
        Result = value;
        return -1;
    }
    if (!c || !c->isActive()) {
        return 0;
    }
    IrcSession& s = c->session();
    // The rest of the line after the first n arguments, as written.
    auto restAfter = [&](int n) {
        QString rest = cl->rawArgs;
        for (int i = 0; i < n; ++i) {
            const qsizetype sp = rest.indexOf(u' ');
            rest = sp < 0 ? QString() : rest.mid(sp + 1);
            while (rest.startsWith(u' ')) {
                rest.remove(0, 1);
            }
        }
        return rest;
    };
    if (cmd == u"whois" && a.size() == 1) {
        return ran(s.whois(a[0]));
    }
    if (cmd == u"quit") {
        c->quit(cl->rawArgs);
        return -1;
    }
    if ((cmd == u"ctcp" || cmd == u"ctcpreply") && a.size() == 2) {
        return ran(s.sendCtcp(a[1], a[0], cmd == u"ctcpreply"));
    }
    if (cmd == u"join" && (a.size() == 1 || a.size() == 2)) {
        return ran(s.join(a[0], a.value(1)));
    }
    if (cmd == u"part" && !a.isEmpty()) {
        return ran(s.part(a[0], restAfter(1)));
    }
    if ((cmd == u"msg" || cmd == u"privmsg" || cmd == u"notice") && a.size() >= 2) {
        return ran(s.sendText(a[0], restAfter(1), cmd == u"notice"));
    }
    if (cmd == u"nick" && a.size() == 1) {
        return ran(s.changeNick(a[0]));
    }
    return 0;
}

void IrcHost::GetInfo(qint32 SettingNo, const QString& Kind, qint32& Param, QList<qint32>& Data) {
    Q_UNUSED(Param);
    if (Data.size() < 6) {
        Data.resize(6);
    }
    if (Kind.compare(QStringLiteral("WINDOW"), Qt::CaseInsensitive) == 0) {
        const WindowFollower* f = valid(SettingNo) ? followers_[SettingNo - 1] : nullptr;
        const QRect r = f && f->found() ? f->geometry() : QRect();
        Data[1] = r.isNull() ? 0 : r.left();
        Data[2] = r.isNull() ? 0 : r.top();
    }
}

void IrcHost::ircEvent(const QString& set, qint32 kind, const QString& text) {
    if (raising(2)) {
        Q_EMIT IRCEvent(set, kind, text);
    }
}

void IrcHost::messageEvent(const QString& set, const QString& channel, const QString& nick,
                           const QString& address, qint16 type, const QString& message) {
    if (raising(3)) {
        Q_EMIT MessageEvent(set, channel, nick, address, type, message);
    }
}

void IrcHost::numericEvent(const QString& set, qint32 numeric, const QString& message) {
    if (raising(5)) {
        Q_EMIT NumericMessageEvent(set, numeric, message);
    }
}

void IrcHost::ctcpEvent(const QString& set, const QString& channel, const QString& nick,
                        const QString& address, qint16 type, const QString& message) {
    if (raising(6)) {
        Q_EMIT CTCPMessageEvent(set, channel, nick, address, type, message);
    }
}

void IrcHost::keywordEvent(const QString& set, const QString& channel, const QString& nick) {
    if (raising(1)) {
        Q_EMIT RinkleEvent(set, QStringLiteral("KEYWORD"), QVariantList{channel, nick});
    }
}

void RegisterIrcHost() {
    automation::RegisterClass(
        QStringLiteral("RINKLE.Application"),
        []() -> std::unique_ptr<QObject> { return std::make_unique<IrcHost>(); });
}

} // namespace rinkle::host
