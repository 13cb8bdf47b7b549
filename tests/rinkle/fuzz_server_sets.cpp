// libFuzzer target: the server-set file.
#include "rinkle/host/ServerSets.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto file = rinkle::host::ParseServerSets(text, QStringLiteral("servers.ini"), 0644);
    for (const auto& s : file.sets) {
        if (s.name.isEmpty() || s.host.isEmpty() || s.nicks.isEmpty() || s.port == 0) {
            std::abort();
        }
    }
    return 0;
}
