#pragma once

#include "agent/AgentControl.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The on-screen character: the engine control "Agent.Control.2" with the main
// character ("LM2Char") and the feeding item ("LM2Feed"), its notices and
// speech, its mood and message counter, its command menu and the chains of
// engine requests behind quitting, joining a channel and feeding.
class LM2Char : public QObject {
    Q_OBJECT
public:
    explicit LM2Char(QObject* parent = nullptr);
    ~LM2Char() override;

    // Lifecycle and placement.
    bool Inititalize();
    void ErrorDialog();
    void Uninitialize();
    void Show();
    void CommadsVisible(bool flags);
    // Coordinates outside the engine's signed 16-bit range are clamped to it.
    void MoveTo(qint32 x, qint32 y);
    void GetPos(float& x, float& y);
    void GetSize(float& Width, float& Height);
    void MoveToHomePos();
    void PreQuit();
    QString LM2CharName();
    void RegetCharName();

    // Notices and speech.
    void NoticeNick(const QString& OldNick, const QString& NewNick);
    void NoticeJoin(const QString& Channel, const QString& Nick);
    void NoticePart(const QString& Channel, const QString& Nick, const QString& Comment);
    void NoticeQuit(const QString& Nick, const QString& QuitMessage);
    void NoticeKeyword(const QString& Nick, const QString& Channel);
    void NoticeWhois(const QString& Nick, const QString& Channel, bool IsAlive = false,
                     bool WasAlive = false);
    void NoticePriv(const QString& Nick);
    void CallName(const QString& SettingNM, const QString& Nick, const QString& Channel);
    bool IsCharNameInclude(const QString& Message);
    void PlayAndSpeak(const QString& AnimationName, const QString& SpeakContents,
                      bool PlayReturnAnim = false);
    void PlayJoinChannel(const QString& ServerSet, const QString& Channel);
    // PlayAndSpeak on behalf of a remote peer (LM2PLAY): the text is cut to
    // MaxRemoteSpeechLength characters, and while MaxPendingRemotePlays such
    // requests are still queued or running, further ones are dropped (logged).
    void PlayRemote(const QString& AnimationName, const QString& SpeakContents);
    static constexpr qsizetype MaxRemoteSpeechLength = 50;
    static constexpr qsizetype MaxPendingRemotePlays = 2;

    // Mood and counters.
    void OneMinPass();
    void OnePrivMessage();
    void OneJoin();
    void OnePart();
    void OneQuit();
    void OneNameCall();
    void SetHappyLevel(qint32 tmpHappy);
    void AddMessageCount(qint32 Count);
    qint32 GetMessageCount();
    void SetWordCount(qint32 WordC);
    void ShowFeed();
    qint32 GetHappyLevel() const { return HappyLevel; }

    // Turns on the message commands of the menu (a CA is known).
    void EnableDengon();

    // The random source of the feeding place, eating or declining and the happy
    // animation: uniform in [0, 1). Replaceable for tests; null restores the default.
    using RandomSource = std::function<double()>;
    static void setRandomSource(RandomSource source);

    // The engine control, or null before Inititalize created it (tests).
    agent::AgentControl* agentControl() const { return MSAgent.get(); }

private:
    // Engine events.
    void MSAgent_Command(const agent::UserInput& UserInput);
    void MSAgent_DblClick(const QString& CharacterID, qint16 Button, qint16 Shift, qint16 x,
                          qint16 y);
    void MSAgent_DragStart(const QString& CharacterID, qint16 Button, qint16 Shift, qint16 x,
                           qint16 y);
    void MSAgent_DragComplete(const QString& CharacterID, qint16 Button, qint16 Shift, qint16 x,
                              qint16 y);
    void MSAgent_RequestComplete(const agent::Request& Request);
    void MSAgent_IdleStart(const QString& CharacterID);
    void MSAgent_Show(const QString& CharacterID, qint16 Cause);

    void LoadCharSettings();
    void AddCommands();
    void QuitProgram();
    bool HasAnimation(const QString& AnimationName);
    void FinishJoinChannel();
    void AddHappiness(qint32 Amount);
    void ReactToHappiness();
    void PlayHappy();
    void WalkToFeed();
    void TryEatFeed();
    void FinishEating();
    void FinishDeclining();
    void UnloadFeed();
    void ShowCountLabels();
    void ShowHappyLabel();
    static double Rnd();

    QString CharKind;
    agent::AgentCharacter* MainCharacter = nullptr;
    QString CharFileName;
    QString NoticeAnimName;
    QString AnnounceAnimName;
    QString EatAnim, EatReturnAnim, DeclineAnim, DeclineReturnAnim;
    agent::AgentCharacter* FeedCharacter = nullptr;
    QString FeedFileName;
    bool WindowFollow = true;
    qint32 CharX = 0, CharY = 0;
    agent::Request QuitRequest;
    agent::Request JoinRequest;
    QString PendingServerSet, PendingChannel;
    agent::Request WalkRequest, EatRequest, ReturnRequest, DeclineRequest;
    // The last request of each remote play still queued or running.
    QList<agent::Request> RemotePlays;
    bool FeedDragging = false;
    qint32 HappyLevel = 0;
    qint32 MessageCount = 0;
    QString CharName;
    QString ErrorCode;

    std::unique_ptr<agent::AgentControl> MSAgent;
    // True once the stored message counter was read, so that Uninitialize
    // never writes back a counter that was never loaded.
    bool MessageCountLoaded = false;
};
