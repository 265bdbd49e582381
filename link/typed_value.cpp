#include "link/typed_value.h"

namespace qv {
namespace {

bool takes_sign_and_point(int type)
{
    return type == notation_celsius || type == notation_fahrenheit;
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

TypedValue::TypedValue(int notation) : type(notation)
{
    if (type == notation_hex) {
        scale = 16;
        length = 2;
    } else if (type == notation_binary) {
        scale = 2;
        length = 8;
    }
}

bool TypedValue::take(signed char c)
{
    int val = -1;
    if (c >= '2' && c <= '9' && type != notation_binary)
        val = c - '0';
    else if (c >= 'A' && c <= 'F' && type == notation_hex)
        val = c - 'A' + 10;
    else if (c == '0' || c == '1')
        val = c - '0';

    int entry = val;
    if (val >= 0) {
        // One digit after the point: two places back, the second one
        // would find the point itself.
        const bool after_point = index >= 2 && digits[index - 2] == digit_point;
        if (index >= length || after_point)
            return false;
        total = total * scale + val;
    } else if (c == '.' && decimal == 0 && takes_sign_and_point(type)) {
        decimal = 1;
        entry = digit_point;
    } else if (c == '-' && index == 0 && takes_sign_and_point(type)) {
        sign = 1;
        entry = digit_minus;
    } else {
        return false;
    }
    digits[index] = entry;
    ++index;
    return true;
}

bool TypedValue::erase()
{
    if (index == 0)
        return false;
    --index;
    if (digits[index] == digit_point)
        decimal = 0;
    else if (digits[index] == digit_minus)
        sign = 0;
    else
        total = (total - digits[index]) / scale;
    return true;
}

int TypedValue::celsius() const
{
    int value = total;
    if (!takes_sign_and_point(type))
        return value > 127 ? value - 256 : value;
    // Now in tenths whatever was typed: 25, 25. and 25.0 all give 250.
    if (decimal == 0 || (index > 0 && digits[index - 1] == digit_point))
        value *= 10;
    if (sign == 1)
        value = -value;
    return type == notation_celsius ? celsius_tenths_to_celsius(value) : fahrenheit_tenths_to_celsius(value);
}

int temperature_byte_clamped(int celsius)
{
    if (celsius < -128)
        celsius = -128;
    if (celsius > 127)
        celsius = 127;
    return celsius < 0 ? celsius + 256 : celsius;
}

}  // namespace qv
