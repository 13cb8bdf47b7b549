// libFuzzer target: the settings file readers. Anything the strict parser
// accepts must write back to a text that parses to the same data; the
// salvaging reader must agree with it on such files, and whatever it saves of
// any other input must itself write back to a file the strict parser accepts.
#include "platform/hive/HiveFormat.h"

#include <cstdint>
#include <cstdlib>

namespace {

void requireSame(const hive::HiveData& a, const hive::HiveData& b) {
    if (a.keys.size() != b.keys.size()) {
        std::abort();
    }
    for (qsizetype k = 0; k < a.keys.size(); ++k) {
        const auto& ka = a.keys[k];
        const auto& kb = b.keys[k];
        if (ka.path != kb.path || ka.values.size() != kb.values.size()) {
            std::abort();
        }
        for (qsizetype v = 0; v < ka.values.size(); ++v) {
            if (ka.values[v].name != kb.values[v].name || ka.values[v].data != kb.values[v].data) {
                std::abort();
            }
        }
    }
}

// The data written back and read strictly again (a file near the size limit
// may grow past it when written back; the store refuses to write that).
hive::HiveData reparsed(const hive::HiveData& data) {
    const QByteArray text = hive::serializeHive(data);
    if (text.size() > hive::kMaxHiveFileSize) {
        return data;
    }
    hive::HiveParseError err;
    const auto again = hive::parseHive(text, &err);
    if (!again) {
        std::abort();
    }
    return *again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineCount = bytes.count('\n') + 1;

    const hive::HiveSalvage salvage = hive::salvageHive(bytes);
    if (!salvage.readable && !salvage.data.keys.isEmpty()) {
        std::abort();
    }
    for (const hive::HiveParseError& e : salvage.errors) {
        if (e.line < 0 || e.line > lineCount || e.message.isEmpty()) {
            std::abort();
        }
    }
    requireSame(salvage.data, reparsed(salvage.data));

    hive::HiveParseError err;
    const auto parsed = hive::parseHive(bytes, &err);
    const bool clean = salvage.readable && salvage.whole && salvage.errors.isEmpty();
    if (parsed.has_value() != clean) {
        std::abort();
    }
    if (!parsed) {
        if (err.line != salvage.errors.first().line) {
            std::abort();
        }
        return 0;
    }
    requireSame(*parsed, salvage.data);
    requireSame(*parsed, reparsed(*parsed));
    return 0;
}
