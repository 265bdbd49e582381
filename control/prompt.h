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

}  // namespace qv
