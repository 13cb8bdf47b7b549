// Loading our default character and working on its images.
#include "agent/acs/Acs.h"
#include "agent/acs/AcsFormat.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

const QString kTamble = QStringLiteral(LM2_BUILD_CHARS_DIR "/tamble.acs");

const agent::model::Character& Tamble() {
    static const agent::model::Character ch = [] {
        QString error;
        auto c = agent::acs::ReadAcsFile(kTamble, &error);
        if (!c) {
            qFatal("%s", qPrintable(error));
        }
        return *c;
    }();
    return ch;
}

// The images of the character as the file stores them: bottom-up padded rows,
// compressed.
const QList<std::pair<QByteArray, qsizetype>>& PackedImages() {
    static const QList<std::pair<QByteArray, qsizetype>> packed = [] {
        QList<std::pair<QByteArray, qsizetype>> out;
        for (const auto& img : Tamble().images) {
            const qsizetype stride = agent::acs::format::rowStride(img.width);
            QByteArray rows(stride * img.height, '\0');
            for (int y = 0; y < img.height; ++y) {
                memcpy(rows.data() + stride * (img.height - 1 - y),
                       img.pixels.constData() + y * img.width, img.width);
            }
            out.append({agent::acs::Compress(rows), rows.size()});
        }
        return out;
    }();
    return packed;
}

void LoadTamble(benchmark::State& state) {
    QFile f(kTamble);
    const qint64 size = f.size();
    for (auto _ : state) {
        QString error;
        auto ch = agent::acs::ReadAcsFile(kTamble, &error);
        if (!ch) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(ch->images.size());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(LoadTamble)->Unit(benchmark::kMillisecond);

void DecompressAllImages(benchmark::State& state) {
    const auto& packed = PackedImages();
    qint64 bytes = 0;
    for (const auto& p : packed) {
        bytes += p.second;
    }
    for (auto _ : state) {
        for (const auto& [data, size] : packed) {
            auto out = agent::acs::Decompress(data, size);
            benchmark::DoNotOptimize(out->size());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["images"] = double(packed.size());
}
BENCHMARK(DecompressAllImages)->Unit(benchmark::kMillisecond);

void CompressAllImages(benchmark::State& state) {
    Tamble();
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(agent::acs::WriteAcs(Tamble(), &error).size());
    }
}
BENCHMARK(CompressAllImages)->Unit(benchmark::kMillisecond);

void RenderEveryFrame(benchmark::State& state) {
    const auto& ch = Tamble();
    int frames = 0;
    for (auto _ : state) {
        frames = 0;
        for (const auto& a : ch.animations) {
            for (const auto& f : a.frames) {
                benchmark::DoNotOptimize(agent::acs::RenderFrame(ch, f).constBits());
                ++frames;
            }
        }
    }
    state.counters["frames"] = frames;
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(RenderEveryFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
