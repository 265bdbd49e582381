#include "entry/input_field.h"

#include "link/typed_value.h"
#include "machine/colours.h"
#include "machine/dos.h"
#include "machine/tones.h"

/*
 * The entry field: up to 9 cells of one row, the typed characters in white
 * on black and the block cursor (a blank with a light gray background)
 * right after the last one. Every key is judged as it comes; a refused key
 * sounds the low tone and changes nothing. `digits` remembers what each
 * character was, so that Backspace can undo exactly that character.
 */

namespace qv {
namespace {

constexpr int key_backspace = 8;
constexpr int key_enter = 13;
constexpr int key_esc = 27;

constexpr int field_width = 9;

// A blank with the light gray background: the block cursor. Leaves the
// background black again.
void put_block_cursor()
{
    textbackground(colour::white);
    cputs(" ");
    textbackground(colour::black);
}

}  // namespace

int input_word(int type, int x_pos, int y_pos, int old_value)
{
    // What is typed, and which characters the notation takes, is the
    // field's own model; this routine draws it and reads the keys.
    TypedValue field(type);

    textbackground(colour::black);
    gotoxy(x_pos, y_pos);
    for (int i = 0; i < field_width; ++i)
        cputs(" ");

    textcolor(colour::white);
    gotoxy(x_pos, y_pos);
    put_block_cursor();
    gotoxy(x_pos, y_pos);

    for (;;) {
        // Held signed: codes 0x80 and up are negative and match no rule.
        const signed char c = static_cast<signed char>(toupper(getch()));
        if (field.take(c)) {
            // Echoed at the block cursor, which moves one cell on.
            cprintf("%c", c);
            put_block_cursor();
            gotoxy(x_pos + field.index, y_pos);
            continue;
        }
        if (c == key_enter)
            break;
        if (c == key_esc)
            return old_value;
        if (c == key_backspace && field.erase()) {
            cputs(" ");
            gotoxy(x_pos + field.index, y_pos);
            put_block_cursor();
            gotoxy(x_pos + field.index, y_pos);
            continue;
        }
        beep_bad();
    }

    if (field.empty())
        return old_value;
    return temperature_byte_clamped(field.celsius());
}

}  // namespace qv
