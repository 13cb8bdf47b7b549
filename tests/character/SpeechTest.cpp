#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "settings/Registry.h"
#include "startup/CoreFixture.h"
#include "startup/Global.h"

#include <functional>

namespace {

class Speech : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Registry::SetNoticeAnimName(QStringLiteral("GetAttention"));
        Registry::SetCharName(QStringLiteral("Tam"));
        ASSERT_TRUE(startCharacter());
    }
};

struct NoticeCase {
    const char* name;
    std::function<void(LM2Char*)> call;
    QStringList history;
};

class Notices : public Speech, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(Notices, PlayTheirAnimationAndSpeakTheirSentence) {
    GetParam().call(CharObj);
    EXPECT_EQ(ch()->history, GetParam().history);
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, Notices,
    ::testing::Values(NoticeCase{"Nick",
                                 [](LM2Char* c) { c->NoticeNick("alice", "bob"); },
                                 {"Play:Sing_2", "Speak:alice さんが bobさんになりました"}},
                      NoticeCase{"Join",
                                 [](LM2Char* c) { c->NoticeJoin("#c", "bob"); },
                                 {"Play:Sing_2", "Speak:bob さんが #cにやってきました"}},
                      NoticeCase{"Part",
                                 [](LM2Char* c) { c->NoticePart("#c", "bob", "bye now"); },
                                 {"Play:Sing_2", "Speak:bob さんが #cからぬけました (bye now)"}},
                      NoticeCase{"PartWithoutComment",
                                 [](LM2Char* c) { c->NoticePart("#c", "bob", ""); },
                                 {"Play:Sing_2", "Speak:bob さんが #cからぬけました ()"}},
                      NoticeCase{"Quit",
                                 [](LM2Char* c) { c->NoticeQuit("bob", "gone"); },
                                 {"Play:Sing_2", "Speak:bob さんが IRC からぬけました (gone)"}},
                      NoticeCase{"Keyword",
                                 [](LM2Char* c) { c->NoticeKeyword("bob", "#c"); },
                                 {"Play:GetAttention", "Play:GetAttentionReturn",
                                  "Speak:bob さんに #cでよばれましたよ"}},
                      NoticeCase{"Priv",
                                 [](LM2Char* c) { c->NoticePriv("bob"); },
                                 {"Play:GetAttention", "Play:GetAttentionReturn",
                                  "Speak:bob さんに priv でよばれてるよ"}},
                      NoticeCase{"CallName",
                                 [](LM2Char* c) { c->CallName("net", "bob", "#c"); },
                                 {"Play:Surprised", "Speak:bobさんになまえよばれたよ"}},
                      NoticeCase{"WhoisHere",
                                 [](LM2Char* c) { c->NoticeWhois("bob", "#a #b", true, true); },
                                 {"Speak:bob さんはここにいます"}},
                      NoticeCase{"WhoisNoChannel",
                                 [](LM2Char* c) { c->NoticeWhois("bob", "", true, false); },
                                 {"Speak:bob さんはどのチャンネルにも参加していません"}},
                      NoticeCase{"WhoisWas",
                                 [](LM2Char* c) { c->NoticeWhois("bob", "#a", false, true); },
                                 {"Speak:bob さんはいたんだけど 今はいません"}},
                      NoticeCase{"WhoisNot",
                                 [](LM2Char* c) { c->NoticeWhois("bob", "#a"); },
                                 {"Speak:bob さんはいません"}},
                      NoticeCase{"PlayMissingAnimation",
                                 [](LM2Char* c) { c->PlayAndSpeak("NullAnim", "words", true); },
                                 {"Speak:words"}},
                      NoticeCase{"PlayWithoutWords",
                                 [](LM2Char* c) { c->PlayAndSpeak("Announce", "", true); },
                                 {"Play:Announce", "Play:AnnounceReturn"}},
                      NoticeCase{"AnimationNamesAreCaseSensitive",
                                 [](LM2Char* c) { c->PlayAndSpeak("announce", "x"); },
                                 {"Speak:x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Speech, ANameCallIsACaseSensitivePartOfTheMessage) {
    EXPECT_TRUE(CharObj->IsCharNameInclude(QStringLiteral("hi Tamago")));
    EXPECT_FALSE(CharObj->IsCharNameInclude(QStringLiteral("hi tamago")));
    for (const char* name : {"LM2NULLNAME", ""}) {
        Registry::SetCharName(QString::fromLatin1(name));
        CharObj->RegetCharName();
        EXPECT_FALSE(CharObj->IsCharNameInclude(QStringLiteral("LM2NULLNAME and more"))) << name;
        EXPECT_FALSE(CharObj->IsCharNameInclude(QString())) << name;
    }
    EXPECT_EQ(CharObj->GetHappyLevel(), 500);
    CharObj->CallName(QString(), QStringLiteral("x"), QString());
    EXPECT_EQ(CharObj->GetHappyLevel(), 505);
}

class JoinChain : public Speech {
protected:
    void SetUp() override {
        Speech::SetUp();
        auto& net = rinkle->addSet(QStringLiteral("net"), true);
        net.windowLeft = 300;
        net.windowTop = 20;
        auto& other = rinkle->addSet(QStringLiteral("other"), true);
        other.windowLeft = 700;
        other.windowTop = 60;
        ASSERT_TRUE(startBridge()); // active: "net"
        rinkle->clearCalls();
    }
    QVariantList joined() const {
        QVariantList out;
        for (const auto& c : rinkle->callsOf(QStringLiteral("JoinSetting"))) {
            out << c.args;
        }
        return out;
    }
};

TEST_F(JoinChain, GoesToTheHostWindowAndJoinsWhenTheMagicEnds) {
    CharObj->PlayJoinChannel(QStringLiteral("other"), QStringLiteral("#chat"));
    EXPECT_EQ(ch()->history, QStringList({"MoveTo:700,60", "Play:DoMagic1", "Play:DoMagic2",
                                          "Speak:#chatに参加しました"}));
    ch()->completeNext(); // the walk
    ch()->completeNext(); // DoMagic1
    EXPECT_TRUE(joined().isEmpty());
    ch()->completeNext(); // DoMagic2: join, then home behind the speech
    EXPECT_EQ(joined(), QVariantList({2, QStringLiteral("#chat")}));
    EXPECT_EQ(ch()->history.last(), QStringLiteral("MoveTo:500,20"));
    EXPECT_EQ(ch()->queue.size(), 2); // the speech, then the walk home
    ch()->completeAll();
    EXPECT_EQ(joined().size(), 2); // joined once
}

TEST_F(JoinChain, TheLaterJoinReplacesAPendingOne) {
    CharObj->PlayJoinChannel(QStringLiteral("net"), QStringLiteral("#first"));
    CharObj->PlayJoinChannel(QStringLiteral("net"), QStringLiteral("#second"));
    ch()->completeAll();
    EXPECT_EQ(joined(), QVariantList({1, QStringLiteral("#second")}));
}

TEST_F(JoinChain, NicknamesAndOtherChannelMarksAreWorded) {
    const struct {
        const char* target;
        const char* spoken;
    } cases[] = {{"bob", "Speak:bobさんとおはなしできます"},
                 {"", "Speak:さんとおはなしできます"},
                 {"%x", "Speak:%xに参加しました"},
                 {"&y", "Speak:&yに参加しました"}};
    for (const auto& c : cases) {
        ch()->history.clear();
        CharObj->PlayJoinChannel(QStringLiteral("net"), QString::fromLatin1(c.target));
        EXPECT_EQ(ch()->history.last(), QString::fromUtf8(c.spoken)) << c.target;
    }
}

TEST_F(JoinChain, AJoinOnAnUnconnectedSetOnlyWalksHome) {
    rinkle->set(QStringLiteral("other"))->connected = false;
    CharObj->PlayJoinChannel(QStringLiteral("other"), QStringLiteral("#chat"));
    ch()->completeAll();
    EXPECT_TRUE(joined().isEmpty());
    EXPECT_EQ(ch()->history.last(), QStringLiteral("MoveTo:500,20"));
}

} // namespace
