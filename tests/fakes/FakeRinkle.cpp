#include "FakeRinkle.h"

#include "platform/automation/Automation.h"
#include "rinkle/CommandLine.h"

namespace fakes {

namespace {
std::unique_ptr<FakeRinkle>& prepared() {
    static std::unique_ptr<FakeRinkle> p;
    return p;
}
} // namespace

FakeRinkle::Channel* FakeRinkle::ServerSet::channel(const QString& n) {
    for (Channel& c : channels) {
        if (c.name.compare(n, Qt::CaseInsensitive) == 0) {
            return &c;
        }
    }
    return nullptr;
}

FakeRinkle::ServerSet& FakeRinkle::addSet(const QString& name, bool connected) {
    ServerSet s;
    s.name = name;
    s.connected = connected;
    sets.append(s);
    return sets.last();
}

FakeRinkle::ServerSet* FakeRinkle::set(const QString& name) {
    for (ServerSet& s : sets) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

FakeRinkle::ServerSet& FakeRinkle::setAt(int position) {
    return sets[position - 1];
}

void FakeRinkle::join(const QString& setName, const QString& channel, const QStringList& members) {
    ServerSet* s = set(setName);
    Q_ASSERT(s);
    if (Channel* c = s->channel(channel)) {
        c->members = members;
        return;
    }
    s->channels.append(Channel{channel, members, -1});
}

QStringList FakeRinkle::callNames() const {
    QStringList names;
    for (const Call& c : calls) {
        names << c.member;
    }
    return names;
}

QList<FakeRinkle::Call> FakeRinkle::callsOf(const QString& member) const {
    QList<Call> out;
    for (const Call& c : calls) {
        if (c.member == member) {
            out << c;
        }
    }
    return out;
}

FakeRinkle* FakeRinkle::install(std::unique_ptr<FakeRinkle> fake) {
    FakeRinkle* raw = fake.get();
    prepared() = std::move(fake);
    automation::RegisterClass(QStringLiteral("RINKLE.Application"),
                              []() -> std::unique_ptr<QObject> {
                                  if (prepared()) {
                                      return std::move(prepared());
                                  }
                                  return std::make_unique<FakeRinkle>();
                              });
    return raw;
}

void FakeRinkle::uninstall() {
    prepared().reset();
    automation::UnregisterClass(QStringLiteral("RINKLE.Application"));
}

FakeRinkle::ServerSet* FakeRinkle::byNumber(qint32 no) {
    if (no < 1 || no > sets.size()) {
        return nullptr;
    }
    return &sets[no - 1];
}

void FakeRinkle::SetSwitch(int dispId, VbBool value) {
    record(QStringLiteral("SetSwitch"), {dispId, int(value)});
}

void FakeRinkle::Attach() {
    record(QStringLiteral("Attach"), {});
}

qint32 FakeRinkle::SettingNumber(const QString& SettingName) {
    for (int i = 0; i < sets.size(); ++i) {
        if (sets[i].name.compare(SettingName, Qt::CaseInsensitive) == 0) {
            return i + 1;
        }
    }
    return 0;
}

qint32 FakeRinkle::SettingCount() {
    return qint32(sets.size());
}

VbBool FakeRinkle::SettingNameAt(qint32 Position, QString& Name) {
    ServerSet* s = byNumber(Position);
    if (!s) {
        return VbFalse;
    }
    Name = s->name;
    return VbTrue;
}

VbBool FakeRinkle::SettingValue(qint32 SettingNo, const QString& Key, QString& Value) {
    ServerSet* s = byNumber(SettingNo);
    if (!s) {
        return VbFalse;
    }
    Value = s->values.value(Key);
    return ToVbBool(s->values.contains(Key));
}

VbBool FakeRinkle::IsConnected(qint32 SettingNo) {
    ServerSet* s = byNumber(SettingNo);
    return ToVbBool(s && s->connected);
}

void FakeRinkle::OpenSetting(qint32 SettingNo) {
    record(QStringLiteral("OpenSetting"), {SettingNo});
}

void FakeRinkle::ConnectSetting(qint32 SettingNo) {
    record(QStringLiteral("ConnectSetting"), {SettingNo});
    if (connectImmediately) {
        if (ServerSet* s = byNumber(SettingNo)) {
            s->connected = true;
        }
    }
}

void FakeRinkle::DisconnectSetting(qint32 SettingNo) {
    record(QStringLiteral("DisconnectSetting"), {SettingNo});
    if (ServerSet* s = byNumber(SettingNo)) {
        s->connected = false;
    }
}

void FakeRinkle::JoinSetting(qint32 SettingNo, const QString& Channel) {
    record(QStringLiteral("JoinSetting"), {SettingNo, Channel});
}

VbBool FakeRinkle::ConnectedSettings(QString& SetList, qint32& SetCount) {
    QStringList names;
    for (const ServerSet& s : sets) {
        if (s.connected) {
            names << s.name;
        }
    }
    SetList = names.join(u' ');
    SetCount = qint32(names.size());
    return VbTrue;
}

VbBool FakeRinkle::JoinedChannels(qint32 SettingNo, QString& ChanList, qint32& ChanCount) {
    ServerSet* s = byNumber(SettingNo);
    if (!s) {
        ChanList.clear();
        ChanCount = 0;
        return VbFalse;
    }
    QStringList names;
    for (const Channel& c : s->channels) {
        names << c.name;
    }
    ChanList = names.join(u' ');
    ChanCount = qint32(names.size());
    return VbTrue;
}

VbBool FakeRinkle::ChannelUsers(qint32 SettingNo, const QString& Channel, QString& UserList,
                                qint32& UserCount) {
    record(QStringLiteral("ChannelUsers"), {SettingNo, Channel});
    ServerSet* s = byNumber(SettingNo);
    FakeRinkle::Channel* c = s ? s->channel(Channel) : nullptr;
    if (!c) {
        UserList.clear();
        UserCount = 0;
        return VbFalse;
    }
    UserList = c->members.join(u' ');
    UserCount = c->reportedCount >= 0 ? c->reportedCount : qint32(c->members.size());
    return VbTrue;
}

qint32 FakeRinkle::ExecuteScript(qint32 SettingNo, const QString& Script, QString& Result) {
    record(QStringLiteral("ExecuteScript"), {SettingNo, Script});
    ServerSet* s = byNumber(SettingNo);
    scripts << (s ? s->name : QString()) + u'|' + Script;
    if (scriptResultOverride) {
        return *scriptResultOverride;
    }
    const auto line = rinkle::ParseCommandLine(Script);
    if (!line) {
        return 0;
    }
    if (line->command == u"comresult") {
        Result = (s && line->args.value(0) == u"$me") ? s->myNick : QString();
        return -1;
    }
    static const QStringList known = {QStringLiteral("whois"), QStringLiteral("quit"),
                                      QStringLiteral("ctcp"), QStringLiteral("ctcpreply"),
                                      QStringLiteral("join")};
    return known.contains(line->command) ? -1 : 0;
}

void FakeRinkle::GetInfo(qint32 SettingNo, const QString& Kind, qint32& Param,
                         QList<qint32>& Data) {
    record(QStringLiteral("GetInfo"), {SettingNo, Kind, Param});
    ServerSet* s = byNumber(SettingNo);
    if (Data.size() < 6) {
        Data.resize(6);
    }
    if (s && Kind.compare(QLatin1String("WINDOW"), Qt::CaseInsensitive) == 0) {
        Data[1] = s->windowLeft;
        Data[2] = s->windowTop;
    }
}

} // namespace fakes
