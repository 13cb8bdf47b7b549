// The bit-stream compression used for images and region data in character
// files.
//
// Layout: one 0x00 byte, then bits taken least significant first from each
// byte. A 0 bit is followed by a literal byte (8 bits). A 1 bit starts a back
// reference: an offset class (0: 6 bits + 1, 10: 9 bits + 65, 110: 12 bits +
// 577, 111: 20 bits + 4673), the offset value, then a length: n one bits
// closed by a zero (n at most 11), then n bits v, giving a length of
// 2 + (2^n - 1) + v (one more after a 20-bit offset). A 20-bit offset of all
// ones ends the data. Multi-bit values come least significant bit first.
#include "agent/acs/Acs.h"

#include <algorithm>
#include <vector>

namespace agent::acs {

namespace {

constexpr quint32 kEndMarker = 0xFFFFF;

struct OffsetClass {
    int prefixOnes; // one bits after the leading 1
    int bits;
    quint32 base;
};
constexpr OffsetClass kClasses[] = {{0, 6, 1}, {1, 9, 65}, {2, 12, 577}, {3, 20, 4673}};
constexpr qsizetype kMaxOffset = 4673 + 0xFFFFE; // 0xFFFFF is the end marker
constexpr int kMaxLengthOnes = 11;
constexpr qsizetype kMaxLength = 2 + ((1 << kMaxLengthOnes) - 1) + ((1 << kMaxLengthOnes) - 1);

class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : out_(out) {}
    void bit(bool b) {
        if (b) {
            acc_ |= 1u << used_;
        }
        if (++used_ == 8) {
            out_.append(char(acc_));
            acc_ = 0;
            used_ = 0;
        }
    }
    void bits(quint32 value, int count) {
        for (int i = 0; i < count; ++i) {
            bit((value >> i) & 1u);
        }
    }
    void finish() {
        while (used_ != 0) {
            bit(true);
        }
    }

private:
    QByteArray& out_;
    quint32 acc_ = 0;
    int used_ = 0;
};

class BitReader {
public:
    BitReader(const uchar* data, qsizetype size) : data_(data), size_(size) {}
    // False when the input has run out.
    bool bit(bool& b) {
        if (avail_ == 0 && !refill()) {
            return false;
        }
        b = acc_ & 1u;
        acc_ >>= 1;
        --avail_;
        return true;
    }
    bool bits(int count, quint32& value) {
        if (avail_ < count) {
            refill();
            if (avail_ < count) {
                return false;
            }
        }
        value = quint32(acc_ & ((quint64(1) << count) - 1));
        acc_ >>= count;
        avail_ -= count;
        return true;
    }

private:
    bool refill() {
        while (avail_ <= 56 && pos_ < size_) {
            acc_ |= quint64(data_[pos_++]) << avail_;
            avail_ += 8;
        }
        return avail_ > 0;
    }
    const uchar* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    quint64 acc_ = 0;
    int avail_ = 0;
};

void writeLength(BitWriter& w, qsizetype extra) {
    // extra = length - minimum length, 0 .. 4094
    int n = 0;
    while (extra >= (qsizetype(1) << (n + 1)) - 1) {
        ++n;
    }
    for (int i = 0; i < n; ++i) {
        w.bit(true);
    }
    w.bit(false);
    w.bits(quint32(extra - ((qsizetype(1) << n) - 1)), n);
}

const OffsetClass& classFor(qsizetype offset) {
    for (const OffsetClass& c : kClasses) {
        if (offset < qsizetype(c.base) + (qsizetype(1) << c.bits) - (c.bits == 20 ? 1 : 0)) {
            return c;
        }
    }
    return kClasses[3];
}

// Bits a match costs, to choose between a match and literals.
int matchCost(qsizetype offset, qsizetype length) {
    const OffsetClass& c = classFor(offset);
    qsizetype extra = length - (c.bits == 20 ? 3 : 2);
    int n = 0;
    while (extra >= (qsizetype(1) << (n + 1)) - 1) {
        ++n;
    }
    return 1 + c.prefixOnes + (c.prefixOnes < 3 ? 1 : 0) + c.bits + n + 1 + n;
}

} // namespace

QByteArray Compress(const QByteArray& data) {
    QByteArray out;
    out.reserve(data.size() / 2 + 16);
    out.append('\0');
    BitWriter w(out);
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();

    // Hash chains over 3-byte prefixes, window limited for speed.
    constexpr int kHashBits = 15;
    constexpr qsizetype kWindow = 1 << 16;
    constexpr int kMaxChain = 48;
    std::vector<qint32> head(1 << kHashBits, -1);
    std::vector<qint32> prev(size_t(std::max<qsizetype>(size, 1)), -1);
    auto hashAt = [&](qsizetype i) {
        quint32 v = quint32(in[i]) | (quint32(in[i + 1]) << 8) | (quint32(in[i + 2]) << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](qsizetype i) {
        if (i + 2 < size) {
            quint32 h = hashAt(i);
            prev[size_t(i)] = head[h];
            head[h] = qint32(i);
        }
    };

    qsizetype pos = 0;
    while (pos < size) {
        qsizetype bestLen = 0;
        qsizetype bestOff = 0;
        const qsizetype maxLen = std::min(kMaxLength, size - pos);
        // A run of the previous byte (offset 1) is the common case in images.
        if (pos > 0) {
            qsizetype n = 0;
            while (n < maxLen && in[pos + n] == in[pos - 1]) {
                ++n;
            }
            if (n >= 2) {
                bestLen = n;
                bestOff = 1;
            }
        }
        if (pos + 2 < size && bestLen < maxLen) {
            qint32 cand = head[hashAt(pos)];
            int chain = 0;
            while (cand >= 0 && chain++ < kMaxChain && pos - cand <= kWindow) {
                qsizetype off = pos - cand;
                if (off <= kMaxOffset && in[cand + bestLen] == in[pos + bestLen]) {
                    qsizetype n = 0;
                    while (n < maxLen && in[cand + n] == in[pos + n]) {
                        ++n;
                    }
                    if (n > bestLen || (n == bestLen && off < bestOff)) {
                        bestLen = n;
                        bestOff = off;
                        if (n == maxLen) {
                            break;
                        }
                    }
                }
                cand = prev[size_t(cand)];
            }
        }
        const bool farOffset = bestOff > 4672;
        const qsizetype minLen = farOffset ? 3 : 2;
        if (bestLen >= minLen && matchCost(bestOff, bestLen) < 9 * bestLen) {
            const OffsetClass& c = classFor(bestOff);
            w.bit(true);
            for (int i = 0; i < c.prefixOnes; ++i) {
                w.bit(true);
            }
            if (c.prefixOnes < 3) {
                w.bit(false);
            }
            w.bits(quint32(bestOff - c.base), c.bits);
            writeLength(w, bestLen - minLen);
            for (qsizetype i = 0; i < bestLen; ++i) {
                insert(pos + i);
            }
            pos += bestLen;
        } else {
            w.bit(false);
            w.bits(in[pos], 8);
            insert(pos);
            ++pos;
        }
    }
    // End marker: a reference with a 20-bit offset of all ones.
    w.bits(0xF, 4);
    w.bits(kEndMarker, 20);
    w.finish();
    out.append(QByteArray(4, char(0xFF)));
    return out;
}

std::optional<QByteArray> Decompress(const QByteArray& compressed, qsizetype outputSize,
                                     QString* error) {
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (outputSize < 0) {
        return fail(QStringLiteral("negative output size"));
    }
    if (compressed.isEmpty() || compressed.at(0) != '\0') {
        return fail(QStringLiteral("compressed data does not start with a zero byte"));
    }
    QByteArray out(outputSize, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uchar*>(out.data());
    qsizetype pos = 0;
    BitReader r(reinterpret_cast<const uchar*>(compressed.constData()) + 1, compressed.size() - 1);
    const QString truncated = QStringLiteral("compressed data ends before its end marker");
    for (;;) {
        bool b = false;
        if (!r.bit(b)) {
            return fail(truncated);
        }
        if (!b) {
            quint32 lit = 0;
            if (!r.bits(8, lit)) {
                return fail(truncated);
            }
            if (pos >= outputSize) {
                return fail(QStringLiteral("compressed data overruns its output of %1 bytes")
                                .arg(outputSize));
            }
            dst[pos++] = uchar(lit);
            continue;
        }
        int ones = 0;
        while (ones < 3) {
            if (!r.bit(b)) {
                return fail(truncated);
            }
            if (!b) {
                break;
            }
            ++ones;
        }
        const OffsetClass& c = kClasses[ones];
        quint32 value = 0;
        if (!r.bits(c.bits, value)) {
            return fail(truncated);
        }
        qsizetype length = 2;
        if (c.bits == 20) {
            if (value == kEndMarker) {
                break;
            }
            length = 3;
        }
        const qsizetype offset = qsizetype(value) + c.base;
        int n = 0;
        for (;;) {
            if (!r.bit(b)) {
                return fail(truncated);
            }
            if (!b) {
                break;
            }
            if (++n > kMaxLengthOnes) {
                return fail(QStringLiteral("compressed data has an invalid length code"));
            }
        }
        quint32 v = 0;
        if (n > 0 && !r.bits(n, v)) {
            return fail(truncated);
        }
        length += ((qsizetype(1) << n) - 1) + v;
        if (offset > pos) {
            return fail(QStringLiteral("compressed data refers before its start"));
        }
        if (length > outputSize - pos) {
            return fail(
                QStringLiteral("compressed data overruns its output of %1 bytes").arg(outputSize));
        }
        const uchar* src = dst + pos - offset;
        if (offset >= length) {
            std::copy(src, src + length, dst + pos);
        } else {
            for (qsizetype i = 0; i < length; ++i) {
                dst[pos + i] = src[i];
            }
        }
        pos += length;
    }
    if (pos != outputSize) {
        return fail(QStringLiteral("compressed data gives %1 bytes where %2 are expected")
                        .arg(pos)
                        .arg(outputSize));
    }
    return out;
}

} // namespace agent::acs
