#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <cstring>
#include <utility>
#include <vector>

namespace rinkle::host {

// Texts made from wire bytes (decoded nicknames, addresses, channel names),
// kept by those exact bytes for the lines of a busy channel, which repeat a
// few of them on every line. Whatever is kept must depend on the bytes alone.
//
// A small two-way set-associative table: the bytes' hash picks a set of two
// slots, the one used last comes first, and a new entry takes the place of the
// other. It never grows, and nothing that the network sends can make it do more
// than miss.
//
// The hash is a plain one of our own, eight bytes at a time, seeded per
// process: qHash() of Qt 6.4 runs its AES code on wide registers, which on
// some processors stalls every time it is called among ordinary code, and
// costs more than the decoding that the table saves.
template <class Texts> class WireTextCache {
public:
    // setsLog2: the table holds 2 << setsLog2 entries.
    explicit WireTextCache(int setsLog2)
        : slots_(size_t(2) << setsLog2), mask_((size_t(1) << setsLog2) - 1) {}

    // The texts kept for these bytes, else make(bytes), kept from now on.
    template <class Make> Texts get(QByteArrayView bytes, Make&& make) {
        if (bytes.isEmpty()) {
            return make(bytes); // an empty slot is no entry for empty bytes
        }
        Slot* set = &slots_[2 * (hashOf(bytes) & mask_)];
        if (!holds(set[0], bytes)) {
            if (!holds(set[1], bytes)) {
                set[1].bytes = bytes.toByteArray();
                set[1].texts = make(bytes);
            }
            std::swap(set[0], set[1]);
        }
        return set[0].texts;
    }

private:
    struct Slot {
        QByteArray bytes;
        Texts texts;
    };
    static bool holds(const Slot& slot, QByteArrayView bytes) {
        return slot.bytes.size() == bytes.size() &&
               std::memcmp(slot.bytes.constData(), bytes.data(), size_t(bytes.size())) == 0;
    }
    size_t hashOf(QByteArrayView bytes) const {
        constexpr quint64 k = 0x9E3779B97F4A7C15ULL;
        quint64 h = seed_ ^ (quint64(bytes.size()) * k);
        const auto mix = [&](quint64 word) {
            h = (h ^ word) * k;
            h ^= h >> 29;
        };
        const char* p = bytes.data();
        qsizetype n = bytes.size();
        for (; n >= 8; p += 8, n -= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            mix(word);
        }
        quint64 tail = 0;
        for (qsizetype i = 0; i < n; ++i) {
            tail |= quint64(uchar(p[i])) << (8 * i);
        }
        mix(tail);
        return size_t(h ^ (h >> 32));
    }

    std::vector<Slot> slots_;
    size_t mask_;
    quint64 seed_ = QHashSeed::globalSeed();
};

} // namespace rinkle::host
