#include "LM2Char.h"

#include "bridge/LM2RINKLE.h"
#include "platform/automation/Automation.h"
#include "platform/windows/Forms.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/MsgBox.h"
#include "settings/Registry.h"
#include "startup/Global.h"
#include "startup/Version.h"
#include "startup/modMain.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cmath>

Q_LOGGING_CATEGORY(lcChar, "lumito2.character")

// The engine speaks 100 ms a character, at least 1.5 s a speech: the pending
// remote plays can hold a notice back by at most 10 s of speech.
static_assert(LM2Char::MaxPendingRemotePlays * LM2Char::MaxRemoteSpeechLength * 100 <= 10000);

namespace {

const QString MainID = QStringLiteral("LM2Char");
const QString FeedID = QStringLiteral("LM2Feed");
const QString CRLF = QStringLiteral("\r\n");

LM2Char::RandomSource& randomSource() {
    static LM2Char::RandomSource source;
    return source;
}

qint32 Saturate(qint64 v) {
    return qint32(qBound(qint64(INT32_MIN), v, qint64(INT32_MAX)));
}

qint16 Clamp16(qint64 v) {
    return qint16(qBound(qint64(INT16_MIN), v, qint64(INT16_MAX)));
}

// floor(a / b) for b > 0.
qint64 FloorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && (a < 0)) {
        --q;
    }
    return q;
}

// n / 4 taken to the nearest integer, halves to the even one.
qint64 QuarterRoundedToEven(qint64 n) {
    const qint64 q = FloorDiv(n, 4);
    const qint64 r = n - q * 4;
    if (r < 2) {
        return q;
    }
    if (r > 2) {
        return q + 1;
    }
    return (q % 2 == 0) ? q : q + 1;
}

void SetFormLabel(const char* form, const char* label, const QString& text) {
    if (windows::Form* f = windows::Forms().find(QString::fromLatin1(form))) {
        if (auto* l = f->findChild<QLabel*>(QString::fromLatin1(label))) {
            l->setText(text);
        }
    }
}

bool IsChannelName(const QString& name) {
    return name.startsWith(u'#') || name.startsWith(u'%') || name.startsWith(u'&');
}

} // namespace

LM2Char::LM2Char(QObject* parent) : QObject(parent) {}

LM2Char::~LM2Char() = default;

void LM2Char::setRandomSource(RandomSource source) {
    randomSource() = std::move(source);
}

double LM2Char::Rnd() {
    double r = randomSource() ? randomSource()() : QRandomGenerator::global()->generateDouble();
    if (!(r >= 0.0) || r >= 1.0) {
        r = 0.0;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Lifecycle and placement

bool LM2Char::Inititalize() {
    MSAgent = automation::CreateObjectAs<agent::AgentControl>(QStringLiteral("Agent.Control.2"));
    if (!MSAgent) {
        ErrorCode = QStringLiteral("CharCreateFailed");
        return false;
    }
    agent::AgentControl* a = MSAgent.get();
    connect(a, &agent::AgentControl::Command, this, &LM2Char::MSAgent_Command);
    connect(a, &agent::AgentControl::DblClick, this, &LM2Char::MSAgent_DblClick);
    connect(a, &agent::AgentControl::DragStart, this, &LM2Char::MSAgent_DragStart);
    connect(a, &agent::AgentControl::DragComplete, this, &LM2Char::MSAgent_DragComplete);
    connect(a, &agent::AgentControl::RequestComplete, this, &LM2Char::MSAgent_RequestComplete);
    connect(a, &agent::AgentControl::IdleStart, this, &LM2Char::MSAgent_IdleStart);
    connect(a, &agent::AgentControl::Show, this, &LM2Char::MSAgent_Show);

    CharFileName = Registry::GetCharFileName();
    if (!MSAgent->Characters().Load(MainID, CharFileName)) {
        ErrorCode = QStringLiteral("CharLoadFailed");
        return false;
    }
    MainCharacter = MSAgent->Characters().Character(MainID);
    if (!MainCharacter) {
        ErrorCode = QStringLiteral("CharLoadFailed");
        return false;
    }

    if (CharFileName == u"dog.acs") {
        CharKind = QStringLiteral("Dog");
    } else if (CharFileName == u"tamble.acs") {
        CharKind = QStringLiteral("Tamble");
    } else if (CharFileName == u"Peedy.acs") {
        CharKind = QStringLiteral("Peedy");
    } else {
        CharKind.clear();
    }
    LoadCharSettings();
    Registry::GetCharPos(CharX, CharY);

    agent::AgentCommands& commands = MainCharacter->Commands();
    commands.setCaption(AppTitle);
    commands.setGlobalVoiceCommandsEnabled(false);
    commands.setVisible(false);
    AddCommands();

    HappyLevel = 500;
    MessageCount = Registry::GetTotalWordCount();
    MessageCountLoaded = true;
    CharName = Registry::GetCharName();
    FeedDragging = false;
    RemotePlays.clear();

    SetFormLabel("frmDbgConsole", "HappyMeter", QString::number(HappyLevel));
    SetFormLabel("frmDbgConsole", "lblWordCount", QString::number(MessageCount));

    ErrorCode.clear();
    return true;
}

void LM2Char::LoadCharSettings() {
    NoticeAnimName = Registry::GetNoticeAnimName();
    AnnounceAnimName = Registry::GetAnnounceAnimName();
    WindowFollow = Registry::GetWindowFollow();
    if (CharKind == u"Tamble") {
        EatAnim = QStringLiteral("EatRudi");
        EatReturnAnim = QStringLiteral("EatRudiReturn");
        DeclineAnim = QStringLiteral("Decline");
        DeclineReturnAnim = QStringLiteral("DeclineRudiReturn");
        FeedFileName = QStringLiteral("rudi.acs");
    } else {
        EatAnim = EatReturnAnim = DeclineAnim = DeclineReturnAnim = QStringLiteral("null");
        FeedFileName = QStringLiteral("null.acs");
    }
}

void LM2Char::AddCommands() {
    agent::AgentCommands& c = MainCharacter->Commands();
    const QString none;
    c.Add(QStringLiteral("frmConsole"), QStringLiteral("操作パネル(&P)"), none, true, true);
    c.Add(QStringLiteral("Connect"), QStringLiteral("接続(&C)"), none, true, true);
    c.Add(QStringLiteral("Whois"), QStringLiteral("居場所確認(&W)"), none, true, true);
    c.Add(QStringLiteral("Dengon"), QStringLiteral("伝言(&D)"), none, false, true);
    c.Add(QStringLiteral("DengonCheck"), QStringLiteral("伝言確認(&K)"), none, false, true);
    c.Add(QStringLiteral("Prefs"), QStringLiteral("通知設定(&S)"), none, true, true);
    c.Add(QStringLiteral("Feed"), QStringLiteral("えさをあげる(&F)"), none, true, true);
    c.Add(QStringLiteral("About"), QStringLiteral("バージョン情報(&A)"), none, true, true);
    c.Add(QStringLiteral("Quit"), QStringLiteral("終了(&Q)"), none, true, true);
}

void LM2Char::ErrorDialog() {
    QString message;
    if (ErrorCode == u"CharCreateFailed") {
        message = QStringLiteral("Microsoft Agent の読み込みに失敗しました") + CRLF + CRLF +
                  QStringLiteral("Microsoft Agent がインストールされているか ") + CRLF +
                  QStringLiteral("確認してください");
    } else if (ErrorCode == u"CharLoadFailed") {
        message = QStringLiteral("キャラクタファイルの読み込みに失敗しました") + CRLF + CRLF +
                  QStringLiteral("キャラクタファイル(") + CharFileName +
                  QStringLiteral(") がインストールされているか") + CRLF +
                  QStringLiteral("確認してください");
    }
    windows::MsgBox(message, windows::vbOKOnly + windows::vbCritical,
                    windows::applicationTitle() + QStringLiteral(" エラー"));
    ErrorCode.clear();
}

void LM2Char::Uninitialize() {
    // A counter that was never read (the character failed to load) is not
    // written back over the stored one.
    if (MessageCountLoaded) {
        Registry::SetTotalWordCount(MessageCount);
    }
}

void LM2Char::Show() {
    if (MainCharacter) {
        MainCharacter->Show();
    }
}

void LM2Char::CommadsVisible(bool flags) {
    if (MainCharacter) {
        MainCharacter->Commands().setVisible(flags);
    }
}

void LM2Char::MoveTo(qint32 x, qint32 y) {
    if (MainCharacter) {
        MainCharacter->MoveTo(Clamp16(x), Clamp16(y));
    }
}

void LM2Char::GetPos(float& x, float& y) {
    if (MainCharacter) {
        x = MainCharacter->Left();
        y = MainCharacter->Top();
    }
}

void LM2Char::GetSize(float& Width, float& Height) {
    if (MainCharacter) {
        Width = MainCharacter->Width();
        Height = MainCharacter->Height();
    }
}

void LM2Char::MoveToHomePos() {
    if (WindowFollow) {
        qint32 left = 0;
        qint32 top = 0;
        if (BridgeObj) {
            BridgeObj->GetActiveRinklePosition(left, top);
        }
        MoveTo(Saturate(qint64(left) + 200), top);
    } else {
        MoveTo(CharX, CharY);
    }
}

void LM2Char::PreQuit() {
    if (!MainCharacter) {
        QuitProgram();
        return;
    }
    if (!MainCharacter->HasOtherClients()) {
        QuitRequest = MainCharacter->Hide();
    } else {
        QuitProgram();
    }
}

void LM2Char::QuitProgram() {
    modMain::EndProgram();
}

QString LM2Char::LM2CharName() {
    return CharName;
}

void LM2Char::RegetCharName() {
    CharName = Registry::GetCharName();
}

// ---------------------------------------------------------------------------
// Notices and speech

bool LM2Char::HasAnimation(const QString& AnimationName) {
    if (AnimationName.isEmpty() || !MainCharacter) {
        return false;
    }
    const QStringList names = MainCharacter->AnimationNames();
    for (const QString& name : names) {
        if (name == AnimationName) {
            return true;
        }
    }
    return false;
}

void LM2Char::PlayAndSpeak(const QString& AnimationName, const QString& SpeakContents,
                           bool /*PlayReturnAnim*/) {
    if (!MainCharacter) {
        return;
    }
    if (HasAnimation(AnimationName)) {
        MainCharacter->Play(AnimationName);
        const QString ret = AnimationName + QStringLiteral("Return");
        if (HasAnimation(ret)) {
            MainCharacter->Play(ret);
        }
    }
    if (!SpeakContents.isEmpty()) {
        MainCharacter->Speak(SpeakContents);
    }
}

void LM2Char::PlayRemote(const QString& AnimationName, const QString& SpeakContents) {
    if (!MainCharacter) {
        return;
    }
    if (RemotePlays.size() >= MaxPendingRemotePlays) {
        qCInfo(lcChar) << "remote play dropped:" << RemotePlays.size()
                       << "remote plays are still pending";
        return;
    }
    QString text = SpeakContents;
    if (text.size() > MaxRemoteSpeechLength) {
        qsizetype keep = MaxRemoteSpeechLength - 1;
        if (text[keep - 1].isHighSurrogate()) {
            --keep;
        }
        text = text.left(keep) + QChar(0x2026);
    }
    agent::Request last;
    if (HasAnimation(AnimationName)) {
        last = MainCharacter->Play(AnimationName);
        const QString ret = AnimationName + QStringLiteral("Return");
        if (HasAnimation(ret)) {
            last = MainCharacter->Play(ret);
        }
    }
    if (!text.isEmpty()) {
        last = MainCharacter->Speak(text);
    }
    if (last && (last->Status == agent::RequestStatus::Pending ||
                 last->Status == agent::RequestStatus::InProgress)) {
        RemotePlays.append(last);
    }
}

void LM2Char::NoticeNick(const QString& OldNick, const QString& NewNick) {
    PlayAndSpeak(
        AnnounceAnimName,
        OldNick + QStringLiteral(" さんが ") + NewNick + QStringLiteral("さんになりました"), true);
}

void LM2Char::NoticeJoin(const QString& Channel, const QString& Nick) {
    PlayAndSpeak(AnnounceAnimName,
                 Nick + QStringLiteral(" さんが ") + Channel + QStringLiteral("にやってきました"),
                 true);
}

void LM2Char::NoticePart(const QString& Channel, const QString& Nick, const QString& Comment) {
    PlayAndSpeak(AnnounceAnimName,
                 Nick + QStringLiteral(" さんが ") + Channel + QStringLiteral("からぬけました (") +
                     Comment + QStringLiteral(")"),
                 true);
}

void LM2Char::NoticeQuit(const QString& Nick, const QString& QuitMessage) {
    PlayAndSpeak(AnnounceAnimName,
                 Nick + QStringLiteral(" さんが IRC からぬけました (") + QuitMessage +
                     QStringLiteral(")"),
                 true);
}

void LM2Char::NoticeKeyword(const QString& Nick, const QString& Channel) {
    PlayAndSpeak(NoticeAnimName,
                 Nick + QStringLiteral(" さんに ") + Channel + QStringLiteral("でよばれましたよ"),
                 true);
}

void LM2Char::NoticePriv(const QString& Nick) {
    PlayAndSpeak(NoticeAnimName, Nick + QStringLiteral(" さんに priv でよばれてるよ"), true);
}

void LM2Char::CallName(const QString& /*SettingNM*/, const QString& Nick,
                       const QString& /*Channel*/) {
    PlayAndSpeak(QStringLiteral("Surprised"), Nick + QStringLiteral("さんになまえよばれたよ"),
                 true);
    OneNameCall();
}

void LM2Char::NoticeWhois(const QString& Nick, const QString& Channel, bool IsAlive,
                          bool WasAlive) {
    if (!MainCharacter) {
        return;
    }
    QString text;
    if (IsAlive) {
        text =
            Nick + (Channel.isEmpty() ? QStringLiteral(" さんはどのチャンネルにも参加していません")
                                      : QStringLiteral(" さんはここにいます"));
    } else if (WasAlive) {
        text = Nick + QStringLiteral(" さんはいたんだけど 今はいません");
    } else {
        text = Nick + QStringLiteral(" さんはいません");
    }
    MainCharacter->Speak(text);
}

bool LM2Char::IsCharNameInclude(const QString& Message) {
    return !CharName.isEmpty() && CharName != u"LM2NULLNAME" &&
           Message.contains(CharName, Qt::CaseSensitive);
}

void LM2Char::PlayJoinChannel(const QString& ServerSet, const QString& Channel) {
    if (!MainCharacter) {
        return;
    }
    PendingServerSet = ServerSet;
    PendingChannel = Channel;
    qint32 left = 0;
    qint32 top = 0;
    if (BridgeObj) {
        BridgeObj->GetRinklePosition(ServerSet, left, top);
    }
    MoveTo(left, top);
    MainCharacter->Play(QStringLiteral("DoMagic1"));
    JoinRequest = MainCharacter->Play(QStringLiteral("DoMagic2"));
    const QString text = IsChannelName(Channel)
                             ? Channel + QStringLiteral("に参加しました")
                             : Channel + QStringLiteral("さんとおはなしできます");
    PlayAndSpeak(QString(), text, true);
}

void LM2Char::FinishJoinChannel() {
    if (BridgeObj) {
        BridgeObj->JoinChannel(PendingServerSet, PendingChannel);
    }
    MoveToHomePos();
    JoinRequest.reset();
    PendingServerSet.clear();
    PendingChannel.clear();
}

// ---------------------------------------------------------------------------
// Mood and counters

void LM2Char::AddHappiness(qint32 Amount) {
    HappyLevel = Saturate(qint64(HappyLevel) + Amount);
    if (HappyLevel < 0) {
        HappyLevel = 0;
    }
    ShowHappyLabel();
}

void LM2Char::ShowHappyLabel() {
    SetFormLabel("frmDbgConsole", "HappyMeter", QString::number(HappyLevel));
}

void LM2Char::OnePrivMessage() {
    AddHappiness(1);
}

void LM2Char::OneJoin() {
    AddHappiness(5);
}

void LM2Char::OnePart() {
    AddHappiness(-5);
}

void LM2Char::OneQuit() {
    AddHappiness(-5);
}

void LM2Char::OneNameCall() {
    AddHappiness(5);
}

void LM2Char::SetHappyLevel(qint32 tmpHappy) {
    HappyLevel = tmpHappy;
    AddHappiness(0);
}

void LM2Char::OneMinPass() {
    const qint32 channels = BridgeObj ? BridgeObj->GetJoinedChannelsNum() : 0;
    AddHappiness(Saturate(-QuarterRoundedToEven(channels)));
    ReactToHappiness();
}

void LM2Char::ReactToHappiness() {
    if (!MainCharacter) {
        return;
    }
    if (HappyLevel < 100) {
        MainCharacter->Play(QStringLiteral("Sad"));
    } else if (HappyLevel > 1000) {
        PlayHappy();
    }
}

void LM2Char::PlayHappy() {
    if (CharFileName == u"tamble.acs") {
        static const QString anims[] = {QStringLiteral("Congratulate"),
                                        QStringLiteral("Congratulate_2"),
                                        QStringLiteral("Pleased")};
        const int i = qBound(0, int(std::floor(Rnd() * 3)), 2);
        MainCharacter->Play(anims[i]);
    } else {
        MainCharacter->Play(QStringLiteral("Congratulate"));
    }
}

void LM2Char::AddMessageCount(qint32 Count) {
    const qint32 newCount = Saturate(qint64(MessageCount) + Count);
    if (MessageCount <= 999999 && newCount >= 1000000) {
        PlayAndSpeak(QStringLiteral("Congratulate"), QStringLiteral("999999 文字突破！！"), true);
        PlayAndSpeak(QStringLiteral("NullAnim"), QStringLiteral("0 にもどすね"), true);
        MessageCount = 0;
    } else {
        const qint64 newTenThousands = FloorDiv(newCount, 10000);
        if (newTenThousands > FloorDiv(MessageCount, 10000)) {
            PlayAndSpeak(QStringLiteral("Congratulate"),
                         QString::number(newTenThousands * 10000) + QStringLiteral(" 文字突破！！"),
                         true);
        }
        MessageCount = newCount;
    }
    ShowCountLabels();
}

void LM2Char::ShowCountLabels() {
    const QString text = QString::number(MessageCount);
    SetFormLabel("frmConsole", "lblWordCount", text);
    SetFormLabel("frmDbgConsole", "lblWordCount", text);
}

qint32 LM2Char::GetMessageCount() {
    return MessageCount;
}

void LM2Char::SetWordCount(qint32 WordC) {
    MessageCount = WordC;
    AddMessageCount(0);
}

// ---------------------------------------------------------------------------
// Feeding

void LM2Char::ShowFeed() {
    if (!MSAgent) {
        return;
    }
    // Fails while an item is out (the identifier is taken) or without the file.
    if (!MSAgent->Characters().Load(FeedID, FeedFileName)) {
        return;
    }
    FeedCharacter = MSAgent->Characters().Character(FeedID);
    if (!FeedCharacter) {
        return;
    }
    const QRect screen = windows::ScreenRect();
    FeedCharacter->setLeft(Clamp16(qint64(std::floor(Rnd() * screen.width()))));
    FeedCharacter->setTop(Clamp16(qint64(std::floor(Rnd() * screen.height()))));
    FeedCharacter->Show();
}

void LM2Char::WalkToFeed() {
    if (!FeedCharacter || !MainCharacter) {
        return;
    }
    WalkRequest = MainCharacter->MoveTo(Clamp16(qint64(FeedCharacter->Left()) - 35),
                                        Clamp16(qint64(FeedCharacter->Top()) - 66));
}

void LM2Char::TryEatFeed() {
    if (FeedDragging || !MainCharacter) {
        return;
    }
    const int r = int(std::floor(Rnd() * 10)) + 1;
    if (r <= 3) {
        DeclineRequest = MainCharacter->Play(DeclineAnim);
    } else {
        EatRequest = MainCharacter->Play(EatAnim);
    }
}

void LM2Char::FinishEating() {
    UnloadFeed();
    if (MainCharacter) {
        ReturnRequest = MainCharacter->Play(EatReturnAnim);
    }
}

void LM2Char::FinishDeclining() {
    UnloadFeed();
    if (MainCharacter) {
        ReturnRequest = MainCharacter->Play(DeclineReturnAnim);
    }
}

void LM2Char::UnloadFeed() {
    if (MSAgent) {
        MSAgent->Characters().Unload(FeedID);
    }
    FeedCharacter = nullptr;
}

// ---------------------------------------------------------------------------
// Menu and engine events

void LM2Char::EnableDengon() {
    if (!MainCharacter) {
        return;
    }
    for (const char* name : {"Dengon", "DengonCheck"}) {
        if (agent::AgentCommand* c = MainCharacter->Commands().Command(QString::fromLatin1(name))) {
            c->setEnabled(true);
            c->setVisible(true);
        }
    }
}

void LM2Char::MSAgent_Command(const agent::UserInput& UserInput) {
    if (UserInput.CharacterID != MainID) {
        return;
    }
    const QString& name = UserInput.Name;
    windows::FormRegistry& forms = windows::Forms();
    if (name == u"Quit") {
        PreQuit();
    } else if (name == u"Prefs") {
        forms.open(QStringLiteral("frmNoticePrefs"));
    } else if (name == u"Whois") {
        forms.open(QStringLiteral("frmWhois"));
    } else if (name == u"frmConsole") {
        forms.open(QStringLiteral("frmConsole"));
    } else if (name == u"frmDbgConsole") {
        forms.open(QStringLiteral("frmDbgConsole"));
    } else if (name == u"About") {
        forms.open(QStringLiteral("frmAbout"));
    } else if (name == u"Connect") {
        forms.open(QStringLiteral("frmConnect"));
    } else if (name == u"DengonCheck") {
        if (BridgeObj) {
            BridgeObj->CheckDengon();
        }
    } else if (name == u"Dengon") {
        forms.open(QStringLiteral("frmDengon"));
    } else if (name == u"Feed") {
        if (MainCharacter) {
            MainCharacter->StopAll(QStringLiteral("Play"));
            MainCharacter->StopAll(QStringLiteral("Speak"));
        }
        ShowFeed();
    }
}

void LM2Char::MSAgent_DblClick(const QString& CharacterID, qint16 Button, qint16 /*Shift*/,
                               qint16 /*x*/, qint16 /*y*/) {
    if (CharacterID == MainID && (Button & 1)) {
        windows::Forms().open(QStringLiteral("frmConsole"));
    }
}

void LM2Char::MSAgent_DragStart(const QString& CharacterID, qint16 /*Button*/, qint16 /*Shift*/,
                                qint16 /*x*/, qint16 /*y*/) {
    if (CharacterID == FeedID) {
        FeedDragging = true;
    }
}

void LM2Char::MSAgent_DragComplete(const QString& CharacterID, qint16 /*Button*/, qint16 /*Shift*/,
                                   qint16 /*x*/, qint16 /*y*/) {
    if (CharacterID == FeedID) {
        FeedDragging = false;
        WalkToFeed();
    }
}

void LM2Char::MSAgent_RequestComplete(const agent::Request& Request) {
    RemotePlays.removeIf([&](const agent::Request& r) { return agent::SameRequest(r, Request); });
    if (agent::SameRequest(Request, QuitRequest)) {
        QuitProgram();
    } else if (agent::SameRequest(Request, JoinRequest)) {
        FinishJoinChannel();
    } else if (agent::SameRequest(Request, WalkRequest)) {
        TryEatFeed();
    } else if (agent::SameRequest(Request, DeclineRequest)) {
        FinishDeclining();
    } else if (agent::SameRequest(Request, EatRequest)) {
        FinishEating();
    } else if (agent::SameRequest(Request, ReturnRequest)) {
        MoveToHomePos();
    }
}

void LM2Char::MSAgent_IdleStart(const QString& /*CharacterID*/) {}

void LM2Char::MSAgent_Show(const QString& CharacterID, qint16 /*Cause*/) {
    if (CharacterID == FeedID) {
        WalkToFeed();
    }
}
