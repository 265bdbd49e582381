#pragma once
// A set point as typed in one of the four notations, one character at a
// time: the rules that take or refuse each character, and what the typed
// characters come to. The entry field of the screen judges its keys with
// it, and the companion program its VALUE arguments, so both take exactly
// the same texts.

#include <array>

namespace qv {

enum Notation : int { notation_celsius = 0, notation_fahrenheit = 1, notation_hex = 2, notation_binary = 3 };

struct TypedValue {
    static constexpr int digit_point = -2;  // entry of `digits` for the decimal point
    static constexpr int digit_minus = -3;  // entry of `digits` for the minus sign

    explicit TypedValue(int type);

    // Takes the upper-cased character `c` when the notation and what is
    // already typed allow it: a digit, the point or the minus sign.
    bool take(signed char c);
    // Takes back the last character; false when there is none.
    bool erase();

    bool empty() const { return index == 0; }
    // What was typed, in whole degrees Celsius (for hexadecimal and binary
    // the byte as two's complement), rounded as the field rounds, not yet
    // held to the temperature byte's range.
    int celsius() const;

    int type;
    int scale = 10;
    int length = 5;
    int index = 0;
    int total = 0;
    int decimal = 0;
    int sign = 0;
    std::array<int, 10> digits{};
};

// Whole degrees to a temperature byte, values beyond -128..127 clamped.
int temperature_byte_clamped(int celsius);

}  // namespace qv
