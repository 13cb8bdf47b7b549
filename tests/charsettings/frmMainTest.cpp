// Kelvane's window against the recording engine, with its message boxes
// answered by the test and the process end observed through the hook.
#include "charsettings/frmMain.h"

#include "fakes/FakeAgent.h"
#include "fakes/TestSupport.h"
#include "platform/hive/Hive.h"
#include "platform/windows/Markers.h"
#include "platform/windows/MsgBox.h"
#include "settings/Registry.h"
#include "settings/Win32API.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using fakes::FakeAgentCharacter;
using fakes::FakeAgentControl;
using namespace windows;

// Readable failures for texts.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString Caption = QStringLiteral("キャラクタ設定ユーティリティ");
const QString CRLF = QStringLiteral("\r\n");
const QStringList SavedValues = {"CharFileName", "NoticeAnimName", "AnnounceAnimName",
                                 "WindowFollow", "CharX",          "CharY"};

struct Box {
    QString prompt;
    int buttons = 0;
    QString title;
};

class KelvaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeAgentControl::install({{QStringLiteral("tamble.acs"), fakes::defaultAnimations()}});
        setMsgBoxHandler([this](const QString& prompt, int buttons, const QString& title) {
            boxes.append({prompt, buttons, title});
            endsAtBox.append(ends);
            if ((buttons & 7) == vbOKOnly) {
                return int(vbOK);
            }
            if (answers.isEmpty()) {
                ADD_FAILURE() << "unexpected question: " << prompt.toStdString();
                return int(vbNo);
            }
            return answers.takeFirst();
        });
        frmMain::setProcessEndHook([this] { ++ends; });
        Forms().registerForm<frmMain>();
    }

    void TearDown() override {
        Forms().unloadAll();
        FakeAgentControl::flush();
        setMsgBoxHandler({});
        frmMain::setProcessEndHook({});
        FakeAgentControl::uninstall();
    }

    frmMain* open() {
        form = Forms().open<frmMain>();
        EXPECT_NE(form, nullptr);
        return form;
    }

    template <class T> T* control(const char* name) {
        T* w = form ? form->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* combo(const char* name) { return control<QComboBox>(name); }
    QAbstractButton* button(const char* name) { return control<QAbstractButton>(name); }

    FakeAgentCharacter* character() {
        FakeAgentControl* c = FakeAgentControl::last();
        return c ? c->character(frmMain::CharacterID) : nullptr;
    }

    // The stored text of a value, or nothing when it was never written.
    static std::optional<QString> stored(const QString& name) {
        return hive::Hive::currentUser().read(Registry::SettingsKey, name);
    }
    static void store(const QString& name, const QString& text) {
        Win32API::SaveString(Registry::SettingsKey, name, text);
    }
    void expectNothingWritten() {
        for (const QString& name : SavedValues) {
            EXPECT_FALSE(stored(name).has_value()) << name.toStdString();
        }
    }
    bool formLoaded() const { return Forms().find<frmMain>() != nullptr; }

    lm2test::FreshSettings settings;
    QPointer<frmMain> form;
    QList<Box> boxes;
    QList<int> endsAtBox; // the number of process ends when each box was shown
    QList<int> answers;
    int ends = 0;
};

TEST_F(KelvaneTest, FirstRunShowsTambleAtTheOriginWithTheDefaultAnimations) {
    open();
    EXPECT_EQ(form->windowTitle(), Caption);
    EXPECT_TRUE(FindWindowA(Caption));

    const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"Label1", "キャラクタ選択"},
        {"Label4", "キャラクタのアニメーション設定"},
        {"cmdRecommendAnim", "推奨設定"},
        {"Label2", "キーワードを呼ばれたときのアニメーション"},
        {"cmdPlayNoticeAnim", "Play!"},
        {"Label3", "入退場通知のアニメーション"},
        {"cmdPlayAnnounceAnim", "Play!"},
        {"chkWindowFollow", "RINKLE ウィンドウの追いかけ"},
        {"cmdWindowFollowPosition", "詳細..."},
        {"cmdOK", "保存して終了"},
        {"cmdCancel", "保存せずに終了"},
    };
    for (const auto& c : captions) {
        QWidget* w = control<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        const QString text = qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text()
                                                      : static_cast<QAbstractButton*>(w)->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption)) << c.name;
    }
    EXPECT_NE(form->findChild<agent::AgentControl*>(QStringLiteral("MSAgent")), nullptr);

    QComboBox* chars = combo("cmbCharSelect");
    EXPECT_EQ(chars->count(), 1);
    EXPECT_EQ(chars->currentText(), QStringLiteral("Tamble"));
    EXPECT_EQ(FakeAgentControl::last()->characters().loadLog,
              QStringList{QStringLiteral("Load:CharacterID:tamble.acs")});
    ASSERT_NE(character(), nullptr);
    EXPECT_EQ(character()->history, (QStringList{"MoveTo:0,0", "Show"}));

    // Both lists hold the character's animations in the engine's order.
    QStringList items;
    for (int i = 0; i < combo("cmbAnnounceAnim")->count(); ++i) {
        items << combo("cmbAnnounceAnim")->itemText(i);
    }
    EXPECT_EQ(items, fakes::defaultAnimations());
    EXPECT_EQ(combo("cmbNoticeAnim")->count(), items.size());
    EXPECT_EQ(combo("cmbNoticeAnim")->currentText(), QStringLiteral("Announce"));
    EXPECT_EQ(combo("cmbAnnounceAnim")->currentText(), QStringLiteral("Sing_2"));

    EXPECT_TRUE(control<QCheckBox>("chkWindowFollow")->isChecked());
    for (const char* name : {"cmdWindowFollowPosition", "cmdOK", "cmdCancel", "cmdPlayNoticeAnim",
                             "cmdPlayAnnounceAnim", "cmdRecommendAnim"}) {
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(boxes.isEmpty());
    expectNothingWritten();
    EXPECT_EQ(ends, 0);
}

TEST_F(KelvaneTest, StoredPlaceAndFixedPlaceAreShownWithoutAMessage) {
    const struct {
        const char* x;
        const char* y;
        const char* history;
    } cases[] = {
        {"300", "200", "MoveTo:300,200"},
        {"-5", "0", "MoveTo:-5,0"},
        // Outside what a 16-bit screen coordinate holds: the nearest value that fits.
        {"70000", "-40000", "MoveTo:32767,-32768"},
        {"abc", "", "MoveTo:0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.history);
        store(QStringLiteral("WindowFollow"), QStringLiteral("False"));
        store(QStringLiteral("CharX"), QString::fromLatin1(c.x));
        store(QStringLiteral("CharY"), QString::fromLatin1(c.y));
        open();
        ASSERT_NE(character(), nullptr);
        EXPECT_EQ(character()->history, (QStringList{QString::fromLatin1(c.history), "Show"}));
        EXPECT_FALSE(control<QCheckBox>("chkWindowFollow")->isChecked());
        EXPECT_FALSE(button("cmdWindowFollowPosition")->isEnabled());
        EXPECT_TRUE(boxes.isEmpty());
        Forms().unloadAll();
        FakeAgentControl::flush();
    }
}

TEST_F(KelvaneTest, StoredCharacterFileOutsideTheListLoadsTambleAndSavingStoresIt) {
    // In the table but not offered in the list, not in the table, and a file
    // name that differs from the table's only by case.
    for (const char* file : {"peedy.acs", "dog.acs", "robot.acs", "Tamble.acs"}) {
        SCOPED_TRACE(file);
        lm2test::FreshSettings fresh;
        store(QStringLiteral("CharFileName"), QString::fromLatin1(file));
        open();
        EXPECT_EQ(combo("cmbCharSelect")->currentText(), QStringLiteral("Tamble"));
        EXPECT_EQ(FakeAgentControl::last()->characters().loadLog,
                  QStringList{QStringLiteral("Load:CharacterID:tamble.acs")});
        button("cmdOK")->click();
        EXPECT_EQ(stored(QStringLiteral("CharFileName")), QStringLiteral("tamble.acs"));
        Forms().unloadAll();
        FakeAgentControl::flush();
    }
}

TEST_F(KelvaneTest, AnimationTheCharacterLacksIsNotSelectedAndSavesEmpty) {
    store(QStringLiteral("NoticeAnimName"), QStringLiteral("Fly"));
    store(QStringLiteral("AnnounceAnimName"), QStringLiteral("sing_2")); // case differs
    open();
    EXPECT_EQ(combo("cmbNoticeAnim")->currentIndex(), -1);
    EXPECT_EQ(combo("cmbAnnounceAnim")->currentIndex(), -1);

    // Play with nothing chosen asks nothing of the engine.
    const QStringList before = character()->history;
    button("cmdPlayNoticeAnim")->click();
    button("cmdPlayAnnounceAnim")->click();
    EXPECT_EQ(character()->history, before);

    button("cmdOK")->click();
    EXPECT_EQ(stored(QStringLiteral("NoticeAnimName")), QString());
    EXPECT_EQ(stored(QStringLiteral("AnnounceAnimName")), QString());
}

TEST_F(KelvaneTest, CharacterThatCannotBeLoadedLeavesOnlyCancelAndFollowing) {
    const struct {
        const char* why;
        bool engine;
    } cases[] = {{"file not installed", true}, {"no engine", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.engine) {
            FakeAgentControl::install({{QStringLiteral("other.acs"), {"Wave"}}});
        } else {
            FakeAgentControl::uninstall();
        }
        open();
        EXPECT_FALSE(form->CharacterLoaded());
        for (const char* name :
             {"cmdOK", "cmdPlayNoticeAnim", "cmdPlayAnnounceAnim", "cmdRecommendAnim"}) {
            EXPECT_FALSE(button(name)->isEnabled()) << name;
        }
        EXPECT_TRUE(button("cmdCancel")->isEnabled());
        EXPECT_TRUE(control<QCheckBox>("chkWindowFollow")->isEnabled());
        EXPECT_TRUE(boxes.isEmpty());

        // Leaving without saving still asks, then ends at once.
        const int endsBefore = ends;
        answers = {vbYes};
        button("cmdCancel")->click();
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_EQ(ends, endsBefore + 1);
        EXPECT_FALSE(formLoaded());
        expectNothingWritten();
        boxes.clear();
    }
}

TEST_F(KelvaneTest, PlayStopsTheCharacterAndPlaysTheChosenAnimation) {
    open();
    combo("cmbNoticeAnim")->setCurrentText(QStringLiteral("Wave"));
    combo("cmbAnnounceAnim")->setCurrentText(QStringLiteral("Greet"));
    button("cmdPlayNoticeAnim")->click();
    button("cmdPlayAnnounceAnim")->click();
    EXPECT_EQ(character()->history,
              (QStringList{"MoveTo:0,0", "Show", "Stop", "Play:Wave", "Stop", "Play:Greet"}));
    EXPECT_FALSE(stored(QStringLiteral("NoticeAnimName")).has_value());
    EXPECT_FALSE(stored(QStringLiteral("AnnounceAnimName")).has_value());
}

TEST_F(KelvaneTest, RecommendedSettingsSelectTambleAnimationsWithoutStoringThem) {
    store(QStringLiteral("NoticeAnimName"), QStringLiteral("Wave"));
    store(QStringLiteral("AnnounceAnimName"), QStringLiteral("Greet"));
    open();
    EXPECT_EQ(combo("cmbNoticeAnim")->currentText(), QStringLiteral("Wave"));
    button("cmdRecommendAnim")->click();
    EXPECT_EQ(combo("cmbNoticeAnim")->currentText(), QStringLiteral("Announce"));
    EXPECT_EQ(combo("cmbAnnounceAnim")->currentText(), QStringLiteral("Sing_2"));
    EXPECT_EQ(stored(QStringLiteral("NoticeAnimName")), QStringLiteral("Wave"));
    EXPECT_EQ(stored(QStringLiteral("AnnounceAnimName")), QStringLiteral("Greet"));
}

TEST_F(KelvaneTest, UncheckingFollowingTellsEveryTimeCheckingTellsNothing) {
    open();
    auto* follow = control<QCheckBox>("chkWindowFollow");
    const QString notice = QStringLiteral("RINKLEウィンドウへの追従をしない場合は") + CRLF +
                           QStringLiteral("このユーティリティを終了した時キャラクタがいた位置が") +
                           CRLF + QStringLiteral("キャラクタの登場位置になります");

    follow->click();
    EXPECT_FALSE(button("cmdWindowFollowPosition")->isEnabled());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, notice);
    EXPECT_EQ(boxes[0].buttons, vbOKOnly | vbInformation);
    EXPECT_EQ(boxes[0].title, Caption);

    follow->click();
    EXPECT_TRUE(button("cmdWindowFollowPosition")->isEnabled());
    EXPECT_EQ(boxes.size(), 1);

    follow->click();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].prompt, notice);
    expectNothingWritten();
}

TEST_F(KelvaneTest, SaveAtAFixedPlaceAsksAndNoWritesNothing) {
    store(QStringLiteral("WindowFollow"), QStringLiteral("False"));
    open();
    answers = {vbNo};
    button("cmdOK")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, QStringLiteral("キャラクタの固定位置はここでいいですか"));
    EXPECT_EQ(boxes[0].buttons, vbYesNo | vbExclamation);
    EXPECT_EQ(boxes[0].title, Caption);
    EXPECT_TRUE(formLoaded());
    EXPECT_FALSE(form->Exiting());
    EXPECT_EQ(ends, 0);
    for (const QString& name : SavedValues) {
        EXPECT_EQ(stored(name).has_value(), name == u"WindowFollow") << name.toStdString();
    }
    EXPECT_EQ(stored(QStringLiteral("WindowFollow")), QStringLiteral("False"));
    EXPECT_EQ(character()->history, (QStringList{"MoveTo:0,0", "Show"}));
}

TEST_F(KelvaneTest, SaveAtAFixedPlaceWritesAllSixValuesFromWhereTheCharacterStands) {
    store(QStringLiteral("CharX"), QStringLiteral("10"));
    store(QStringLiteral("CharY"), QStringLiteral("20"));
    open();
    control<QCheckBox>("chkWindowFollow")->click(); // now a fixed place
    combo("cmbNoticeAnim")->setCurrentText(QStringLiteral("Wave"));
    combo("cmbAnnounceAnim")->setCurrentText(QStringLiteral("Surprised"));
    // The user dragged the character.
    character()->completeAll();
    character()->setLeft(812);
    character()->setTop(-30);

    answers = {vbYes};
    button("cmdOK")->click();
    EXPECT_EQ(stored(QStringLiteral("CharFileName")), QStringLiteral("tamble.acs"));
    EXPECT_EQ(stored(QStringLiteral("NoticeAnimName")), QStringLiteral("Wave"));
    EXPECT_EQ(stored(QStringLiteral("AnnounceAnimName")), QStringLiteral("Surprised"));
    EXPECT_EQ(stored(QStringLiteral("WindowFollow")), QStringLiteral("False"));
    EXPECT_EQ(stored(QStringLiteral("CharX")), QStringLiteral("812"));
    EXPECT_EQ(stored(QStringLiteral("CharY")), QStringLiteral("-30"));
    // The follow notice, then the question; no restart notice without Vantor.
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(form->Exiting());
}

TEST_F(KelvaneTest, SaveWhileFollowingAsksNothingAndStillStoresThePlace) {
    store(QStringLiteral("CharX"), QStringLiteral("5"));
    store(QStringLiteral("CharY"), QStringLiteral("6"));
    open();
    character()->completeAll(); // walked to 5,6 and shown
    character()->setLeft(140);
    button("cmdOK")->click();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("WindowFollow")), QStringLiteral("True"));
    EXPECT_EQ(stored(QStringLiteral("CharX")), QStringLiteral("140"));
    EXPECT_EQ(stored(QStringLiteral("CharY")), QStringLiteral("6"));
    EXPECT_EQ(stored(QStringLiteral("NoticeAnimName")), QStringLiteral("Announce"));
    EXPECT_EQ(stored(QStringLiteral("AnnounceAnimName")), QStringLiteral("Sing_2"));
}

// A second process that publishes Vantor's marker caption while it runs.
struct MarkerProcess {
    QProcess process;
    MarkerProcess() {
        process.start(QStringLiteral(LM2_PLATFORM_CHILD),
                      {QStringLiteral("marker"), QStringLiteral("LM2TimerForm")});
        process.waitForReadyRead(30000);
    }
    ~MarkerProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
};

TEST_F(KelvaneTest, RestartNoticeOnlyWhileVantorsMarkerExists) {
    const QString notice = QStringLiteral("変更した設定は Tambleエージェント") + CRLF +
                           QStringLiteral(" for RINKLE を再起動すると有効になります");
    enum class Marker { None, ThisProcess, OtherProcess, Ended };
    for (Marker m : {Marker::None, Marker::ThisProcess, Marker::OtherProcess, Marker::Ended}) {
        SCOPED_TRACE(int(m));
        std::unique_ptr<CaptionMarker> inProcess;
        std::unique_ptr<MarkerProcess> child;
        if (m == Marker::ThisProcess) {
            inProcess = std::make_unique<CaptionMarker>(QStringLiteral("LM2TimerForm"));
        } else if (m == Marker::OtherProcess || m == Marker::Ended) {
            child = std::make_unique<MarkerProcess>();
            ASSERT_EQ(child->process.state(), QProcess::Running);
            if (m == Marker::Ended) {
                child.reset(); // Vantor has gone since
            }
        }
        boxes.clear();
        endsAtBox.clear();
        const int endsBefore = ends;
        open();
        button("cmdOK")->click();
        EXPECT_EQ(stored(QStringLiteral("CharFileName")), QStringLiteral("tamble.acs"));
        const bool running = m == Marker::ThisProcess || m == Marker::OtherProcess;
        ASSERT_EQ(boxes.size(), running ? 1 : 0);
        if (running) {
            EXPECT_EQ(boxes[0].prompt, notice);
            EXPECT_EQ(boxes[0].buttons, vbOKOnly | vbExclamation);
            EXPECT_EQ(boxes[0].title, Caption);
            EXPECT_EQ(endsAtBox[0], endsBefore); // shown before the utility ends
        }
        ASSERT_TRUE(character()->complete(character()->queue.last().request));
        EXPECT_TRUE(lm2test::waitUntil([&] { return ends == endsBefore + 1; }));
        EXPECT_FALSE(formLoaded());
    }
}

TEST_F(KelvaneTest, ExitWaitsForTheHideOfItsOwnRequest) {
    open();
    FakeAgentCharacter* c = character();
    QPointer<FakeAgentCharacter> alive(c);
    QPointer<FakeAgentControl> control(FakeAgentControl::last());
    answers = {vbYes};
    button("cmdCancel")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, QStringLiteral("設定を保存せずに終了します") + CRLF +
                                   QStringLiteral("よろしいですか"));
    EXPECT_EQ(boxes[0].buttons, vbYesNo | vbExclamation);
    EXPECT_EQ(boxes[0].title, Caption);
    EXPECT_EQ(c->history, (QStringList{"MoveTo:0,0", "Show", "Stop", "Hide"}));
    ASSERT_EQ(c->queue.size(), 1);
    const agent::Request hide = c->queue.first().request;

    // The move and show that Stop removed, and a request of another kind, end nothing.
    FakeAgentControl::flush();
    ASSERT_TRUE(formLoaded());
    ASSERT_FALSE(control.isNull());
    auto other = std::make_shared<agent::AgentRequest>();
    other->ID = hide->ID + 1;
    control->emitRequestComplete(other);
    FakeAgentControl::flush();
    ASSERT_EQ(ends, 0);
    ASSERT_TRUE(formLoaded());

    // Pressing an exit button again while waiting asks nothing more.
    button("cmdCancel")->click();
    button("cmdOK")->click();
    EXPECT_EQ(boxes.size(), 1);

    // The same request is recognised by its identifier.
    auto same = std::make_shared<agent::AgentRequest>();
    same->ID = hide->ID;
    same->Status = agent::RequestStatus::Complete;
    control->emitRequestComplete(same);
    EXPECT_TRUE(lm2test::waitUntil([&] { return ends == 1; }));
    EXPECT_FALSE(formLoaded());
    FakeAgentControl::flush();
    EXPECT_TRUE(control.isNull()); // the engine control went with the window
    EXPECT_TRUE(alive.isNull());
    expectNothingWritten();
    EXPECT_EQ(ends, 1);
}

TEST_F(KelvaneTest, ChoosingACharacterWhileTheExitWaitsKeepsTheHideAndEnds) {
    open();
    FakeAgentCharacter* c = character();
    const QStringList loads = FakeAgentControl::last()->characters().loadLog;
    answers = {vbYes};
    button("cmdCancel")->click();
    ASSERT_EQ(c->queue.size(), 1);
    const agent::Request hide = c->queue.first().request;

    // The choice reaches the window as the list's own signal would bring it.
    QComboBox* chars = combo("cmbCharSelect");
    EXPECT_FALSE(chars->isEnabled());
    emit chars->activated(0);
    EXPECT_EQ(FakeAgentControl::last()->characters().loadLog, loads);
    EXPECT_EQ(character(), c);
    EXPECT_EQ(c->history, (QStringList{"MoveTo:0,0", "Show", "Stop", "Hide"}));
    EXPECT_TRUE(form->Exiting());

    // The hide that the exit waits for still ends the utility.
    ASSERT_TRUE(c->complete(hide));
    EXPECT_TRUE(lm2test::waitUntil([&] { return ends == 1; }));
    EXPECT_FALSE(formLoaded());
    EXPECT_EQ(boxes.size(), 1);
    expectNothingWritten();
}

TEST_F(KelvaneTest, ExitWhileAnotherProgramSharesTheCharacterLeavesItShown) {
    open();
    character()->otherClients = true;
    button("cmdOK")->click();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(formLoaded());
    EXPECT_EQ(stored(QStringLiteral("CharFileName")), QStringLiteral("tamble.acs"));
}

TEST_F(KelvaneTest, ExitWithoutSavingAnsweredNoKeepsEverything) {
    open();
    answers = {vbNo};
    button("cmdCancel")->click();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(formLoaded());
    EXPECT_FALSE(form->Exiting());
    EXPECT_EQ(character()->history, (QStringList{"MoveTo:0,0", "Show"}));
    EXPECT_EQ(ends, 0);
    expectNothingWritten();
}

TEST_F(KelvaneTest, EscapeAsksAsExitWithoutSavingAndTheCloseBoxEndsWritingNothing) {
    open();
    answers = {vbNo};
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form, &escape);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, QStringLiteral("設定を保存せずに終了します") + CRLF +
                                   QStringLiteral("よろしいですか"));
    EXPECT_TRUE(formLoaded());

    form->close();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(formLoaded());
    EXPECT_EQ(boxes.size(), 1);
    expectNothingWritten();
}

} // namespace
