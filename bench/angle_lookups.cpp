// Cost of the angle lookups on the 3D view's hot path, over angles spread round the circle.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine_core/geometry/tables.hpp"

namespace {

using namespace engine_core::geometry;

// The fixed seed makes each call return the same sequence, so separate runs time the same inputs.
std::vector<std::uint32_t> random_words(std::size_t count) {
    std::mt19937 gen(12345);
    std::vector<std::uint32_t> words(count);
    for (auto& w : words) w = gen();
    return words;
}

// Filled during static initialisation, before main starts the benchmarks, so generating the words
// is never timed.
const std::vector<std::uint32_t> ANGLES = random_words(4096);

void BM_sine_lookup(benchmark::State& state) {
    for (auto _ : state) {
        Fixed sum = 0;
        // Folding each result into the sum, which is then passed to DoNotOptimize, keeps the
        // compiler from dropping the lookups.
        for (const Angle a : ANGLES) sum = wrapping_add(sum, sine_lookup(a));
        benchmark::DoNotOptimize(sum);
    }
    // One iteration makes 4096 lookups, so the reported rate is per lookup, not per pass.
    state.SetItemsProcessed(state.iterations() * ANGLES.size());
}
BENCHMARK(BM_sine_lookup);

void BM_cosine_lookup(benchmark::State& state) {
    for (auto _ : state) {
        Fixed sum = 0;
        for (const Angle a : ANGLES) sum = wrapping_add(sum, cosine_lookup(a));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ANGLES.size());
}
BENCHMARK(BM_cosine_lookup);

void BM_tangent_lookup(benchmark::State& state) {
    for (auto _ : state) {
        Fixed sum = 0;
        for (const Angle a : ANGLES) sum = wrapping_add(sum, tangent_lookup(a));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ANGLES.size());
}
BENCHMARK(BM_tangent_lookup);

void BM_slope_to_angle(benchmark::State& state) {
    std::vector<std::uint32_t> dens = random_words(ANGLES.size());
    // The shift also keeps d at or below 0x7FFFFFFF, so d + 1 below cannot wrap to a zero divisor:
    // 0xFFFFFFFF becomes 0x7FFFFFFF, and 0 becomes 0x200.
    for (auto& d : dens) d = (d >> 1) | 0x200;  // den >= 512, num <= den
    for (auto _ : state) {
        Angle sum = 0;
        for (std::size_t i = 0; i < dens.size(); ++i) {
            // The remainder by den + 1 lies in 0..den, so num may equal den. This division is
            // timed along with the lookup.
            sum += slope_to_angle(ANGLES[i] % (dens[i] + 1), dens[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * dens.size());
}
BENCHMARK(BM_slope_to_angle);

void BM_view_angle_for_column(benchmark::State& state) {
    for (auto _ : state) {
        for (std::uint32_t x = 0; x < 320; ++x) {
            // Each column's result is kept alive separately, with no sum.
            benchmark::DoNotOptimize(view_angle_for_column(x, 320, 0x20000000));
        }
    }
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_view_angle_for_column);

}  // namespace

BENCHMARK_MAIN();
