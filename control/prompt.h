#pragma once
// The full-screen prompts: a cleared screen, a few lines in light red, and
// a wait for one of the answers; every other key is ignored silently.

#include <span>
#include <string_view>

namespace qv {

struct PromptLine {
    int x;
    int y;
    const char* text;
};

// Returns the key byte that answered, or 0 when the program is ending.
int show_prompt(std::span<const PromptLine> lines, std::string_view answers);

// The next key that a prompt can take for an answer. An extended key (its
// prefix byte 0 or 0xE0 and its scan code) is read whole and ignored: its
// scan code alone may equal a letter (Right is 'M', PgDn 'Q').
int prompt_key();

// Waits for any one key, an extended key taken whole.
void wait_any_key();

}  // namespace qv
