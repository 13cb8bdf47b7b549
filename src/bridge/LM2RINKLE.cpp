#include "LM2RINKLE.h"

#include "EventText.h"
#include "character/LM2Char.h"
#include "notices/NoticeList.h"
#include "platform/automation/Automation.h"
#include "platform/windows/Forms.h"
#include "platform/windows/MsgBox.h"
#include "rinkle/CommandLine.h"
#include "settings/Registry.h"
#include "settings/StrOps.h"
#include "startup/Global.h"
#include "startup/Version.h"
#include "startup/frmTimer.h"

#include <QMetaObject>

using EventText::Field;
using EventText::RestFrom;
using EventText::SameText;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString Space = QStringLiteral(" ");

// IRC event kinds that the bridge acts on.
constexpr qint32 NICK_MESSAGE = 4;
constexpr qint32 JOIN_MESSAGE = 5;
constexpr qint32 PART_MESSAGE = 10;
constexpr qint32 QUIT_MESSAGE = 11;

// At most this many channel agents are kept per server set; an announcement
// beyond it drops the set's oldest entry, so announcements from many nicknames
// cannot grow the list (and a message check) without end.
constexpr qint32 MaxCAsPerSet = 32;

// Lookup replies and the values they add to the lookup state.
constexpr qint32 RPL_WHOISUSER = 311;        // 1
constexpr qint32 RPL_WHOWASUSER = 314;       // 2
constexpr qint32 RPL_ENDOFWHOIS = 318;       // 4
constexpr qint32 RPL_WHOISCHANNELS = 319;    // channel list
constexpr qint32 RPL_ENDOFWHOWAS = 369;      // 8
constexpr qint32 WhoisOnline = 1 + 4;        // user and end of lookup
constexpr qint32 WhoisNotFound = 4 + 8;      // both ends, nothing else
constexpr qint32 WhoisWasOnline = 2 + 4 + 8; // history entry and both ends

// An element of an event's data as a 32-bit number; anything that is not a
// decimal number reads as 0.
qint32 DataLong(const QVariantList& data, qsizetype i) {
    return i < data.size() ? Registry::TextToLong(data[i].toString().trimmed()) : 0;
}

QString DataText(const QVariantList& data, qsizetype i) {
    return i < data.size() ? data[i].toString() : QString();
}

QString TrimSpaces(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == u' ') {
        ++b;
    }
    while (e > b && s[e - 1] == u' ') {
        --e;
    }
    return s.mid(b, e - b);
}

} // namespace

LM2RINKLE::LM2RINKLE(QObject* parent) : QObject(parent) {}

LM2RINKLE::~LM2RINKLE() {
    Uninitialize();
}

// ---------------------------------------------------------------------------
// Lifecycle

bool LM2RINKLE::Inititalize() {
    RinkleObj =
        automation::CreateObjectAs<rinkle::RinkleApplication>(QStringLiteral("RINKLE.Application"));
    if (!RinkleObj) {
        ErrorCode = QStringLiteral("RinkleObjCreateFailed");
        return false;
    }
    rinkle::RinkleApplication* r = RinkleObj.get();
    connect(r, &rinkle::RinkleApplication::RinkleEvent, this, &LM2RINKLE::RinkleObj_RinkleEvent);
    connect(r, &rinkle::RinkleApplication::IRCEvent, this, &LM2RINKLE::RinkleObj_IRCEvent);
    connect(r, &rinkle::RinkleApplication::MessageEvent, this, &LM2RINKLE::RinkleObj_MessageEvent);
    connect(r, &rinkle::RinkleApplication::NumericMessageEvent, this,
            &LM2RINKLE::RinkleObj_NumericMessageEvent);
    connect(r, &rinkle::RinkleApplication::CTCPMessageEvent, this,
            &LM2RINKLE::RinkleObj_CTCPMessageEvent);

    r->SetSwitch(1, VbTrue);
    r->SetSwitch(3, VbTrue);
    r->SetSwitch(2, VbTrue);
    r->SetSwitch(5, VbTrue);
    r->SetSwitch(4, VbFalse);
    r->SetSwitch(6, VbTrue);
    r->Attach();

    // Connect the sets marked for connecting at start; the last one started
    // becomes the active set.
    const qint32 count = GetSettingCount();
    for (qint32 i = 1; i <= count; ++i) {
        QString name;
        GetSettingAt(i, name);
        QString value;
        r->SettingValue(r->SettingNumber(name), QStringLiteral("$autoconnectonboot"), value);
        if (EventText::LeadingNumberIsNonZero(value) &&
            !IsVbTrue(r->IsConnected(r->SettingNumber(name)))) {
            ConnectServer(name);
            ActiveServerSet = name;
        }
    }
    if (SameText(ActiveServerSet, QString())) {
        QString list;
        qint32 setCount = 0;
        if (IsVbTrue(r->ConnectedSettings(list, setCount))) {
            if (setCount == 1) {
                ActiveServerSet = list;
            } else {
                bool last = false;
                ActiveServerSet = StrOps::GetToken(list, Space, 1, last);
            }
        }
    }
    CACount = 0;
    CAList.clear();
    ErrorCode.clear();
    return true;
}

void LM2RINKLE::Uninitialize() {
    if (!RinkleObj) {
        return;
    }
    RinkleObj->disconnect(this);
    // The object may be the sender of the event being handled: delete it later.
    RinkleObj.release()->deleteLater();
}

void LM2RINKLE::ErrorDialog() {
    QString message;
    if (SameText(ErrorCode, QStringLiteral("RinkleObjCreateFailed"))) {
        message = QStringLiteral("RINKLE がインストールされていません") + CRLF + CRLF +
                  QStringLiteral("RINKLE のインストールを確認してください");
    }
    windows::MsgBox(message, windows::vbOKOnly + windows::vbCritical,
                    windows::applicationTitle() + QStringLiteral(" エラー"));
    ErrorCode.clear();
}

// ---------------------------------------------------------------------------
// Queries and commands

qint32 LM2RINKLE::GetSettingCount() {
    return RinkleObj ? RinkleObj->SettingCount() : 0;
}

bool LM2RINKLE::GetSettingAt(qint32 SettingNo, QString& SettingName) {
    return RinkleObj && RinkleObj->SettingNameAt(SettingNo, SettingName) != 0;
}

bool LM2RINKLE::IsConnect(const QString& SettingName) {
    return RinkleObj && IsVbTrue(RinkleObj->IsConnected(RinkleObj->SettingNumber(SettingName)));
}

QString LM2RINKLE::GetActiveServerSet() {
    return RinkleObj ? ActiveServerSet : QString();
}

void LM2RINKLE::GetConnectedSet(bool bConnect, QStringList& SetList, qint32& SetCount) {
    SetCount = 0;
    if (!RinkleObj) {
        return;
    }
    const qint32 count = RinkleObj->SettingCount();
    for (qint32 i = 1; i <= count; ++i) {
        QString name;
        RinkleObj->SettingNameAt(i, name);
        const qint32 no = RinkleObj->SettingNumber(name);
        if (RinkleObj->IsConnected(no) == ToVbBool(bConnect)) {
            SetList.resize(SetCount + 1);
            SetList[SetCount] = name;
            ++SetCount;
        }
    }
}

void LM2RINKLE::ConnectServer(const QString& ServerSet) {
    if (!RinkleObj) {
        return;
    }
    const qint32 no = RinkleObj->SettingNumber(ServerSet);
    RinkleObj->OpenSetting(no);
    RinkleObj->ConnectSetting(no);
}

void LM2RINKLE::QuitAndDisconnect(const QString& ServerSet) {
    if (!IsConnect(ServerSet)) {
        return;
    }
    const qint32 no = RinkleObj->SettingNumber(ServerSet);
    QString result;
    RinkleObj->ExecuteScript(no, QStringLiteral("/quit") + CRLF, result);
    RinkleObj->DisconnectSetting(no);
}

void LM2RINKLE::JoinChannel(const QString& ServerSet, const QString& Channel) {
    if (!IsConnect(ServerSet)) {
        return;
    }
    RinkleObj->JoinSetting(RinkleObj->SettingNumber(ServerSet), Channel);
}

qint32 LM2RINKLE::GetJoinedChannelsNum() {
    if (!RinkleObj) {
        return 0;
    }
    QString list;
    qint32 count = 0;
    RinkleObj->ConnectedSettings(list, count);
    // A count beyond the names in the list would only repeat the list's tail.
    const qint64 names = qint64(StrOps::CountString(list, Space)) + 1;
    const qint64 n = qMin<qint64>(count, names);
    qint64 total = 0;
    StrOps::TokenWalker walker(list, Space);
    for (qint64 k = 0; k < n; ++k) {
        const QString name = walker.next().toString();
        QString chans;
        qint32 chanCount = 0;
        RinkleObj->JoinedChannels(RinkleObj->SettingNumber(name), chans, chanCount);
        total += chanCount;
    }
    return qint32(qBound(qint64(INT32_MIN), total, qint64(INT32_MAX)));
}

bool LM2RINKLE::GetAvailChannelList(const QString& ServerSetName, QStringList& ChanList,
                                    qint32& ChanCount) {
    if (!RinkleObj) {
        return false;
    }
    const qint32 no = RinkleObj->SettingNumber(ServerSetName);
    QString text;
    VbBool ret;
    if (!IsVbTrue(RinkleObj->IsConnected(no))) {
        ret = RinkleObj->SettingValue(no, QStringLiteral("$autochannel"), text);
        ChanCount = StrOps::CountString(text, Space) + 1;
    } else {
        ChanCount = 0;
        ret = RinkleObj->JoinedChannels(no, text, ChanCount);
    }
    // The host's count is trusted only as far as its list goes.
    const qint32 fields = StrOps::CountString(text, Space) + 1;
    ChanCount = qBound(0, ChanCount, fields);
    ChanList.resize(ChanCount + 1);
    StrOps::TokenWalker walker(text, Space);
    for (qint32 k = 0; k < ChanCount; ++k) {
        ChanList[k] = walker.next().toString();
    }
    return ret != 0;
}

void LM2RINKLE::ChannelUserList(const QString& SettingNM, const QString& Channel, QString& UserList,
                                qint32& UserCount) {
    if (!RinkleObj) {
        return;
    }
    RinkleObj->ChannelUsers(RinkleObj->SettingNumber(SettingNM), Channel, UserList, UserCount);
}

void LM2RINKLE::Whois(const QString& ServerSet, const QString& NickName) {
    if (!IsConnect(ServerSet) || rinkle::HasLineBreakOrNul(NickName)) {
        return;
    }
    QString result;
    const QString line = QStringLiteral("/whois ") + EventText::CommandArgument(NickName) + CRLF;
    if (RinkleObj->ExecuteScript(RinkleObj->SettingNumber(ServerSet), line, result) == -1) {
        WhoisState = 0;
        WhoisNick = NickName;
        WhoisChannels.clear();
    }
}

bool LM2RINKLE::IsMe(const QString& ServerSet, const QString& NickName) {
    if (!IsConnect(ServerSet)) {
        return false;
    }
    QString me;
    const qint32 ret = RinkleObj->ExecuteScript(RinkleObj->SettingNumber(ServerSet),
                                                QStringLiteral("/comresult $me") + CRLF, me);
    return (ret == -1 && SameText(me, NickName)) || NickName.isEmpty();
}

void LM2RINKLE::GetRinklePosition(const QString& ServerSet, qint32& Left, qint32& Top) {
    Left = 0;
    Top = 0;
    if (!RinkleObj || ServerSet.isEmpty()) {
        return;
    }
    qint32 param = 0;
    QList<qint32> data(6, 0);
    RinkleObj->GetInfo(RinkleObj->SettingNumber(ServerSet), QStringLiteral("WINDOW"), param, data);
    Left = data.value(1);
    Top = data.value(2);
}

void LM2RINKLE::GetActiveRinklePosition(qint32& Left, qint32& Top) {
    GetRinklePosition(ActiveServerSet, Left, Top);
}

// ---------------------------------------------------------------------------
// Host events

void LM2RINKLE::RinkleObj_RinkleEvent(const QString& SettingNM, const QString& tp,
                                      const QVariantList& vaData) {
    if (SettingNM.isEmpty()) {
        return;
    }
    if (SameText(tp, QStringLiteral("MOVE")) || SameText(tp, QStringLiteral("SIZE"))) {
        WindowMoved(vaData);
    } else if (SameText(tp, QStringLiteral("ACTIVEWINDOW"))) {
        ActiveServerSet = SettingNM;
        WindowMoved(vaData);
    } else if (SameText(tp, QStringLiteral("KEYWORD"))) {
        const QString channel = DataText(vaData, 0);
        const QString nick = DataText(vaData, 1);
        if (NoticeList::IsNoticeTarget(SettingNM, channel, nick) && CharObj) {
            CharObj->NoticeKeyword(nick, channel);
        }
    }
}

void LM2RINKLE::WindowMoved(const QVariantList& vaData) {
    // state, left, top, right, bottom; without a top there is nothing to follow.
    if (vaData.size() < 3) {
        return;
    }
    const qint32 state = DataLong(vaData, 0);
    const qint32 left = DataLong(vaData, 1);
    const qint32 top = DataLong(vaData, 2);
    if (state == 2) {
        return;
    }
    if (auto* timer = windows::Forms().find<frmTimer>()) {
        timer->MoveTimerSet(top, left);
    }
}

void LM2RINKLE::RinkleObj_IRCEvent(const QString& SettingNM, qint32 MessageType,
                                   const QString& ReValue) {
    switch (MessageType) {
    case NICK_MESSAGE:
        OnNickMessage(SettingNM, ReValue);
        break;
    case JOIN_MESSAGE:
        OnJoinMessage(SettingNM, ReValue);
        break;
    case PART_MESSAGE:
        OnPartMessage(SettingNM, ReValue);
        break;
    case QUIT_MESSAGE:
        OnQuitMessage(SettingNM, ReValue);
        break;
    default:
        break;
    }
}

void LM2RINKLE::OnNickMessage(const QString& SettingNM, const QString& ReValue) {
    const QString newNick = Field(ReValue, 1);
    const QString oldNick = Field(ReValue, 2);
    if (oldNick.isEmpty()) {
        return;
    }
    const bool oldIsMe = IsMe(SettingNM, oldNick);
    const bool newIsMe = IsMe(SettingNM, newNick);
    if (oldIsMe || newIsMe) {
        return;
    }
    const bool oldWatched = NoticeList::IsNoticeTarget(SettingNM, QString(), oldNick);
    const bool newWatched = NoticeList::IsNoticeTarget(SettingNM, QString(), newNick);
    if (oldWatched || newWatched) {
        if (CharObj) {
            CharObj->NoticeNick(oldNick, newNick);
        }
        NoticeList::RefreshChannelUsers();
    }
}

void LM2RINKLE::OnJoinMessage(const QString& SettingNM, const QString& ReValue) {
    if (CharObj) {
        CharObj->OneJoin();
    }
    const QString nick = Field(ReValue, 1);
    const QString channel = RestFrom(ReValue, 3);
    if (!IsMe(SettingNM, nick) && NoticeList::IsNoticeTarget(SettingNM, channel, nick)) {
        if (CharObj) {
            CharObj->NoticeJoin(channel, nick);
        }
        NoticeList::RefreshChannelUsers();
    }
}

void LM2RINKLE::OnPartMessage(const QString& SettingNM, const QString& ReValue) {
    if (CharObj) {
        CharObj->OnePart();
    }
    const QString nick = Field(ReValue, 1);
    const QString channel = Field(ReValue, 3);
    const QString comment = RestFrom(ReValue, 4);
    if (!IsMe(SettingNM, nick) && NoticeList::IsNoticeTarget(SettingNM, channel, nick)) {
        if (CharObj) {
            CharObj->NoticePart(channel, nick, comment);
        }
        NoticeList::RefreshChannelUsers();
    }
}

void LM2RINKLE::OnQuitMessage(const QString& SettingNM, const QString& ReValue) {
    if (CharObj) {
        CharObj->OneQuit();
    }
    const QString nick = Field(ReValue, 1);
    const QString message = RestFrom(ReValue, 3);
    if (!IsMe(SettingNM, nick) && NoticeList::IsNoticeTarget(SettingNM, QString(), nick)) {
        if (CharObj) {
            CharObj->NoticeQuit(nick, message);
        }
        NoticeList::RefreshChannelUsers();
    }
}

void LM2RINKLE::RinkleObj_MessageEvent(const QString& SettingNM, const QString& Channel,
                                       const QString& Nick, const QString& /*Address*/,
                                       qint16 MessageType, const QString& Message) {
    if (MessageType != 0) {
        return;
    }
    if (IsMe(SettingNM, Nick)) {
        if (CharObj) {
            CharObj->AddMessageCount(qint32(qMin<qsizetype>(Message.size(), INT32_MAX)));
        }
    } else {
        if (CharObj && CharObj->IsCharNameInclude(Message)) {
            CharObj->CallName(SettingNM, Nick, Channel);
        }
        const bool toChannel =
            Channel.startsWith(u'#') || Channel.startsWith(u'%') || Channel.startsWith(u'&');
        if (!toChannel) {
            if (NoticeList::IsNoticeTarget(SettingNM, QString(), Nick) || Registry::GetPrivAll()) {
                if (CharObj) {
                    CharObj->NoticePriv(Nick);
                }
                NoticeList::RefreshChannelUsers();
            }
        }
    }
    if (CharObj) {
        CharObj->OnePrivMessage();
    }
}

void LM2RINKLE::RinkleObj_NumericMessageEvent(const QString& /*SettingNM*/, qint32 Numeric,
                                              const QString& Message) {
    QString nick;
    if (Numeric >= 311 && Numeric <= 369) {
        nick = Field(Message, 2);
        if (SameText(nick, WhoisNick)) {
            switch (Numeric) {
            case RPL_WHOISUSER:
                WhoisState += 1;
                break;
            case RPL_WHOWASUSER:
                WhoisState += 2;
                break;
            case RPL_ENDOFWHOIS:
                WhoisState += 4;
                break;
            case RPL_ENDOFWHOWAS:
                WhoisState += 8;
                break;
            case RPL_WHOISCHANNELS:
                WhoisChannels = TrimSpaces(RestFrom(Message, 3).mid(1));
                break;
            default:
                break;
            }
        }
    }
    const bool match = SameText(nick, WhoisNick);
    switch (WhoisState) {
    case WhoisOnline:
        if (match) {
            WhoisCompleted(true, true);
        }
        WhoisState = 0;
        break;
    case WhoisNotFound:
        if (match) {
            WhoisCompleted(false, false);
        }
        WhoisState = 0;
        break;
    case WhoisWasOnline:
        if (match) {
            WhoisCompleted(false, true);
        }
        WhoisState = 0;
        break;
    default:
        break;
    }
}

void LM2RINKLE::WhoisCompleted(bool IsAlive, bool WasAlive) {
    if (CharObj) {
        CharObj->NoticeWhois(WhoisNick, WhoisChannels, IsAlive, WasAlive);
    }
    // The result loads the lookup dialog when it is closed.
    if (windows::Form* form = windows::Forms().load(QStringLiteral("frmWhois"))) {
        QMetaObject::invokeMethod(form, "WhoisResults", Q_ARG(QString, WhoisNick),
                                  Q_ARG(QString, WhoisChannels), Q_ARG(bool, IsAlive),
                                  Q_ARG(bool, WasAlive));
    }
}

// ---------------------------------------------------------------------------
// Agent-to-agent protocol

qint32 LM2RINKLE::GetCACount() {
    return CACount;
}

QString LM2RINKLE::GetCASettingNM(qint32 i) {
    if (i < 0 || i >= CACount) {
        return QString();
    }
    return RestFrom(CAList[i], 2);
}

bool LM2RINKLE::IsCAAvail() {
    return CACount > 0;
}

void LM2RINKLE::CheckDengon() {
    for (qint32 i = 0; i < CACount; ++i) {
        bool sent = false;
        SendCTCP(RestFrom(CAList[i], 2), Field(CAList[i], 1), QStringLiteral("LM2DENGONCHECK"),
                 false, sent);
    }
}

void LM2RINKLE::Dengon(const QString& SettingNM, const QString& Nick, const QString& Contents) {
    const QString text = QStringLiteral("LM2DENGON ") + Nick + Space + Contents;
    for (qint32 i = 0; i < CACount; ++i) {
        const QString set = RestFrom(CAList[i], 2);
        if (SameText(set, SettingNM)) {
            bool sent = false;
            SendCTCP(set, Field(CAList[i], 1), text, false, sent);
        }
    }
}

// One entry per agent, compared as IsCA compares (the locale's case-insensitive
// name comparison of nickname and set): an agent announcing itself again moves
// to the newest place under the nickname it gave last.
void LM2RINKLE::AddCA(const QString& SettingNM, const QString& Nick) {
    const QString entry = Nick + Space + SettingNM;
    qint32 inSet = 0;
    qint32 oldestInSet = -1;
    for (qint32 i = 0; i < CAList.size();) {
        if (StrOps::IsSameName(CAList[i], entry)) {
            CAList.removeAt(i);
            continue;
        }
        if (SameText(RestFrom(CAList[i], 2), SettingNM)) {
            if (oldestInSet < 0) {
                oldestInSet = i;
            }
            ++inSet;
        }
        ++i;
    }
    if (inSet >= MaxCAsPerSet) {
        CAList.removeAt(oldestInSet);
    }
    CAList.append(entry);
    CACount = static_cast<qint32>(CAList.size());
    if (CharObj) {
        CharObj->EnableDengon();
    }
    if (windows::Form* console = windows::Forms().find(QStringLiteral("frmConsole"))) {
        QMetaObject::invokeMethod(console, "EnableDengon");
    }
}

bool LM2RINKLE::IsCA(const QString& SettingNM, const QString& Nick) {
    const QString entry = Nick + Space + SettingNM;
    for (qint32 i = 0; i < CACount; ++i) {
        if (StrOps::IsSameName(CAList[i], entry)) {
            return true;
        }
    }
    return false;
}

// The line is "/ctcp" or "/ctcpreply", the text as one quoted argument (see
// rinkle/CommandLine.h: any character of it arrives as it is) and the
// nickname. A text or nickname holding CR, LF or NUL is refused: nothing is run.
void LM2RINKLE::SendCTCP(const QString& SettingNM, const QString& Nick, const QString& Text,
                         bool IsReply, bool& Result) {
    Result = false;
    if (!RinkleObj || rinkle::HasLineBreakOrNul(Text) || rinkle::HasLineBreakOrNul(Nick)) {
        return;
    }
    const QString line = (IsReply ? QStringLiteral("/ctcpreply ") : QStringLiteral("/ctcp ")) +
                         rinkle::QuoteArgument(Text) + Space + EventText::CommandArgument(Nick);
    QString ret;
    Result = RinkleObj->ExecuteScript(RinkleObj->SettingNumber(SettingNM), line, ret) != 0;
}

void LM2RINKLE::RinkleObj_CTCPMessageEvent(const QString& SettingNM, const QString& /*Channel*/,
                                           const QString& Nick, const QString& /*Address*/,
                                           qint16 MessageType, const QString& Message) {
    if (IsMe(SettingNM, Nick)) {
        return;
    }
    const QString word = Field(Message, 1);
    bool sent = false;
    if (SameText(word, QStringLiteral("VERSION"))) {
        if (MessageType == 0) {
            SendCTCP(SettingNM, Nick,
                     QStringLiteral("Tamble Agent for RINKLE ") + AppVersion +
                         QStringLiteral(" (Win95/NT)"),
                     true, sent);
        }
    } else if (SameText(word, QStringLiteral("LM2PLAY"))) {
        if (MessageType == 1 && IsCA(SettingNM, Nick) && CharObj) {
            CharObj->PlayRemote(Field(Message, 2), RestFrom(Message, 3));
        }
    } else if (SameText(word, QStringLiteral("LM2WORD"))) {
        // Only requests are answered: answering replies would let two agents
        // answer each other without end.
        if (MessageType == 0 && CharObj) {
            SendCTCP(SettingNM, Nick,
                     QStringLiteral("LM2WORD ") + QString::number(CharObj->GetMessageCount()), true,
                     sent);
        }
    } else if (SameText(word, QStringLiteral("LM2IAMCA"))) {
        AddCA(SettingNM, Nick);
        SendCTCP(SettingNM, Nick,
                 QStringLiteral("LM2IAMPA ") + (CharObj ? CharObj->LM2CharName() : QString()), true,
                 sent);
    } else if (SameText(word, QStringLiteral("LM2FEED"))) {
        if (CharObj) {
            CharObj->ShowFeed();
        }
    }
}
