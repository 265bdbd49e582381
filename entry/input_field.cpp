#include "entry/input_field.h"

#include "machine/tones.h"
#include "machine/colours.h"
#include "machine/dos.h"

/*
 * The entry field: up to 9 cells of one row, the typed characters in white
 * on black and the block cursor (a blank with a light gray background)
 * right after the last one. Every key is judged as it comes; a refused key
 * sounds the low tone and changes nothing. `digits` remembers what each
 * character was, so that Backspace can undo exactly that character.
 */

namespace qv {
namespace {

constexpr int notation_celsius = 0;
constexpr int notation_fahrenheit = 1;
constexpr int notation_hex = 2;
constexpr int notation_binary = 3;

constexpr int digit_point = -2;  // entry of `digits` for the decimal point
constexpr int digit_minus = -3;  // entry of `digits` for the minus sign

constexpr int key_backspace = 8;
constexpr int key_enter = 13;
constexpr int key_esc = 27;

constexpr int field_width = 9;

bool takes_sign_and_point(int type)
{
    return type == notation_celsius || type == notation_fahrenheit;
}

// A blank with the light gray background: the block cursor. Leaves the
// background black again.
void put_block_cursor()
{
    textbackground(colour::white);
    cputs(" ");
    textbackground(colour::black);
}

// Typed tenths of a degree Fahrenheit to whole degrees Celsius, nearest,
// halves away from zero.
int fahrenheit_tenths_to_celsius(int t)
{
    if (t >= 320)
        return (((t - 320) * 5 + 9) / 9 + 4) / 10;
    return -((((320 - t) * 5 + 9) / 9 + 4) / 10);
}

// Tenths of a degree Celsius to whole degrees, halves away from zero.
int celsius_tenths_to_celsius(int t)
{
    return t >= 0 ? (t + 5) / 10 : (t - 5) / 10;
}

}  // namespace

int input_word(int type, int x_pos, int y_pos, int old_value)
{
    int index = 0;
    int total = 0;
    int decimal = 0;
    int sign = 0;
    int scale = 10;
    int length = 5;
    int digits[10] = {};

    textbackground(colour::black);
    gotoxy(x_pos, y_pos);
    for (int i = 0; i < field_width; ++i)
        cputs(" ");

    textcolor(colour::white);
    gotoxy(x_pos, y_pos);
    put_block_cursor();
    gotoxy(x_pos, y_pos);

    // Echoes an accepted character at the block cursor, records what it
    // was, and moves the block cursor one cell on.
    auto take = [&](signed char c, int entry) {
        cprintf("%c", c);
        put_block_cursor();
        digits[index] = entry;
        ++index;
        gotoxy(x_pos + index, y_pos);
    };

    for (;;) {
        int val = -1;
        // Held signed: codes 0x80 and up are negative and match no rule.
        const signed char c = static_cast<signed char>(toupper(getch()));
        if (type == notation_hex) {
            scale = 16;
            length = 2;
        } else if (type == notation_binary) {
            scale = 2;
            length = 8;
        }

        if (c >= '2' && c <= '9' && type != notation_binary)
            val = c - '0';
        else if (c >= 'A' && c <= 'F' && type == notation_hex)
            val = c - 'A' + 10;
        else if (c == '0' || c == '1')
            val = c - '0';

        if (val >= 0) {
            // One digit after the point: two places back, the second one
            // would find the point itself.
            const bool after_point = index >= 2 && digits[index - 2] == digit_point;
            if (index < length && !after_point) {
                total = total * scale + val;
                take(c, val);
            } else {
                beep_bad();
            }
            continue;
        }

        if (c == key_enter)
            break;
        switch (c) {
        case key_esc:
            return old_value;
        case key_backspace:
            if (index == 0) {
                beep_bad();
                break;
            }
            cputs(" ");
            --index;
            if (digits[index] == digit_point)
                decimal = 0;
            else if (digits[index] == digit_minus)
                sign = 0;
            else
                total = (total - digits[index]) / scale;
            gotoxy(x_pos + index, y_pos);
            put_block_cursor();
            gotoxy(x_pos + index, y_pos);
            break;
        case '.':
            if (decimal == 0 && takes_sign_and_point(type)) {
                decimal = 1;
                take(c, digit_point);
            } else {
                beep_bad();
            }
            break;
        case '-':
            if (index == 0 && takes_sign_and_point(type)) {
                sign = 1;
                take(c, digit_minus);
            } else {
                beep_bad();
            }
            break;
        default:
            beep_bad();
            break;
        }
    }

    if (type == notation_hex || type == notation_binary) {
        if (total > 127)
            total -= 256;
    }
    if (takes_sign_and_point(type)) {
        // Now in tenths whatever was typed: 25, 25. and 25.0 all give 250.
        if (decimal == 0 || (index > 0 && digits[index - 1] == digit_point))
            total *= 10;
        if (sign == 1)
            total = -total;
        total = type == notation_celsius ? celsius_tenths_to_celsius(total)
                                         : fahrenheit_tenths_to_celsius(total);
    }
    if (total < -128)
        total = -128;
    if (total > 127)
        total = 127;
    if (total < 0)
        total += 256;

    if (index == 0)
        return old_value;
    return total;
}

}  // namespace qv
