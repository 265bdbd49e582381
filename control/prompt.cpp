/*
 * Draws the full-screen prompts and reads keys for them, with prompt_key feeding show_prompt whole
 * keys so that a scan code is not matched as an answer.
 */
#include "control/prompt.h"

#include "machine/colours.h"
#include "machine/dos.h"
#include "machine/stop.h"

namespace qv {

int show_prompt(std::span<const PromptLine> lines, std::string_view answers)
{
    clrscr();
    textcolor(colour::light_red);
    for (const PromptLine& line : lines) {
        gotoxy(line.x, line.y);
        cputs(line.text);
    }
    for (;;) {
        int c = prompt_key();
        if (stopping())
            return 0;
        if (answers.find(static_cast<char>(c)) != std::string_view::npos)
            return c;
    }
}

namespace {

bool is_prefix(int c)
{
    return c == 0x00 || c == 0xE0;
}

}  // namespace

int prompt_key()
{
    for (;;) {
        int c = getch();
        // While stopping, a prefix is returned as it is, rather than waiting for its scan code.
        if (!is_prefix(c) || stopping())
            return c;
        getch();
    }
}

void wait_any_key()
{
    if (is_prefix(getch()))
        getch();
}

}  // namespace qv
