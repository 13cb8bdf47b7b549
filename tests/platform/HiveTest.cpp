#include "platform/hive/Hive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using hive::Hive;
using hive::HiveData;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Test");

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList brokenCopies(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("hkcu.reg.broken-*")}, QDir::Files);
}

class HiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + QStringLiteral("/hkcu.reg"); }
};

} // namespace

TEST(HiveFormat, RoundTripsAwkwardTexts) {
    const QStringList texts = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("with \"quotes\" and \\backslashes\\"),
        QStringLiteral("line1\r\nline2\nline3\ttab"),
        QStringLiteral("ctrl\x01\x1f\x7f end"),
        QString::fromUtf16(u"before\0after", 12),
        QStringLiteral("日本語のテキスト さんが"),
        QString::fromUtf16(u"\U0001F600 pair"),
        QString(QChar(0xD800)) + QStringLiteral(" lone surrogate"),
        QStringLiteral("; end"),
        QStringLiteral("[not a key]"),
    };
    HiveData data;
    hive::HiveKey& key = data.ensureKey(kKey);
    for (int i = 0; i < texts.size(); ++i) {
        key.values.append({QStringLiteral("name \"%1\" =").arg(i), texts[i]});
    }
    data.ensureKey(QStringLiteral("Other\\Key With Spaces"));
    hive::HiveParseError err;
    const auto back = hive::parseHive(hive::serializeHive(data), &err);
    ASSERT_TRUE(back) << err.message.toStdString();
    ASSERT_EQ(back->keys.size(), 2);
    ASSERT_EQ(back->keys[0].values.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(back->keys[0].values[i].data, texts[i]) << i;
        EXPECT_EQ(back->keys[0].values[i].name, key.values[i].name) << i;
    }
    EXPECT_EQ(back->keys[1].path, QStringLiteral("Other\\Key With Spaces"));
}

TEST(HiveFormat, RefusesDamagedFilesWithAReason) {
    const QByteArray good = "Lumito2 Hive 1\n[A\\B]\n\"x\"=\"1\"\n; end\n";
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n garbage", 17)},
        {"empty", QByteArray()},
        {"no header", "[A\\B]\n\"x\"=\"1\"\n; end\n"},
        {"truncated mid-line", good.left(good.size() - 9)},
        {"truncated at a line end", "Lumito2 Hive 1\n[A\\B]\n"},
        {"not UTF-8", "Lumito2 Hive 1\n[A\\B]\n\"x\"=\"\xff\xfe\"\n; end\n"},
        {"NUL byte", QByteArray("Lumito2 Hive 1\n[A\\B]\n\"x\"=\"a\0b\"\n; end\n", 37)},
        {"value before key", "Lumito2 Hive 1\n\"x\"=\"1\"\n; end\n"},
        {"unknown escape", "Lumito2 Hive 1\n[A]\n\"x\"=\"\\q\"\n; end\n"},
        {"open quote", "Lumito2 Hive 1\n[A]\n\"x\"=\"abc\n; end\n"},
        {"text after value", "Lumito2 Hive 1\n[A]\n\"x\"=\"abc\" junk\n; end\n"},
        {"10 MB", "Lumito2 Hive 1\n[A]\n" + QByteArray(10 * 1024 * 1024, ';') + "\n; end\n"},
    };
    ASSERT_TRUE(hive::parseHive(good, nullptr));
    for (const Case& c : cases) {
        hive::HiveParseError err;
        EXPECT_FALSE(hive::parseHive(c.bytes, &err)) << c.what;
        EXPECT_FALSE(err.message.isEmpty()) << c.what;
    }
}

TEST_F(HiveTest, ReadCreatesTheKeyAndWritesReadBack) {
    Hive h(file());
    EXPECT_FALSE(h.read(kKey, QStringLiteral("absent")));
    ASSERT_TRUE(QFile::exists(file()));
    EXPECT_NE(h.snapshot().findKey(kKey), nullptr);

    ASSERT_TRUE(h.write(kKey, QStringLiteral("Name"), QStringLiteral("one")));
    ASSERT_TRUE(
        h.write(QStringLiteral("software\\TEST"), QStringLiteral("NAME"), QStringLiteral("two")));
    EXPECT_EQ(h.read(kKey, QStringLiteral("name")), QStringLiteral("two"));
    const HiveData snap = h.snapshot();
    ASSERT_EQ(snap.keys.size(), 1);
    ASSERT_EQ(snap.keys[0].values.size(), 1); // same name in other case: one value
    EXPECT_EQ(snap.keys[0].values[0].name, QStringLiteral("Name"));
}

TEST_F(HiveTest, DamagedFileIsKeptAsideAndDefaultsAreRead) {
    const QByteArray damaged = "Lumito2 Hive 1\n[SOFTWARE\\Test]\n\"CharName\"=\"Tam";
    writeFile(file(), damaged);
    Hive h(file());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(h.read(kKey, QStringLiteral("CharName")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file().toStdString()), std::string::npos) << err;
    const QStringList kept = brokenCopies(dir.path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(dir.path() + u'/' + kept[0]), damaged);
    EXPECT_NE(err.find(kept[0].toStdString()), std::string::npos) << err;

    // The store works again, and a second damaged file gets its own copy.
    ASSERT_TRUE(h.write(kKey, QStringLiteral("CharName"), QStringLiteral("Tam")));
    EXPECT_EQ(h.read(kKey, QStringLiteral("CharName")), QStringLiteral("Tam"));
    writeFile(file(), "garbage");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(h.write(kKey, QStringLiteral("x"), QStringLiteral("1")));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(brokenCopies(dir.path()).size(), 2);
    EXPECT_EQ(readFile(dir.path() + u'/' + kept[0]), damaged);
}

TEST_F(HiveTest, TwoProcessesWritingAtOnceLoseNothing) {
    const QString child = QStringLiteral(LM2_PLATFORM_CHILD);
    const int count = 1000;
    QProcess a, b;
    a.start(child,
            {QStringLiteral("hive-write"), file(), QStringLiteral("a"), QString::number(count)});
    b.start(child,
            {QStringLiteral("hive-write"), file(), QStringLiteral("b"), QString::number(count)});
    ASSERT_TRUE(a.waitForFinished(300000));
    ASSERT_TRUE(b.waitForFinished(300000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);
    const HiveData snap = Hive(file()).snapshot();
    const hive::HiveKey* key = snap.findKey(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values.size(), 2 * count);
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < count; ++i) {
            const hive::HiveValue* v = key->findValue(QLatin1String(prefix) + QString::number(i));
            ASSERT_NE(v, nullptr) << prefix << i;
            EXPECT_EQ(v->data, QStringLiteral("v%1").arg(i));
        }
    }
}

TEST_F(HiveTest, WriterKilledMidWriteLeavesOldOrNewValues) {
    const int count = 200;
    Hive h(file());
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(h.write(kKey, QStringLiteral("k%1").arg(i), QStringLiteral("old")));
    }
    for (int round = 0; round < 5; ++round) {
        QProcess p;
        p.start(QStringLiteral(LM2_PLATFORM_CHILD),
                {QStringLiteral("hive-flip"), file(), QString::number(count)});
        ASSERT_TRUE(p.waitForReadyRead(30000));
        // Let it get into its writes, then kill it without warning.
        p.waitForFinished(50 + 37 * round);
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(30000);

        hive::HiveParseError err;
        const auto parsed = hive::parseHive(readFile(file()), &err);
        ASSERT_TRUE(parsed) << err.message.toStdString();
        const hive::HiveKey* key = parsed->findKey(kKey);
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(key->values.size(), count);
        for (const hive::HiveValue& v : key->values) {
            EXPECT_TRUE(v.data == u"old" || v.data == u"new") << v.data.toStdString();
        }
        // Reset for the next round, through the store (stale temporary files are cleaned).
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(h.write(kKey, QStringLiteral("k%1").arg(i), QStringLiteral("old")));
        }
    }
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({QStringLiteral("hkcu.reg.tmp-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(brokenCopies(dir.path()).isEmpty());
}
