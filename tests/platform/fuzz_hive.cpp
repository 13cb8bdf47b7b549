// libFuzzer target: the settings file parser. Anything it accepts must write
// back to a text that parses to the same data.
#include "platform/hive/HiveFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    hive::HiveParseError err;
    const auto parsed = hive::parseHive(bytes, &err);
    if (!parsed) {
        return 0;
    }
    const QByteArray again = hive::serializeHive(*parsed);
    const auto reparsed = hive::parseHive(again, &err);
    if (!reparsed || reparsed->keys.size() != parsed->keys.size()) {
        std::abort();
    }
    for (qsizetype k = 0; k < parsed->keys.size(); ++k) {
        const auto& a = parsed->keys[k];
        const auto& b = reparsed->keys[k];
        if (a.path != b.path || a.values.size() != b.values.size()) {
            std::abort();
        }
        for (qsizetype v = 0; v < a.values.size(); ++v) {
            if (a.values[v].name != b.values[v].name || a.values[v].data != b.values[v].data) {
                std::abort();
            }
        }
    }
    return 0;
}
