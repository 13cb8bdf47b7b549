#include "frmMain.h"

#include "platform/automation/Automation.h"
#include "platform/windows/Markers.h"
#include "platform/windows/MsgBox.h"
#include "settings/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstdio>
#include <initializer_list>

namespace {

frmMain::ProcessEndHook& endHook() {
    static frmMain::ProcessEndHook hook;
    return hook;
}

void EndProcess() {
    if (endHook()) {
        endHook()();
        return;
    }
    std::fflush(nullptr);
    // Leaves every event loop; main() returns after the deferred deletions.
    QCoreApplication::exit(0);
}

struct CharacterRow {
    const char16_t* displayName;
    const char16_t* file;
};

// Display names and character files, compared exactly. Only "Tamble" is offered
// in the list; the other rows translate a stored file name.
constexpr CharacterRow CharacterTable[] = {
    {u"いぬ", u"dog.acs"},
    {u"Tamble", u"tamble.acs"},
    {u"ピーディー", u"peedy.acs"},
};

const QString TimerFormCaption = QStringLiteral("LM2TimerForm");
const QString CRLF = QStringLiteral("\r\n");

QString FollowOffNotice() {
    return QStringLiteral("RINKLEウィンドウへの追従をしない場合は") + CRLF +
           QStringLiteral("このユーティリティを終了した時キャラクタがいた位置が") + CRLF +
           QStringLiteral("キャラクタの登場位置になります");
}

QString FixedPlaceQuestion() {
    return QStringLiteral("キャラクタの固定位置はここでいいですか");
}

QString RestartNotice() {
    return QStringLiteral("変更した設定は Tambleエージェント") + CRLF +
           QStringLiteral(" for RINKLE を再起動すると有効になります");
}

QString CancelQuestion() {
    return QStringLiteral("設定を保存せずに終了します") + CRLF + QStringLiteral("よろしいですか");
}

// A stored place outside the 16-bit range (possible only after editing the
// settings by hand) is brought to the nearest value the engine can take.
qint16 ToScreenCoordinate(qint32 v) {
    return qint16(qBound<qint32>(-32768, v, 32767));
}

template <class W> W* makeControl(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = makeControl<QPushButton>(parent, name);
    b->setText(caption);
    // No button reacts to Enter unless it has the focus: saving is always a deliberate click.
    b->setAutoDefault(false);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* l = makeControl<QLabel>(parent, name);
    l->setText(caption);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

frmMain::frmMain(QWidget* parent) : windows::Form(parent) {
    setWindowTitle(Caption);

    Label1 = makeLabel(this, "Label1", QStringLiteral("キャラクタ選択"));
    cmbCharSelect = makeControl<QComboBox>(this, "cmbCharSelect");
    Label4 = makeLabel(this, "Label4", QStringLiteral("キャラクタのアニメーション設定"));
    cmdRecommendAnim = makeButton(this, "cmdRecommendAnim", QStringLiteral("推奨設定"));
    Label2 = makeLabel(this, "Label2", QStringLiteral("キーワードを呼ばれたときのアニメーション"));
    cmbNoticeAnim = makeControl<QComboBox>(this, "cmbNoticeAnim");
    cmdPlayNoticeAnim = makeButton(this, "cmdPlayNoticeAnim", QStringLiteral("Play!"));
    Label3 = makeLabel(this, "Label3", QStringLiteral("入退場通知のアニメーション"));
    cmbAnnounceAnim = makeControl<QComboBox>(this, "cmbAnnounceAnim");
    cmdPlayAnnounceAnim = makeButton(this, "cmdPlayAnnounceAnim", QStringLiteral("Play!"));
    chkWindowFollow = makeControl<QCheckBox>(this, "chkWindowFollow");
    chkWindowFollow->setText(QStringLiteral("RINKLE ウィンドウの追いかけ"));
    cmdWindowFollowPosition =
        makeButton(this, "cmdWindowFollowPosition", QStringLiteral("詳細..."));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("保存して終了"));
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("保存せずに終了"));

    // Places in twips.
    PlaceTwips(Label1, 120, 120, 5160, 255);
    PlaceTwips(cmbCharSelect, 120, 420, 3600, 330);
    PlaceTwips(Label4, 120, 960, 3600, 255);
    PlaceTwips(cmdRecommendAnim, 3840, 900, 1440, 375);
    PlaceTwips(Label2, 240, 1380, 5040, 255);
    PlaceTwips(cmbNoticeAnim, 240, 1680, 3600, 330);
    PlaceTwips(cmdPlayNoticeAnim, 3960, 1657, 1320, 375);
    PlaceTwips(Label3, 240, 2160, 5040, 255);
    PlaceTwips(cmbAnnounceAnim, 240, 2460, 3600, 330);
    PlaceTwips(cmdPlayAnnounceAnim, 3960, 2437, 1320, 375);
    PlaceTwips(chkWindowFollow, 120, 3060, 3720, 315);
    PlaceTwips(cmdWindowFollowPosition, 3960, 3030, 1320, 375);
    PlaceTwips(cmdOK, 1200, 3720, 1980, 450);
    PlaceTwips(cmdCancel, 3300, 3720, 1980, 450);
    ResizeTwips(5400, 4350);
    setFixedSize(size());

    connect(cmbCharSelect, &QComboBox::activated, this, [this] { cmbCharSelect_Click(); });
    connect(cmdRecommendAnim, &QPushButton::clicked, this, [this] { cmdRecommendAnim_Click(); });
    connect(cmdPlayNoticeAnim, &QPushButton::clicked, this, [this] { cmdPlayNoticeAnim_Click(); });
    connect(cmdPlayAnnounceAnim, &QPushButton::clicked, this,
            [this] { cmdPlayAnnounceAnim_Click(); });
    connect(chkWindowFollow, &QCheckBox::toggled, this, [this] { chkWindowFollow_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // The engine control sits on the window. Without one, the window behaves as
    // when the character cannot be loaded.
    if (std::unique_ptr<agent::AgentControl> control =
            automation::CreateObjectAs<agent::AgentControl>(QStringLiteral("Agent.Control.2"))) {
        MSAgent = control.release();
        MSAgent->setParent(this);
        MSAgent->setObjectName(QStringLiteral("MSAgent"));
        connect(MSAgent, &agent::AgentControl::RequestComplete, this,
                [this](const agent::Request& r) { MSAgent_RequestComplete(r); });
    }
}

frmMain::~frmMain() = default;

void frmMain::setProcessEndHook(ProcessEndHook hook) {
    endHook() = std::move(hook);
}

QString frmMain::CharFileOf(const QString& DisplayName) {
    for (const CharacterRow& row : CharacterTable) {
        if (DisplayName == QStringView(row.displayName)) {
            return QString::fromUtf16(row.file);
        }
    }
    return QString();
}

QString frmMain::DisplayNameOf(const QString& CharFile) {
    for (const CharacterRow& row : CharacterTable) {
        if (CharFile == QStringView(row.file)) {
            return QString::fromUtf16(row.displayName);
        }
    }
    return QString();
}

agent::AgentCharacter* frmMain::Character() const {
    if (!charLoaded_ || !MSAgent) {
        return nullptr;
    }
    return MSAgent->Characters().Character(CharacterID);
}

void frmMain::Form_Load() {
    LoadSettings();

    // The follow controls, without the message that unchecking shows.
    {
        const QSignalBlocker block(chkWindowFollow);
        chkWindowFollow->setChecked(follow_);
    }
    cmdWindowFollowPosition->setEnabled(follow_);

    {
        const QSignalBlocker block(cmbCharSelect);
        cmbCharSelect->clear();
        cmbCharSelect->addItem(QStringLiteral("Tamble"));
        int index =
            displayName_.isEmpty()
                ? -1
                : cmbCharSelect->findText(displayName_, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            index = 0;
        }
        cmbCharSelect->setCurrentIndex(index);
    }
    cmbCharSelect_Click();

    CenterOnScreen();
}

void frmMain::Form_Unload() {
    pendingHide_.reset();
    if (MSAgent) {
        if (charLoaded_) {
            MSAgent->Characters().Unload(CharacterID);
        }
        delete MSAgent.data();
    }
    charLoaded_ = false;
    // Whichever way the window goes, the utility ends with it.
    EndProcess();
}

void frmMain::reject() {
    cmdCancel_Click();
}

void frmMain::LoadSettings() {
    charLoaded_ = false;
    charFile_ = Registry::GetCharFileName();
    noticeAnim_ = Registry::GetNoticeAnimName();
    announceAnim_ = Registry::GetAnnounceAnimName();
    follow_ = Registry::GetWindowFollow();
    qint32 x = 0;
    qint32 y = 0;
    Registry::GetCharPos(x, y);
    posX_ = ToScreenCoordinate(x);
    posY_ = ToScreenCoordinate(y);
    displayName_ = DisplayNameOf(charFile_);
}

void frmMain::SetCharacterButtonsEnabled(bool enabled) {
    cmdOK->setEnabled(enabled);
    cmdPlayNoticeAnim->setEnabled(enabled);
    cmdPlayAnnounceAnim->setEnabled(enabled);
    cmdRecommendAnim->setEnabled(enabled);
}

void frmMain::cmbCharSelect_Click() {
    // Once the exit has begun the character stays as it is: reloading it here
    // would drop the hide that the exit waits for.
    if (exiting_) {
        return;
    }
    displayName_ = cmbCharSelect->currentText();
    const QString file = CharFileOf(displayName_);
    if (!file.isNull()) {
        charFile_ = file;
    }

    if (charLoaded_) {
        pendingHide_.reset();
        MSAgent->Characters().Unload(CharacterID);
        charLoaded_ = false;
    }

    if (!MSAgent || !MSAgent->Characters().Load(CharacterID, charFile_)) {
        SetCharacterButtonsEnabled(false);
        return;
    }
    agent::AgentCharacter* character = MSAgent->Characters().Character(CharacterID);
    if (!character) {
        SetCharacterButtonsEnabled(false);
        return;
    }
    charLoaded_ = true;

    character->MoveTo(posX_, posY_);
    character->Show();

    const QStringList names = character->AnimationNames();
    for (QComboBox* list : {cmbNoticeAnim, cmbAnnounceAnim}) {
        list->clear();
        list->addItems(names);
        list->setCurrentIndex(-1);
    }
    SelectAnimations();
    SetCharacterButtonsEnabled(true);
}

void frmMain::SelectAnimations() {
    const auto select = [](QComboBox* list, const QString& name) {
        const int index = list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            list->setCurrentIndex(index);
        }
    };
    select(cmbNoticeAnim, noticeAnim_);
    select(cmbAnnounceAnim, announceAnim_);
}

void frmMain::PlayFromList(QComboBox* list) {
    agent::AgentCharacter* character = Character();
    const QString name = list->currentText();
    // With nothing chosen in the list there is nothing to try.
    if (!character || name.isEmpty()) {
        return;
    }
    character->Stop();
    character->Play(name);
}

void frmMain::cmdPlayNoticeAnim_Click() {
    PlayFromList(cmbNoticeAnim);
}

void frmMain::cmdPlayAnnounceAnim_Click() {
    PlayFromList(cmbAnnounceAnim);
}

void frmMain::cmdRecommendAnim_Click() {
    if (cmbCharSelect->currentText() == u"Tamble") {
        noticeAnim_ = QStringLiteral("Announce");
        announceAnim_ = QStringLiteral("Sing_2");
    } else {
        noticeAnim_ = QStringLiteral("GetAttention");
        announceAnim_ = QStringLiteral("Announce");
    }
    SelectAnimations();
}

void frmMain::chkWindowFollow_Click() {
    if (chkWindowFollow->isChecked()) {
        cmdWindowFollowPosition->setEnabled(true);
        return;
    }
    cmdWindowFollowPosition->setEnabled(false);
    windows::MsgBox(FollowOffNotice(), windows::vbOKOnly | windows::vbInformation, windowTitle());
}

void frmMain::cmdOK_Click() {
    if (exiting_) {
        return;
    }
    if (!cmdWindowFollowPosition->isEnabled()) {
        const int answer = windows::MsgBox(
            FixedPlaceQuestion(), windows::vbYesNo | windows::vbExclamation, windowTitle());
        if (answer != windows::vbYes) {
            return;
        }
    }
    SaveSettings();
    ExitUtility();
}

void frmMain::cmdCancel_Click() {
    if (exiting_) {
        return;
    }
    const int answer =
        windows::MsgBox(CancelQuestion(), windows::vbYesNo | windows::vbExclamation, windowTitle());
    if (answer == windows::vbYes) {
        ExitUtility();
    }
}

void frmMain::SaveSettings() {
    const QString file = CharFileOf(cmbCharSelect->currentText());
    if (!file.isNull()) {
        charFile_ = file;
    }
    noticeAnim_ = cmbNoticeAnim->currentText();
    announceAnim_ = cmbAnnounceAnim->currentText();
    follow_ = chkWindowFollow->isChecked();
    if (agent::AgentCharacter* character = Character()) {
        posX_ = character->Left();
        posY_ = character->Top();
    }

    Registry::SetCharFileName(charFile_);
    Registry::SetNoticeAnimName(noticeAnim_);
    Registry::SetAnnounceAnimName(announceAnim_);
    Registry::SetWindowFollow(follow_);
    Registry::SetCharPos(posX_, posY_);

    AnnounceRestart();
}

void frmMain::AnnounceRestart() {
    if (windows::FindWindowA(TimerFormCaption)) {
        windows::MsgBox(RestartNotice(), windows::vbOKOnly | windows::vbExclamation, windowTitle());
    }
}

void frmMain::ExitUtility() {
    exiting_ = true;
    // The window takes no more choices while it waits for the character to go.
    for (QWidget* choice : std::initializer_list<QWidget*>{
             cmbCharSelect, cmbNoticeAnim, cmbAnnounceAnim, cmdRecommendAnim, cmdPlayNoticeAnim,
             cmdPlayAnnounceAnim, chkWindowFollow, cmdWindowFollowPosition}) {
        choice->setEnabled(false);
    }
    agent::AgentCharacter* character = Character();
    if (!character) {
        // Nothing on the desktop to take away.
        EndUtility();
        return;
    }
    character->Stop();
    if (character->HasOtherClients()) {
        // Another program shows the same character: leave it on the desktop.
        EndUtility();
        return;
    }
    pendingHide_ = character->Hide();
    if (!pendingHide_ || (pendingHide_->Status != agent::RequestStatus::Pending &&
                          pendingHide_->Status != agent::RequestStatus::InProgress)) {
        // The hide ended before we could wait for it (or was never queued).
        pendingHide_.reset();
        EndUtility();
    }
}

void frmMain::MSAgent_RequestComplete(const agent::Request& Request) {
    if (!agent::SameRequest(Request, pendingHide_)) {
        return;
    }
    pendingHide_.reset();
    // Not from inside the engine's own signal: ending deletes the engine control.
    QMetaObject::invokeMethod(
        this, [this] { EndUtility(); }, Qt::QueuedConnection);
}

void frmMain::EndUtility() {
    Unload();
}
