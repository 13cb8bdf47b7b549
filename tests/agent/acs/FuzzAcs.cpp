// libFuzzer target for the .acs reader: any bytes must give a character or a
// reason, never a crash. What reads is also drawn, written and read back.
#include "agent/acs/Acs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    auto ch = agent::acs::ReadAcs(bytes, &error);
    if (!ch) {
        if (error.isEmpty()) {
            abort(); // a refusal always gives its reason
        }
    } else {
        for (const auto& a : ch->animations) {
            if (!a.frames.isEmpty()) {
                agent::acs::RenderFrame(*ch, a.frames.first(), agent::model::MouthShape::Wide1);
            }
        }
        const QByteArray again = agent::acs::WriteAcs(*ch, &error);
        if (!again.isEmpty() && !agent::acs::ReadAcs(again, &error)) {
            abort(); // what we write from a file we read must read back
        }
    }
    // The decompressor on its own, with an output size taken from the input.
    if (size >= 2) {
        const qsizetype out = (qsizetype(data[0]) << 8 | data[1]) * 4;
        agent::acs::Decompress(bytes.mid(2), out, &error);
    }
    return 0;
}
