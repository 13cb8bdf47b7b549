#pragma once

#include "fakes/FakeAgent.h"
#include "fakes/FakeRinkle.h"
#include "fakes/TestSupport.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace coretest {

// The core over the fake host and the fake engine: a fresh settings hive,
// message boxes and the process end recorded, the globals empty at the start
// and released at the end.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Character files that the fake engine can load (default: "tamble.acs" with
    // the default animations and the feeding item "rudi.acs").
    static QHash<QString, QStringList> defaultFiles();
    void installEngine(const QHash<QString, QStringList>& files = defaultFiles());

    // Creates the global character / bridge and runs Inititalize.
    bool startCharacter();
    bool startBridge();

    fakes::FakeAgentControl* engine() const;
    fakes::FakeAgentCharacter* ch() const; // the main character
    // The main character's history entries that start with prefix ("Speak:", "Play:").
    QStringList historyOf(const QString& prefix) const;
    // Host command lines run so far, as "<set>|<line>".
    QStringList scripts() const { return rinkle ? rinkle->scripts : QStringList(); }

    lm2test::FreshSettings settings;
    fakes::FakeRinkle* rinkle = nullptr; // owned by the bridge once bound
    QStringList boxes;                   // "<title>|<buttons>|<prompt>"
    int ended = 0;                       // times the process end was reached
};

} // namespace coretest
