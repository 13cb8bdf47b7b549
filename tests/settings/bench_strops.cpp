// Walking every field of a long member list: GetToken per index (each call
// starts from the beginning) against the one-pass TokenWalker.
#include "settings/StrOps.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

QString memberList(int n) {
    QStringList names;
    for (int i = 0; i < n; ++i) {
        names << (i % 7 == 0 ? QStringLiteral("@nick%1") : QStringLiteral("nick%1")).arg(i);
    }
    return names.join(u' ');
}

void BM_GetTokenPerIndex(benchmark::State& state) {
    const QString list = memberList(int(state.range(0)));
    const QString sep = QStringLiteral(" ");
    for (auto _ : state) {
        const int n = StrOps::CountString(list, sep) + 1;
        qsizetype total = 0;
        for (int k = 1; k <= n; ++k) {
            bool flag = false;
            total += StrOps::GetToken(list, sep, k, flag).size();
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_TokenWalker(benchmark::State& state) {
    const QString list = memberList(int(state.range(0)));
    const QString sep = QStringLiteral(" ");
    for (auto _ : state) {
        const int n = StrOps::CountString(list, sep) + 1;
        StrOps::TokenWalker walker(list, sep);
        qsizetype total = 0;
        for (int k = 1; k <= n; ++k) {
            total += walker.next().size();
        }
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(BM_GetTokenPerIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenWalker)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
