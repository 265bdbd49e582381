#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "entry/input_field.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

using namespace std::literals;

constexpr int celsius = 0;
constexpr int fahrenheit = 1;
constexpr int hex = 2;
constexpr int binary = 3;

constexpr int field_x = 62;  // where the TH readings stand
constexpr int field_y = 5;
constexpr int field_width = 9;
constexpr uint8_t typed_attr = 0x0F;   // white on black
constexpr uint8_t cursor_attr = 0x7F;  // white on light gray
constexpr uint8_t backdrop_attr = 0x1E;

struct FieldRun {
    int result = -1;
    std::string cells;          // the 9 cells of the field
    std::vector<uint8_t> attrs;
    int console_x = 0, console_y = 0;
    uint8_t console_attr = 0;
    std::vector<ToneEvent> tones;
    std::vector<std::string> stray;  // cells outside the field that changed
};

// Runs one field over a screen full of '#' so that any write outside the
// field's nine cells shows up.
FieldRun run_field(int type, std::string_view keys, int old_value)
{
    VirtualMachine vm;
    Console& con = vm.console();
    con.textattr(backdrop_attr);
    con.clrscr();
    for (int y = 1; y <= Console::height; ++y) {
        con.gotoxy(1, y);
        con.put(std::string(y == Console::height ? Console::width - 1 : Console::width, '#'));
    }
    con.textattr(0x0E);  // yellow on black, as every drawing routine leaves it
    vm.keys.type(keys);

    FieldRun run;
    run.result = input_word(type, field_x, field_y, old_value);
    EXPECT_TRUE(vm.keys.empty()) << "keys left over";
    for (int x = field_x; x < field_x + field_width; ++x) {
        run.cells.push_back(static_cast<char>(con.at(x, field_y).ch));
        run.attrs.push_back(con.at(x, field_y).attr);
    }
    for (int y = 1; y <= Console::height; ++y)
        for (int x = 1; x <= Console::width; ++x) {
            if (y == field_y && x >= field_x && x < field_x + field_width)
                continue;
            if (y == Console::height && x == Console::width)
                continue;
            if (con.at(x, y) != Cell{'#', backdrop_attr})
                run.stray.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    run.console_x = con.x();
    run.console_y = con.y();
    run.console_attr = con.attribute();
    run.tones = vm.tones.tones();
    return run;
}

// What the field must look like with `shown` typed: the text in white on
// black, the block cursor right after it, the rest blank on black; the
// console left on the block cursor in white on black.
void expect_field(const FieldRun& run, std::string_view shown)
{
    ASSERT_LE(shown.size(), size_t{8});
    EXPECT_EQ(run.cells.substr(0, shown.size()), shown);
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(run.attrs[k], typed_attr) << "cell " << k;
    EXPECT_EQ(run.cells[shown.size()], ' ');
    EXPECT_EQ(run.attrs[shown.size()], cursor_attr) << "block cursor";
    for (size_t k = shown.size() + 1; k < field_width; ++k) {
        EXPECT_EQ(run.cells[k], ' ') << "cell " << k;
        EXPECT_EQ(run.attrs[k] & 0x70, 0) << "cell " << k << " not on black";
    }
    EXPECT_EQ(run.console_x, field_x + static_cast<int>(shown.size()));
    EXPECT_EQ(run.console_y, field_y);
    EXPECT_EQ(run.console_attr, typed_attr);
    EXPECT_TRUE(run.stray.empty()) << "wrote outside the field, first at " << run.stray.front();
}

void expect_low_tones(const FieldRun& run, size_t count)
{
    EXPECT_EQ(run.tones.size(), count) << "low tones";
    for (const ToneEvent& t : run.tones) {
        EXPECT_EQ(t.hz, 100u);
        EXPECT_EQ(t.duration_us, 100'000u);
    }
}

struct FieldCase {
    int line;
    int type;
    std::string_view keys;
    std::string_view shown;
    int result;
    size_t refused = 0;
};

constexpr int old_value = 0x4D;  // differs from every result below that is not it

void check_cases(const std::vector<FieldCase>& cases)
{
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        FieldRun run = run_field(c.type, c.keys, old_value);
        EXPECT_EQ(run.result, c.result);
        expect_field(run, c.shown);
        expect_low_tones(run, c.refused);
    }
}

TEST(InputWord, EntriesBecomeTemperatureBytes)
{
    check_cases({
        {__LINE__, fahrenheit, "77.0\r", "77.0", 0x19},
        {__LINE__, fahrenheit, "-40\r", "-40", 0xD8},
        {__LINE__, fahrenheit, "212\r", "212", 0x64},
        {__LINE__, fahrenheit, "257\r", "257", 0x7D},
        {__LINE__, fahrenheit, "-67\r", "-67", 0xC9},
        {__LINE__, fahrenheit, "98.6\r", "98.6", 0x25},
        {__LINE__, fahrenheit, "32\r", "32", 0},
        {__LINE__, fahrenheit, "31\r", "31", 0xFF},
        {__LINE__, fahrenheit, "32.9\r", "32.9", 1},
        {__LINE__, fahrenheit, "32.8\r", "32.8", 0},
        {__LINE__, fahrenheit, "1000\r", "1000", 0x7F},
        {__LINE__, fahrenheit, "-459\r", "-459", 0x80},
        {__LINE__, fahrenheit, "-\r", "-", 0xEE},
        {__LINE__, fahrenheit, "99999\r", "99999", 0x7F},
        {__LINE__, fahrenheit, "-9999.9\r", "-9999.", 0x80, 1},
        {__LINE__, celsius, "25.5\r", "25.5", 0x1A},
        {__LINE__, celsius, "-0.5\r", "-0.5", 0xFF},
        {__LINE__, celsius, "0.4\r", "0.4", 0},
        {__LINE__, celsius, "-0.4\r", "-0.4", 0},
        {__LINE__, celsius, ".5\r", ".5", 1},
        {__LINE__, celsius, "25.\r", "25.", 0x19},
        {__LINE__, celsius, "25\r", "25", 0x19},
        {__LINE__, celsius, "12.34\r", "12.3", 0x0C, 1},
        {__LINE__, celsius, "200\r", "200", 0x7F},
        {__LINE__, celsius, "6556\r", "6556", 0x7F},
        {__LINE__, celsius, "-9999\r", "-9999", 0x80},
        {__LINE__, celsius, "999999\r", "99999", 0x7F, 1},
        {__LINE__, celsius, "-1234.5\r", "-1234.", 0x80, 1},
        {__LINE__, celsius, "-\r", "-", 0},
        {__LINE__, celsius, ".\r", ".", 0},
        {__LINE__, celsius, "-.\r", "-.", 0},
        {__LINE__, celsius, "-128\r", "-128", 0x80},
        {__LINE__, celsius, "127.4\r", "127.4", 0x7F},
        {__LINE__, celsius, "-12.5\r", "-12.5", 0xF3},
        {__LINE__, hex, "FF\r", "FF", 0xFF},
        {__LINE__, hex, "80\r", "80", 0x80},
        {__LINE__, hex, "7f\r", "7F", 0x7F},
        {__LINE__, hex, "123\r", "12", 0x12, 1},
        {__LINE__, hex, "a\r", "A", 0x0A},
        {__LINE__, binary, "10000000\r", "10000000", 0x80},
        {__LINE__, binary, "101\r", "101", 5},
        {__LINE__, binary, "111111111\r", "11111111", 0xFF, 1},
    });
}

TEST(InputWord, Editing)
{
    check_cases({
        // Nothing typed, or everything erased again: the old value.
        {__LINE__, celsius, "\r", "", old_value},
        {__LINE__, hex, "\r", "", old_value},
        {__LINE__, celsius, "5\b\r", "", old_value},
        {__LINE__, fahrenheit, "-1.\b\b\b\r", "", old_value},
        // Esc keeps what was typed on the screen and uses none of it.
        {__LINE__, celsius, "\x1b", "", old_value},
        {__LINE__, celsius, "12\x1b", "12", old_value},
        {__LINE__, binary, "1\b1\x1b", "1", old_value},
        // Backspace undoes exactly the character it removes.
        {__LINE__, celsius, "12\b3\r", "13", 13},
        {__LINE__, celsius, "1.\b5\r", "15", 15},
        {__LINE__, celsius, "-\b5\r", "5", 5},
        {__LINE__, celsius, "1.5\b\r", "1.", 1},
        {__LINE__, celsius, "1.5\b7\r", "1.7", 2},
        {__LINE__, celsius, "1.5\b\b9\r", "19", 19},
        {__LINE__, fahrenheit, "-40\b\b\r", "-", 0xEE},
        {__LINE__, hex, "7F\bE\r", "7E", 0x7E},
        {__LINE__, hex, "FF\b\b12\r", "12", 0x12},
        {__LINE__, binary, "11111111\b0\r", "11111110", 0xFE},
        // The block cursor stands where the removed character was.
        {__LINE__, celsius, "123\b\x1b", "12", old_value},
        // A point erased frees the second point; a sign erased frees the first place.
        {__LINE__, celsius, "1.\b.5\r", "1.5", 2},
        {__LINE__, celsius, "-\b-3\r", "-3", 0xFD},
        // The digit after the point is free again once it is erased.
        {__LINE__, celsius, "1.26\b3\r", "1.3", 1, 1},
        // An extended key is two keys: an arrow is refused twice...
        {__LINE__, celsius, "1\0H2\r"sv, "12", 12, 2},
        {__LINE__, binary, "1\0P\r"sv, "1", 1, 2},
        {__LINE__, celsius, "\xe0H7\r", "7", 7, 2},
        // ...while a scan code that is a digit of the notation is typed.
        {__LINE__, hex, "\0\x41\r"sv, "A", 0x0A, 1},
        {__LINE__, hex, "\0\x3d\r"sv, "", old_value, 2},  // F3 is '=', refused
    });
}

// A refused key leaves the field, the screen and the state as they were:
// typing it in the middle of an entry changes only the number of low tones,
// also for the keys that come after it.
TEST(InputWord, RefusedKeysChangeNothing)
{
    struct Refusal {
        int line;
        int type;
        std::string_view before;
        std::string_view refused;
        std::string_view after;
    };
    const Refusal cases[] = {
        {__LINE__, celsius, "1", "-", "2\r"},
        {__LINE__, fahrenheit, "1.", "-", "5\r"},
        {__LINE__, hex, "", "-", "1\r"},
        {__LINE__, binary, "1", "-", "\b1\r"},
        {__LINE__, celsius, "1.", ".", "5\r"},
        {__LINE__, celsius, ".", ".", "\b5\r"},
        {__LINE__, hex, "1", ".", "2\r"},
        {__LINE__, binary, "", ".", "1\r"},
        {__LINE__, binary, "1", "2", "1\r"},
        {__LINE__, binary, "1", "9", "\b\r"},
        {__LINE__, celsius, "1", "A", "2\r"},
        {__LINE__, fahrenheit, "3", "f", "2\r"},
        {__LINE__, binary, "1", "F", "0\r"},
        {__LINE__, hex, "1", "G", "2\r"},
        {__LINE__, celsius, "", "\b", "5\r"},
        {__LINE__, hex, "12", "3", "\b4\r"},
        {__LINE__, binary, "10101010", "1", "\b\b11\r"},
        {__LINE__, celsius, "12345", "6", "\b0\r"},
        {__LINE__, celsius, "-1234", "5", "\b\b9\r"},
        {__LINE__, celsius, "1.2", "3", "\b5\r"},
        {__LINE__, celsius, ".5", "5", "\b\b3\r"},
        {__LINE__, celsius, "1", "x", "2\r"},
        {__LINE__, celsius, "1", " ", "2\r"},
        {__LINE__, celsius, "1", "\t", "2\r"},
        {__LINE__, celsius, "1", "+", "2\r"},
        {__LINE__, celsius, "1", ",", "2\r"},
        {__LINE__, hex, "1", "\x81", "2\r"},
        {__LINE__, celsius, "1", "\xb1", "2\r"},
        {__LINE__, celsius, "1", "\xae", ".5\r"},
        {__LINE__, celsius, "", "\xad", "-5\r"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        const std::string plain = std::string(c.before) + std::string(c.after);
        const std::string with = std::string(c.before) + std::string(c.refused) + std::string(c.after);
        FieldRun want = run_field(c.type, plain, old_value);
        FieldRun got = run_field(c.type, with, old_value);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.cells, want.cells);
        EXPECT_EQ(got.attrs, want.attrs);
        EXPECT_EQ(got.console_x, want.console_x);
        expect_low_tones(got, want.tones.size() + 1);
    }
}

TEST(InputWord, OpensAsBlankFieldWithBlockCursorAtItsStart)
{
    VirtualMachine vm;
    Console& con = vm.console();
    con.textcolor(12);
    con.gotoxy(field_x, field_y);
    con.put("  25 \xf8" "C ");  // the reading the field covers
    con.textattr(0x0E);
    con.gotoxy(1, 1);
    bool looked = false;
    vm.keys.on_empty = [&] {
        if (looked)
            return;
        looked = true;
        EXPECT_EQ(con.at(field_x, field_y), (Cell{' ', cursor_attr}));
        for (int x = field_x + 1; x < field_x + field_width; ++x)
            EXPECT_EQ(con.at(x, field_y).ch, ' ') << "column " << x;
        EXPECT_EQ(con.at(field_x + field_width, field_y), Cell{});
        EXPECT_EQ(con.x(), field_x);
        EXPECT_EQ(con.y(), field_y);
        EXPECT_EQ(con.attribute(), typed_attr);
        vm.keys.type("\r");
    };
    EXPECT_EQ(input_word(celsius, field_x, field_y, 25), 25);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(vm.tones.tones().empty());
}

}  // namespace
}  // namespace qv
