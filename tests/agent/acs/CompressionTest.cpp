#include "agent/acs/Acs.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using agent::acs::Compress;
using agent::acs::Decompress;

namespace {

// Packs bits least significant first, as the format stores them.
struct Bits {
    QByteArray bytes{1, '\0'};
    int used = 8;
    void put(quint32 value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used == 8) {
                bytes.append('\0');
                used = 0;
            }
            if ((value >> i) & 1u) {
                bytes.back() = char(bytes.back() | (1 << used));
            }
            ++used;
        }
    }
    void end() {
        put(0xF, 4);
        put(0xFFFFF, 20);
    }
};

QByteArray RandomBytes(qsizetype n, quint32 seed, int alphabet) {
    QRandomGenerator rng(seed);
    QByteArray out(n, '\0');
    for (char& c : out) {
        c = char(rng.bounded(alphabet));
    }
    return out;
}

} // namespace

// Hand-made streams pin the bit layout: literals, a 6-bit offset with a
// two-bit length code, a 9-bit offset with the shortest length, end marker.
TEST(Compression, DecodesTheDocumentedBitLayout) {
    Bits g;
    g.put(0, 1);
    g.put('A', 8);
    g.put(0, 1);
    g.put('B', 8);
    g.put(0b01, 2);  // reference, 6-bit offset
    g.put(1, 6);     // offset 2
    g.put(0b011, 3); // length code "110": n = 2
    g.put(0b10, 2);  // v = 2: length 2 + 3 + 2 = 7
    for (int i = 0; i < 60; ++i) {
        g.put(0, 1);
        g.put('a' + i % 26, 8);
    }
    g.put(0b011, 3); // reference, 9-bit offset
    g.put(4, 9);     // offset 69: back to the first byte
    g.put(0, 1);     // length 2
    g.end();
    QByteArray expected("ABABABABA");
    for (int i = 0; i < 60; ++i) {
        expected.append(char('a' + i % 26));
    }
    expected.append("AB");
    auto out = Decompress(g.bytes, expected.size());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, expected);

    Bits bad;
    bad.put(0, 1);
    bad.put('A', 8);
    bad.put(0b01, 2);
    bad.put(1, 6); // offset 2 with one byte written
    bad.put(0, 1);
    bad.end();
    QString why;
    EXPECT_FALSE(Decompress(bad.bytes, 3, &why).has_value());
    EXPECT_TRUE(why.contains(QStringLiteral("before its start"))) << why.toStdString();
}

TEST(Compression, RoundTripsRandomAndStructuredData) {
    QList<QByteArray> inputs;
    inputs.append(QByteArray());
    inputs.append(QByteArray(1, 'x'));
    inputs.append(QByteArray(2, 'x'));
    inputs.append(QByteArray(100000, '\0'));      // lengths past the largest copy
    inputs.append(RandomBytes(5000, 1, 256));     // mostly literals
    inputs.append(RandomBytes(70000, 2, 3));      // short matches at every distance
    QByteArray block = RandomBytes(6000, 3, 256); // repeats 6000 back: 20-bit offsets
    inputs.append(block + RandomBytes(100, 4, 256) + block + block);
    QByteArray rows;
    for (int y = 0; y < 128; ++y) { // an image-like picture
        for (int x = 0; x < 128; ++x) {
            rows.append(char((x - 64) * (x - 64) + (y - 64) * (y - 64) < 2500 ? 1 + (y / 16) : 0));
        }
    }
    inputs.append(rows);
    for (int i = 0; i < 40; ++i) {
        QRandomGenerator rng(100 + i);
        inputs.append(RandomBytes(rng.bounded(1, 3000), 200 + i, rng.bounded(1, 257)));
    }
    for (const QByteArray& in : inputs) {
        QByteArray packed = Compress(in);
        QString why;
        auto out = Decompress(packed, in.size(), &why);
        ASSERT_TRUE(out.has_value()) << "size " << in.size() << ": " << why.toStdString();
        ASSERT_EQ(*out, in) << "size " << in.size();
    }
    EXPECT_LT(Compress(rows).size(), rows.size() / 8);
    EXPECT_LT(Compress(QByteArray(100000, '\0')).size(), 200);
}

TEST(Compression, RefusesMalformedData) {
    QByteArray good = Compress(QByteArray("hello hello hello hello"));
    QByteArray twelveOnes;
    {
        Bits b;
        b.put(0, 1);
        b.put('A', 8);
        b.put(0b01, 2);
        b.put(0, 6);
        b.put(0xFFF, 12);
        b.put(0, 24);
        twelveOnes = b.bytes;
    }
    struct Case {
        const char* name;
        QByteArray data;
        qsizetype size;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), 0, "zero byte"},
        {"no leading zero", QByteArray("\x01\xff\xff\xff\xff", 5), 0, "zero byte"},
        {"output smaller than data", good, 10, "overruns"},
        {"output larger than data", good, 40, "where 40 are expected"},
        {"cut before the end marker", good.left(good.size() - 7), 23, "end marker"},
        {"length code of twelve ones", twelveOnes, 50, "length code"},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(Decompress(c.data, c.size, &why).has_value()) << c.name;
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.name << ": " << why.toStdString();
    }
}
