#pragma once

#include "agent/AgentControl.h"
#include "platform/windows/Forms.h"

#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Kelvane's one window: the user chooses the character, tries and chooses the
// two notice animations, chooses between following RINKLE's window and a fixed
// place, and saves. The character is shown on the desktop by the window's own
// engine control while the window is loaded.
class frmMain : public windows::Form {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("キャラクタ設定ユーティリティ");
    // Identifier of the character in the window's engine control.
    static inline const QString CharacterID = QStringLiteral("CharacterID");

    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The final step of ending the utility. The default ends the event loop of
    // the application (the program's main returns); tests replace it to observe
    // the ending in-process. An empty hook restores the default.
    using ProcessEndHook = std::function<void()>;
    static void setProcessEndHook(ProcessEndHook hook);

    // The character file of a display name in the character table, or a null
    // string when the name is not in the table; and the reverse.
    static QString CharFileOf(const QString& DisplayName);
    static QString DisplayNameOf(const QString& CharFile);

    // True while a character is loaded in MSAgent.
    bool CharacterLoaded() const { return charLoaded_; }
    // True once the exit sequence has started (waiting for the final hide).
    bool Exiting() const { return exiting_; }

protected:
    void Form_Load() override;
    void Form_Unload() override;
    // Escape asks as "exit without saving" does.
    void reject() override;

private:
    void LoadSettings();
    void SelectAnimations();
    void SaveSettings();
    void ExitUtility();
    void EndUtility();
    void AnnounceRestart();

    void cmbCharSelect_Click();
    void cmdRecommendAnim_Click();
    void cmdPlayNoticeAnim_Click();
    void cmdPlayAnnounceAnim_Click();
    void chkWindowFollow_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void MSAgent_RequestComplete(const agent::Request& Request);

    void PlayFromList(QComboBox* list);
    void SetCharacterButtonsEnabled(bool enabled);
    agent::AgentCharacter* Character() const;

    // Controls.
    QLabel* Label1;
    QComboBox* cmbCharSelect;
    QLabel* Label4;
    QPushButton* cmdRecommendAnim;
    QLabel* Label2;
    QComboBox* cmbNoticeAnim;
    QPushButton* cmdPlayNoticeAnim;
    QLabel* Label3;
    QComboBox* cmbAnnounceAnim;
    QPushButton* cmdPlayAnnounceAnim;
    QCheckBox* chkWindowFollow;
    QPushButton* cmdWindowFollowPosition;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    // The engine control; a child of this window, null when it could not be created.
    QPointer<agent::AgentControl> MSAgent;

    // State kept while the window runs.
    bool charLoaded_ = false;
    QString charFile_;
    QString displayName_;
    QString noticeAnim_;
    QString announceAnim_;
    bool follow_ = true;
    qint16 posX_ = 0;
    qint16 posY_ = 0;
    agent::Request pendingHide_;
    bool exiting_ = false;
};
