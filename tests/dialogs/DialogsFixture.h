#pragma once

// The set-up shared by the dialog tests: a fresh settings hive, the real core
// objects (bridge, character, notice lists) over the fake host and the fake
// engine, every form registered, message boxes answered by the test and the
// program's ending observed in-process.

#include "AllForms.h"

#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "notices/NoticeList.h"
#include "platform/windows/Forms.h"
#include "platform/windows/MsgBox.h"
#include "startup/Global.h"
#include "startup/modMain.h"

#include "fakes/FakeAgent.h"
#include "fakes/FakeRinkle.h"
#include "fakes/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <deque>
#include <ostream>

// Texts in failure messages as text, not as lists of characters.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace dlgtest {

class DialogsTest : public ::testing::Test {
protected:
    lm2test::FreshSettings settings;
    // The host as the test scripts it; owned by the bridge once it is started.
    fakes::FakeRinkle* rinkle = nullptr;
    fakes::FakeAgentControl* agent = nullptr;
    fakes::FakeAgentCharacter* character = nullptr;

    // Message boxes shown ("title|prompt") and the answers to give, in order.
    QStringList msgBoxes;
    std::deque<int> answers;
    bool programEnded = false;

    void SetUp() override {
        registerAllForms();
        rinkle = fakes::FakeRinkle::install();
        windows::setMsgBoxHandler([this](const QString& prompt, int buttons, const QString& title) {
            msgBoxes << title + u'|' + prompt;
            if (answers.empty()) {
                return (buttons & 7) == windows::vbYesNo ? int(windows::vbNo) : int(windows::vbOK);
            }
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        modMain::setProcessEndHook([this] { programEnded = true; });
        NoticeList::InitNoticeLists();
    }

    void TearDown() override {
        windows::Forms().unloadAll();
        delete CharObj;
        CharObj = nullptr;
        delete BridgeObj;
        BridgeObj = nullptr;
        fakes::FakeRinkle::uninstall();
        fakes::FakeAgentControl::uninstall();
        windows::setMsgBoxHandler({});
        modMain::setProcessEndHook({});
        flushDeletes();
    }

    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The bridge over the host scripted so far (the notice lists are loaded
    // again, as start-up does once the bridge is up).
    void startBridge() {
        BridgeObj = new LM2RINKLE;
        ASSERT_TRUE(BridgeObj->Inititalize());
        NoticeList::InitNoticeLists();
        rinkle->clearCalls();
    }

    // The character with the default character file and its feeding item.
    void startCharacter() {
        fakes::FakeAgentControl::install(
            {{QStringLiteral("tamble.acs"), fakes::defaultAnimations()},
             {QStringLiteral("rudi.acs"), {QStringLiteral("Show")}}});
        CharObj = new LM2Char;
        ASSERT_TRUE(CharObj->Inititalize());
        agent = fakes::FakeAgentControl::last();
        ASSERT_NE(agent, nullptr);
        character = agent->character(QStringLiteral("LM2Char"));
        ASSERT_NE(character, nullptr);
    }

    // A channel agent announcing itself on a server set.
    void announceCA(const QString& setName, const QString& nick) {
        rinkle->raiseCTCP(setName, nick, QStringLiteral("LM2IAMCA"));
    }

    // Lines the host ran, as "<set>|<line>", that start with the given text.
    QStringList scriptsStartingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& s : rinkle->scripts) {
            if (s.section(u'|', 1).startsWith(prefix)) {
                out << s;
            }
        }
        return out;
    }

    template <class T> static T* child(QWidget* form, const char* name) {
        T* w = form ? form->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(w, nullptr) << "no control " << name;
        return w;
    }

    static windows::Form* open(const char* name) {
        windows::Form* form = windows::Forms().open(QLatin1String(name));
        EXPECT_NE(form, nullptr) << name;
        return form;
    }

    static bool loaded(const char* name) { return windows::Forms().isLoaded(QLatin1String(name)); }

    static void click(QWidget* form, const char* button) {
        auto* b = child<QAbstractButton>(form, button);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << button << " is disabled";
        b->click();
    }

    static QStringList items(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) {
            out << combo->itemText(i);
        }
        return out;
    }

    static QStringList items(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            out << list->item(i)->text();
        }
        return out;
    }
};

} // namespace dlgtest
