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
template <class Texts> class WireTextCache {
public:
    explicit WireTextCache(int sets) : slots_(size_t(2 * sets)) {}

    // The texts kept for these bytes, else make(bytes), kept from now on.
    template <class Make> Texts get(QByteArrayView bytes, Make&& make) {
        if (bytes.isEmpty()) {
            return make(bytes); // an empty slot is no entry for empty bytes
        }
        Slot* set = &slots_[2 * (qHash(bytes, seed_) % (slots_.size() / 2))];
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
    std::vector<Slot> slots_;
    size_t seed_ = QHashSeed::globalSeed();
};

} // namespace rinkle::host
