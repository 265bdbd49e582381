// The keyboard decoder on a stream of what terminals send: text, arrow
// keys, function keys with modifiers, mouse reports and a paste. A paste
// of a screenful must cost well under a millisecond.

#include <benchmark/benchmark.h>

#include <string>

#include "machine/terminal/key_decoder.h"

namespace {

using namespace qv;

KeyDecoder::Table table()
{
    KeyDecoder::Table t;
    for (const KeySequence& k : extra_key_sequences())
        t.emplace(k.sequence, k.key);
    return t;
}

std::string mixed_input()
{
    std::string one = "hello \xc3\xa9\xe2\x82\xac" "\x1b[A\x1bOB\x1b[1;5C\x1b[15;3~\x1b[<0;10;5M\x1b[<0;10;5m\x1bx"
                      "\x1b[200~pasted text\x1b[201~\r";
    std::string s;
    while (s.size() < 64 * 1024)
        s += one;
    return s;
}

void BM_KeyDecoder(benchmark::State& state)
{
    const std::string input = mixed_input();
    size_t keys = 0;
    KeyDecoder decoder(table(), true, [&keys](const PcKey&) { ++keys; });
    for (auto _ : state) {
        for (char c : input)
            decoder.feed(static_cast<uint8_t>(c));
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_KeyDecoder)->Unit(benchmark::kMicrosecond);

}  // namespace
