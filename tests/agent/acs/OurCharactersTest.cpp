// Our own characters as the build writes them.
#include "agent/acs/Acs.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace agent::model;

namespace {

std::optional<Character> Built(const char* file) {
    const QString path = qEnvironmentVariable("LM2_BUILD_DIR") +
                         QStringLiteral("/share/lumito2/chars/") + QLatin1String(file);
    QString error;
    auto ch = agent::acs::ReadAcsFile(path, &error);
    EXPECT_TRUE(ch.has_value()) << error.toStdString();
    return ch;
}

// An animation shows something: every frame draws opaque pixels, and a
// multi-frame animation does not show the same picture throughout.
void ExpectVisible(const Character& ch, const Animation& a) {
    QSet<QByteArray> pictures;
    for (const Frame& f : a.frames) {
        QImage img = agent::acs::RenderFrame(ch, f);
        bool opaque = false;
        for (int y = 0; y < img.height() && !opaque; ++y) {
            for (int x = 0; x < img.width() && !opaque; ++x) {
                opaque = qAlpha(img.pixel(x, y)) != 0;
            }
        }
        EXPECT_TRUE(opaque || &f == &a.frames.back())
            << a.name.toStdString() << " has an empty frame";
        pictures.insert(
            QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
    }
    if (a.frames.size() > 1) {
        EXPECT_GT(pictures.size(), 1) << a.name.toStdString() << " does not move";
    }
}

} // namespace

TEST(OurCharacters, TambleHasEverythingTheSystemPlays) {
    auto ch = Built("tamble.acs");
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->width, 128);
    EXPECT_EQ(ch->height, 128);
    const char* played[] = {
        "Announce",     "Sing_2",         "GetAttention", "Surprised",         "Sad",
        "Congratulate", "Congratulate_2", "Pleased",      "DoMagic1",          "DoMagic2",
        "EatRudi",      "EatRudiReturn",  "Decline",      "DeclineRudiReturn", "Greet",
        "Wave",         "RestPose"};
    for (const char* name : played) {
        // The system plays them by exact name.
        const Animation* a = ch->animation(QLatin1String(name));
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->name, QLatin1String(name));
        ExpectVisible(*ch, *a);
        if (!a->returnAnimation.isEmpty()) {
            EXPECT_TRUE(ch->animation(a->returnAnimation))
                << name << " returns through a missing animation";
        }
    }
    for (const char* name : {"Announce", "Sing_2", "GetAttention", "Surprised", "Sad",
                             "Congratulate", "Pleased", "DoMagic2", "Greet", "Wave"}) {
        EXPECT_TRUE(ch->animation(QLatin1String(name) + QStringLiteral("Return"))) << name;
    }
    const char* states[] = {"Showing",      "Hiding",      "Speaking",   "MovingLeft",
                            "MovingRight",  "MovingUp",    "MovingDown", "IdlingLevel1",
                            "IdlingLevel2", "IdlingLevel3"};
    for (const char* name : states) {
        const State* s = ch->state(QLatin1String(name));
        ASSERT_TRUE(s) << name;
        ASSERT_FALSE(s->animations.isEmpty()) << name;
        for (const QString& anim : s->animations) {
            const Animation* a = ch->animation(anim);
            ASSERT_TRUE(a) << name << " plays a missing " << anim.toStdString();
            ExpectVisible(*ch, *a);
        }
    }
    // Speaking has the seven mouth shapes on every frame, and they change the picture.
    const Animation* speak = ch->animation(ch->state(QStringLiteral("Speaking"))->animations[0]);
    for (const Frame& f : speak->frames) {
        ASSERT_EQ(f.mouths.size(), 7);
        const QImage plain = agent::acs::RenderFrame(*ch, f);
        for (int s = 1; s < 7; ++s) {
            EXPECT_NE(agent::acs::RenderFrame(*ch, f, MouthShape(s)), plain) << "shape " << s;
        }
    }
}

TEST(OurCharacters, TheFruitShowsAndHides) {
    auto fruit = Built("rudi.acs");
    ASSERT_TRUE(fruit);
    EXPECT_EQ(fruit->info.value(0).name, QStringLiteral("エルモの実"));
    for (const char* name : {"Showing", "Hiding"}) {
        const State* s = fruit->state(QLatin1String(name));
        ASSERT_TRUE(s) << name;
        const Animation* a = fruit->animation(s->animations.value(0));
        ASSERT_TRUE(a) << name;
        ExpectVisible(*fruit, *a);
    }
}
