// Arbitrary terminal input through the keyboard decoder, with the escape
// delay passing wherever the input has the byte 0x01. Every key must be one
// code or the two of an extended key, no key may come from nothing, and
// once the delay has passed nothing may be left waiting.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "machine/terminal/key_decoder.h"

using namespace qv;

namespace {

const KeyDecoder::Table& table()
{
    static const KeyDecoder::Table t = [] {
        KeyDecoder::Table known;
        for (const KeySequence& k : extra_key_sequences())
            known.emplace(k.sequence, k.key);
        return known;
    }();
    return t;
}

void fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t keys = 0;
    size_t bytes = 0;
    KeyDecoder decoder(table(), (data[0] & 1) != 0, [&keys](const PcKey& k) {
        if (k.size == 0 || k.size > 2 || (k.size == 2 && k.bytes[0] != 0))
            fail("a key that is neither one code nor an extended key");
        ++keys;
    });
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0x01) {
            decoder.expire();
            if (decoder.waiting())
                fail("still waiting after the escape delay");
        } else {
            decoder.feed(data[i]);
            ++bytes;
        }
        if (keys > bytes)
            fail("more keys than bytes");
    }
    decoder.expire();
    if (decoder.waiting())
        fail("still waiting at the end");
    return 0;
}
