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

TEST(HiveFormat, SalvageKeepsEveryLineThatParsesAndNamesTheOthers) {
    const QByteArray bytes = "Lumito2 Hive 1\n"   // 1
                             "[A]\n"              // 2
                             "\"x\"=\"1\"\n"      // 3
                             "\"y\"=\"2\n"        // 4: missing quote
                             "\"bin\"=\"\xff\"\n" // 5: not UTF-8
                             "\"z\"=\"3\"\n"      // 6
                             "[B\n"               // 7: damaged key line
                             "\"lost\"=\"4\"\n"   // 8: no key to go to
                             "[C]\n"              // 9
                             "\"w\"=\"5\"\n"      // 10
                             "; end\n";
    const hive::HiveSalvage s = hive::salvageHive(bytes);
    EXPECT_TRUE(s.readable);
    EXPECT_TRUE(s.whole);
    QList<int> lines;
    for (const hive::HiveParseError& e : s.errors) {
        lines.append(e.line);
        EXPECT_FALSE(e.message.isEmpty()) << e.line;
    }
    EXPECT_EQ(lines, (QList<int>{4, 5, 7, 8}));
    ASSERT_EQ(s.data.keys.size(), 2);
    const hive::HiveKey* a = s.data.findKey(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->values.size(), 2);
    EXPECT_EQ(a->values[0].data, QStringLiteral("1"));
    EXPECT_EQ(a->values[1].data, QStringLiteral("3"));
    ASSERT_NE(s.data.findKey(QStringLiteral("C")), nullptr);
    EXPECT_EQ(s.data.findKey(QStringLiteral("C"))->values.size(), 1);
    hive::HiveParseError err;
    EXPECT_FALSE(hive::parseHive(bytes, &err));
    EXPECT_EQ(err.line, 4);

    // Truncated: the lines before the cut are kept, the cut line is not.
    const hive::HiveSalvage cut = hive::salvageHive("Lumito2 Hive 1\n[A]\n\"x\"=\"1\"\n\"y\"=\"2");
    EXPECT_TRUE(cut.readable);
    EXPECT_FALSE(cut.whole);
    ASSERT_EQ(cut.data.keys.size(), 1);
    EXPECT_EQ(cut.data.keys[0].values.size(), 1);
    // Without the header nothing is read.
    EXPECT_FALSE(hive::salvageHive("[A]\n\"x\"=\"1\"\n; end\n").readable);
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

namespace {

// Reads back what the store holds for each name, as a program would.
QStringList readValues(Hive& h, const QStringList& names) {
    QStringList out;
    for (const QString& n : names) {
        out.append(h.read(kKey, n).value_or(QStringLiteral("<absent>")));
    }
    return out;
}

} // namespace

TEST_F(HiveTest, WriteThatWouldPassTheLimitIsRefusedAndTheFileStaysAsItWas) {
    Hive h(file());
    ASSERT_TRUE(h.write(kKey, QStringLiteral("CharName"), QStringLiteral("Tam")));
    ASSERT_TRUE(h.write(kKey, QStringLiteral("Count"), QStringLiteral("12")));
    const QByteArray before = readFile(file());
    const QByteArray backupBefore = readFile(file() + QStringLiteral(".bak"));

    // Just over the limit once written, though the text itself is under it.
    const QString big(int(hive::kMaxHiveFileSize) - before.size() + 10, u'n');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(h.write(kKey, QStringLiteral("Nick"), big));
    EXPECT_FALSE(h.write(QStringLiteral("SOFTWARE\\") + big, QStringLiteral("x"), QString()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"Nick\" of [SOFTWARE\\Test] was not stored"), std::string::npos) << err;

    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(readFile(file() + QStringLiteral(".bak")), backupBefore);
    EXPECT_EQ(
        readValues(h,
                   {QStringLiteral("CharName"), QStringLiteral("Count"), QStringLiteral("Nick")}),
        (QStringList{QStringLiteral("Tam"), QStringLiteral("12"), QStringLiteral("<absent>")}));
    // A value that fits is still stored.
    const QString fits(int(hive::kMaxHiveFileSize) - before.size() - 100, u'n');
    EXPECT_TRUE(h.write(kKey, QStringLiteral("Nick"), fits));
    EXPECT_EQ(h.read(kKey, QStringLiteral("Nick")), fits);
    EXPECT_TRUE(brokenCopies(dir.path()).isEmpty());
}

TEST_F(HiveTest, OneBadLineKeepsEveryOtherValue) {
    Hive h(file());
    const QStringList names = {QStringLiteral("CharName"), QStringLiteral("Count"),
                               QStringLiteral("Pos"), QStringLiteral("Watch")};
    for (const QString& n : names) {
        ASSERT_TRUE(h.write(kKey, n, n + QStringLiteral("-value")));
    }
    QByteArray damaged = readFile(file());
    const qsizetype at = damaged.indexOf("\"Count\"=\"Count-value\"");
    ASSERT_GE(at, 0);
    damaged.remove(at + qsizetype(qstrlen("\"Count\"=\"Count-value")), 1); // the closing quote
    const int badLine = int(damaged.left(at).count('\n')) + 1;
    writeFile(file(), damaged);

    testing::internal::CaptureStderr();
    EXPECT_EQ(readValues(h, names),
              (QStringList{QStringLiteral("CharName-value"), QStringLiteral("<absent>"),
                           QStringLiteral("Pos-value"), QStringLiteral("Watch-value")}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(QStringLiteral("line %1: missing closing quote").arg(badLine).toStdString()),
              std::string::npos)
        << err;
    const QStringList kept = brokenCopies(dir.path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(dir.path() + u'/' + kept[0]), damaged);
    EXPECT_NE(err.find(kept[0].toStdString()), std::string::npos) << err;
    // The file was replaced by what was saved, once: later reads are quiet.
    EXPECT_TRUE(hive::parseHive(readFile(file()), nullptr));
    testing::internal::CaptureStderr();
    readValues(h, names);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(HiveTest, TruncatedFileIsRestoredFromThePreviousOne) {
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    struct Case {
        const char* what;
        qsizetype keep; // bytes of the last file kept; -1: cut in the middle of B's line
        QStringList expected;
    };
    const Case cases[] = {
        // The previous file holds A=old, the last one A=new: the line that
        // survives wins, what was cut comes from the previous file.
        {"empty", 0, {QStringLiteral("old"), QStringLiteral("b"), QStringLiteral("c")}},
        {"header only", 15, {QStringLiteral("old"), QStringLiteral("b"), QStringLiteral("c")}},
        {"cut in B's line", -1, {QStringLiteral("new"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir d;
        const QString path = d.path() + QStringLiteral("/hkcu.reg");
        Hive h(path);
        ASSERT_TRUE(h.write(kKey, QStringLiteral("A"), QStringLiteral("old")));
        ASSERT_TRUE(h.write(kKey, QStringLiteral("B"), QStringLiteral("b")));
        ASSERT_TRUE(h.write(kKey, QStringLiteral("C"), QStringLiteral("c")));
        ASSERT_TRUE(h.write(kKey, QStringLiteral("A"), QStringLiteral("new")));
        const QByteArray last = readFile(path);
        const qsizetype keep = c.keep >= 0 ? c.keep : last.indexOf("\"B\"=") + 3;
        writeFile(path, last.left(keep));

        testing::internal::CaptureStderr();
        EXPECT_EQ(readValues(h, names), c.expected);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(".bak"), std::string::npos) << err;
        EXPECT_EQ(QDir(d.path()).entryList({QStringLiteral("hkcu.reg.broken-*")}).size(), 1);
    }
}
