#include "machine/terminal/key_decoder.h"

#include <string_view>
#include <utility>

#include "machine/text.h"

namespace qv {
namespace {

constexpr char esc = '\x1b';
constexpr char32_t replacement = 0xFFFD;  // a byte that is no UTF-8: no code page 437 byte either

// Without UTF-8 a byte beyond ASCII stands for itself; it travels as a
// code point that UTF-8 decoding never gives (a lone low surrogate).
constexpr char32_t raw_byte_base = 0xDC00;
constexpr bool is_raw_byte(char32_t ch)
{
    return ch >= raw_byte_base + 0x80 && ch <= raw_byte_base + 0xFF;
}

// No key string is anywhere near this long: a sequence that grows so long
// without ending is taken for one unknown key there.
constexpr size_t longest_sequence = 64;

// A terminal's string reply (a colour or a title) is far shorter; one that
// never ends stops being swallowed here.
constexpr size_t longest_string = 4096;

// The C1 controls that open what a terminal sends in 8 bits, and the
// string terminator.
constexpr uint8_t c1_dcs = 0x90, c1_sos = 0x98, c1_csi = 0x9B, c1_st = 0x9C, c1_osc = 0x9D, c1_pm = 0x9E,
                  c1_apc = 0x9F;

// ESC and one of these opens a string (DCS, SOS, OSC, PM, APC).
constexpr std::string_view string_openers = "PX]^_";

const std::string_view paste_start = "\x1b[200~";
const std::string_view paste_end = "\x1b[201~";
const std::string_view old_mouse = "\x1b[M";

PcKey one(uint8_t byte)
{
    PcKey k;
    k.bytes[0] = byte;
    k.size = 1;
    return k;
}

const PcKey unknown = one(unknown_key_byte);

// Where an escape sequence stands by the terminals' common grammar:
// ESC [ (CSI) or ESC O (SS3), parameter bytes, intermediate bytes (CSI
// only), one final byte; ESC and any other character; the same after one
// more ESC (Alt with a cursor key on some terminals).
struct Shape {
    enum { incomplete, complete, broken } state;
    size_t broken_at = 0;  // the first byte that belongs to no sequence
};

Shape shape_of_csi(std::string_view s, size_t from, bool ss3)
{
    size_t i = from;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F)
        ++i;
    if (!ss3)
        while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F)
            ++i;
    if (i == s.size())
        return {Shape::incomplete};
    if (s[i] >= 0x40 && s[i] <= 0x7E && i + 1 == s.size())
        return {Shape::complete};
    return {Shape::broken, i};
}

Shape shape_of(std::string_view s)
{
    if (s.size() < 2)
        return {Shape::incomplete};
    // The Linux console's function keys: ESC [ [ and one letter.
    if (s.size() >= 3 && s[1] == '[' && s[2] == '[') {
        if (s.size() == 3)
            return {Shape::incomplete};
        bool letter = (s[3] >= 'A' && s[3] <= 'Z') || (s[3] >= 'a' && s[3] <= 'z');
        if (letter && s.size() == 4)
            return {Shape::complete};
        return {Shape::broken, 3};
    }
    if (s[1] == esc) {
        if (s.size() < 3)
            return {Shape::incomplete};
        if (s[2] == '[' || s[2] == 'O')
            return shape_of_csi(s, 3, s[2] == 'O');
        return {Shape::broken, 1};
    }
    if (s[1] == '[' || s[1] == 'O')
        return shape_of_csi(s, 2, s[1] == 'O');
    return {Shape::complete};
}

}  // namespace

int escape_delay_ms(const char* setting)
{
    if (setting == nullptr || *setting == '\0')
        return default_escape_delay_ms;
    const std::optional<int> ms = whole_word_number<int>(setting);
    if (!ms || *ms < 0 || *ms > 10000)
        return default_escape_delay_ms;
    return *ms;
}

KeyDecoder::KeyDecoder(Table known, bool utf8, Emit emit)
    : known_(std::move(known)), utf8_(utf8), emit_(std::move(emit))
{
}

bool KeyDecoder::waiting() const
{
    return !seq_.empty() || utf8_need_ > 0 || paste_ || string_ || mouse_left_ > 0;
}

// The C1 control that `ch` stands for: a byte from 0x80 to 0x9F as it
// came, or, in UTF-8, the character of that number.
std::optional<uint8_t> KeyDecoder::c1_control(char32_t ch) const
{
    if (is_raw_byte(ch) && ch - raw_byte_base <= 0x9F)
        return static_cast<uint8_t>(ch - raw_byte_base);
    if (utf8_ && ch >= 0x80 && ch <= 0x9F)
        return static_cast<uint8_t>(ch);
    return std::nullopt;
}

void KeyDecoder::feed(uint8_t byte)
{
    if (mouse_left_ > 0) {
        // The report's bytes are coordinates, not characters.
        if (--mouse_left_ == 0)
            emit_(unknown);
        return;
    }
    if (!utf8_) {
        unit(byte < 0x80 ? char32_t{byte} : raw_byte_base + byte);
        return;
    }
    if (utf8_need_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
            if (--utf8_need_ > 0)
                return;
            static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
            char32_t ch = utf8_code_;
            bool valid = ch >= least[utf8_size_] && ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF);
            unit(valid ? ch : replacement);
            return;
        }
        // A character cut short: it is one unknown key, and this byte begins anew.
        utf8_need_ = 0;
        unit(replacement);
    }
    if (byte < 0x80) {
        unit(byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        utf8_size_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        utf8_need_ = utf8_size_ - 1;
        utf8_code_ = byte & (0x7F >> utf8_size_);
    } else if (byte <= 0x9F) {
        unit(raw_byte_base + byte);  // a C1 control sent in 8 bits
    } else {
        unit(replacement);
    }
}

void KeyDecoder::unit(char32_t ch)
{
    if (paste_) {
        // Nothing pasted is typed: the paste is one key, at its end.
        if (ch == static_cast<unsigned char>(paste_end[paste_end_matched_])) {
            if (++paste_end_matched_ == paste_end.size()) {
                paste_ = false;
                emit_(unknown);
            }
        } else {
            paste_end_matched_ = ch == static_cast<char32_t>(esc) ? 1 : 0;
        }
        return;
    }
    if (string_) {
        string_unit(ch);
        return;
    }
    if (seq_.empty()) {
        if (std::optional<uint8_t> c1 = c1_control(ch); c1 && c1_unit(*c1))
            return;
        if (ch == static_cast<char32_t>(esc))
            seq_ = esc;
        else if (is_raw_byte(ch))
            emit_(pc_key_from_byte(static_cast<uint8_t>(ch - raw_byte_base)));
        else
            emit_(pc_key_from_char(ch));
        return;
    }
    if (ch >= 0x80) {
        if (seq_.size() == 1) {
            // Alt with a character beyond ASCII: the PC has no such key.
            seq_.clear();
            emit_(unknown);
            return;
        }
        end_sequence();
        unit(ch);
        return;
    }
    seq_ += static_cast<char>(ch);
    step();
}

// A C1 control where a key may begin; false when it is none of those
// that open a sequence (without UTF-8, a code page 437 character then).
bool KeyDecoder::c1_unit(uint8_t c1)
{
    switch (c1) {
    case c1_csi:
        seq_ = "\x1b[";
        c1_csi_ = true;
        return true;
    case c1_dcs:
    case c1_sos:
    case c1_osc:
    case c1_pm:
    case c1_apc:
        begin_string(0);
        return true;
    default:
        if (!utf8_)
            return false;
        emit_(unknown);
        return true;
    }
}

// A string runs to BEL or ST (ESC \ or the C1 byte) and is one key. An
// ESC that another byte follows ends the string and begins a sequence.
void KeyDecoder::begin_string(char alt)
{
    string_ = true;
    string_alt_ = alt;
    string_size_ = 0;
    string_esc_ = false;
}

void KeyDecoder::string_unit(char32_t ch)
{
    if (string_esc_) {
        string_esc_ = false;
        end_string();
        if (ch == '\\')
            return;
        if (ch < 0x80)
            seq_ = esc;
        unit(ch);
        return;
    }
    if (ch == 0x07 || c1_control(ch) == c1_st) {
        end_string();
    } else if (ch == static_cast<char32_t>(esc)) {
        string_esc_ = true;
    } else if (++string_size_ >= longest_string) {
        end_string();
    }
}

// Nothing between ESC and the end is Alt with the opening character.
void KeyDecoder::end_string()
{
    string_ = false;
    string_esc_ = false;
    emit_(string_size_ == 0 && string_alt_ != 0 ? pc_alt_key(string_alt_) : unknown);
}

// After each byte of a sequence: emit it when it is a whole key, or wait
// for more, or settle what came before a byte that cannot belong to it.
void KeyDecoder::step()
{
    if (c1_csi_) {
        c1_csi_step();
        return;
    }
    auto exact = known_.find(seq_);
    auto next = known_.lower_bound(seq_);
    if (next != known_.end() && next == exact)
        ++next;
    bool longer = next != known_.end() && next->first.starts_with(seq_);
    if (longer)
        return;
    if (exact != known_.end()) {
        seq_.clear();
        emit_(exact->second);
        return;
    }
    // A known key followed by a byte that does not continue it.
    std::string_view before(seq_.data(), seq_.size() - 1);
    if (auto k = known_.find(before); k != known_.end()) {
        char last = seq_.back();
        seq_.clear();
        emit_(k->second);
        unit(static_cast<unsigned char>(last));
        return;
    }
    Shape shape = shape_of(seq_);
    switch (shape.state) {
    case Shape::incomplete:
        if (seq_.size() >= longest_sequence) {
            seq_.clear();
            emit_(unknown);
        }
        return;
    case Shape::complete:
        complete_sequence();
        return;
    case Shape::broken: {
        std::string rest = seq_.substr(shape.broken_at);
        seq_.resize(shape.broken_at);
        end_sequence();
        for (char c : rest)
            unit(static_cast<unsigned char>(c));
        return;
    }
    }
}

// A sequence opened by the C1 CSI names no key: it is one unknown key,
// however it ends.
void KeyDecoder::c1_csi_step()
{
    Shape shape = shape_of(seq_);
    if (shape.state == Shape::incomplete && seq_.size() < longest_sequence)
        return;
    std::string rest = shape.state == Shape::broken ? seq_.substr(shape.broken_at) : std::string();
    seq_.clear();
    c1_csi_ = false;
    emit_(unknown);
    for (char c : rest)
        unit(static_cast<unsigned char>(c));
}

// A whole sequence that no key string names.
void KeyDecoder::complete_sequence()
{
    std::string s = std::exchange(seq_, {});
    if (s.size() == 2 && string_openers.find(s[1]) != std::string_view::npos) {
        begin_string(s[1]);
    } else if (s == paste_start) {
        paste_ = true;
        paste_end_matched_ = 0;
    } else if (s == old_mouse) {
        mouse_left_ = 3;
    } else if (s.size() == 2 && s[1] >= 0x20 && s[1] < 0x7F) {
        emit_(pc_alt_key(s[1]));
    } else {
        emit_(unknown);
    }
}

// A sequence that will get no more bytes: Esc when it is one ESC (or
// two), Alt with '[' or 'O' when nothing came after those, else unknown.
void KeyDecoder::end_sequence()
{
    std::string s = std::exchange(seq_, {});
    if (std::exchange(c1_csi_, false))
        emit_(unknown);
    else if (auto k = known_.find(s); k != known_.end())
        emit_(k->second);
    else if (s == "\x1b")
        emit_(one(27));
    else if (s == "\x1b\x1b") {
        emit_(one(27));
        emit_(one(27));
    } else if (s.size() == 2)
        emit_(pc_alt_key(s[1]));
    else
        emit_(unknown);
}

void KeyDecoder::expire()
{
    if (mouse_left_ > 0) {
        mouse_left_ = 0;
        emit_(unknown);
    }
    if (utf8_need_ > 0) {
        utf8_need_ = 0;
        unit(replacement);
    }
    if (paste_) {
        paste_ = false;
        emit_(unknown);
    }
    if (string_)
        end_string();
    if (!seq_.empty())
        end_sequence();
}

}  // namespace qv
