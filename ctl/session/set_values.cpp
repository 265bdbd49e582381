/*
 * Turns the words of a command line into register values, or into an error that quotes the word
 * refused. A set point is split into notation and digits, typed character by character into a
 * TypedValue, then range-checked and made a byte. Flag settings are gathered into a ConfigChange,
 * which config_to_write later merges with the register as read.
 */
#include "ctl/session/set_values.h"

#include "link/typed_value.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

constexpr const char* notations_hint =
    "°C or °F: up to five characters, a leading minus and the point counted, one digit after the point, as 30, -0.5C, 86F;"
    " hexadecimal: two digits, as 0x1E or 1Eh; binary: eight digits, as 00011110b";

bool ends_with_letter(std::string_view text, char upper)
{
    return !text.empty() && (text.back() == upper || text.back() == upper - 'A' + 'a');
}

// The notation a text is written in, and the characters to type for it.
std::pair<int, std::string_view> split_notation(std::string_view text)
{
    // The prefix is tested before the suffix letters: 0x1B would otherwise be taken as binary, and
    // 0x1C as Celsius.
    if (text.starts_with("0x") || text.starts_with("0X"))
        return {notation_hex, text.substr(2)};
    if (ends_with_letter(text, 'H'))
        return {notation_hex, text.substr(0, text.size() - 1)};
    if (ends_with_letter(text, 'B'))
        return {notation_binary, text.substr(0, text.size() - 1)};
    for (char unit : {'C', 'F'}) {
        if (!ends_with_letter(text, unit))
            continue;
        std::string_view number = text.substr(0, text.size() - 1);
        // The degree sign may take several bytes, so its whole length is removed, not one
        // character.
        if (number.ends_with("°"))
            number.remove_suffix(std::string_view("°").size());
        return {unit == 'C' ? notation_celsius : notation_fahrenheit, number};
    }
    return {notation_celsius, text};
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

Result<int> parse_set_point(std::string_view text)
{
    const std::string shown(text);
    const auto [type, typed] = split_notation(text);
    TypedValue field(type);
    // A text such as "-", "C" or "0x" can pass the loop without a digit, and must not count as
    // zero.
    bool any_digit = false;
    for (char c : typed) {
        if (!field.take(static_cast<signed char>(upper(c))))
            return Error{"not a set point: " + shown + " (" + notations_hint + ")"};
        any_digit = any_digit || (c != '-' && c != '.');
    }
    if (!any_digit)
        return Error{"not a set point: " + shown + " (" + notations_hint + ")"};
    const int celsius = field.celsius();
    // Checked before the clamping call, so that 130 is refused rather than stored as another
    // temperature.
    if (celsius < part_min_c || celsius > part_max_c)
        return Error{"beyond the part's range of " + std::to_string(part_min_c) + " to " + std::to_string(part_max_c) +
                     " °C: " + shown + " (" + std::to_string(celsius) + " °C)"};
    return temperature_byte_clamped(celsius);
}

Result<ConfigChange> parse_config_flags(const std::vector<std::string>& items)
{
    // A flag that is not settable accepts only =0. DONE is absent from the table, so naming it is
    // refused.
    struct Named {
        std::string_view name;
        int mask;
        bool settable;
    };
    constexpr Named names[] = {
        {"trb", cfg_trb, true}, {"pol", cfg_pol, true}, {"oneshot", cfg_oneshot, true},
        {"thf", cfg_thf, false}, {"tlf", cfg_tlf, false},
    };
    constexpr const char* hint = " (trb, pol or oneshot =0 or =1; thf=0 or tlf=0 to clear a latched flag)";
    if (items.empty())
        return Error{std::string("no flag to change") + hint};
    ConfigChange change;
    for (const std::string& item : items) {
        const size_t eq = item.find('=');
        const std::string_view name = std::string_view(item).substr(0, eq);
        // Without "=", the whole item is the name and the value stays empty, which the check below
        // refuses.
        const std::string_view value = eq == std::string::npos ? std::string_view{} : std::string_view(item).substr(eq + 1);
        const Named* flag = nullptr;
        for (const Named& n : names)
            if (n.name == name)
                flag = &n;
        if (!flag || (value != "0" && value != "1"))
            return Error{"not a flag setting: " + item + hint};
        if (!flag->settable && value == "1")
            return Error{"thf and tlf can only be cleared: " + item};
        // Even a repeat of the same value is refused. This also keeps set and clear disjoint,
        // which config_to_write needs: it applies set last, so set would win.
        if ((change.set | change.clear) & flag->mask)
            return Error{"flag named twice: " + item};
        (value == "1" ? change.set : change.clear) |= flag->mask;
    }
    return change;
}

// The order matters: both latched flags are first forced to 1, then those to be cleared are taken
// out again. For thf=0, THF goes out as 0 and TLF as 1, whatever was read.
int config_to_write(int read, const ConfigChange& change)
{
    const int kept = (read & ~change.clear) | change.set;
    return (kept | cfg_thf | cfg_tlf) & ~(change.clear & (cfg_thf | cfg_tlf));
}

}  // namespace qv::ctl
