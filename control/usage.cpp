/*
 * Builds the help text, sorts the command line into a request and words the complaint about an
 * unknown option. Nothing here prints or exits: the results go back as strings or a Request, and
 * the caller decides what to do with them. The functions share no state, so they can be called in
 * any order.
 */
#include "control/usage.h"

#include <string_view>

#include "machine/config.h"
#include "machine/version.h"

namespace qv {

std::string usage_text(const std::string& ports, const std::string& gpio_chips)
{
    std::string text =
        "Usage: qv7734 [PORT]\n"
        "       qv7734 -h | --help | -V | --version\n"
        "\n"
        "Watch and program a QV7734 digital thermostat through its port adapter on a\n"
        "parallel port. PORT 1, 2 or 3 selects LPT1..LPT3 (only its first character\n"
        "counts); without it, or when that port does not exist, a dialog asks.\n"
        "\n"
        "Keys: arrows move the highlight, Enter acts on the cell under it, Esc quits.\n"
        "\n"
        "Environment:\n"
        "  QV7734_PORTS        what LPT1,LPT2,LPT3 hold, each none, empty, adapter, sim,\n"
        "                      hw:NAME or gpio:CHIP:DQ:CLK:RST (the part on three lines\n"
        "                      of a GPIO chip, such as gpio:gpiochip0:17:27:22); hw\n"
        "                      alone for this machine's parallel ports in order\n"
        "                      (default " + std::string(default_ports) + ")\n"
        "  QV7734_TONE         pcspkr, audio (the sound card), bell or off; default the\n"
        "                      PC speaker where writable, else the sound card, else bell.\n"
        "                      With bell a refusal rings, a confirmation flashes\n"
        "  COLORTERM           truecolor or 24bit: the PC's own colours, where the\n"
        "                      terminal description agrees\n"
        "  NO_COLOR            set and not empty: no colours, only bold and reverse\n"
        "  ESCDELAY            ms an Esc waits for the rest of a key (default 100)\n"
        "  QV7734_SIM          power-up state of the simulated part, key=value,...:\n"
        "                      temp, th, tl, config, mode, drift, heater, noise, seed,\n"
        "                      handshake (latch or strict)\n"
        "  QV7734_SIM_STATE    file that keeps the simulated bench between runs (TH, TL,\n"
        "                      config, mode, conversions, sensor); once made it wins\n"
        "                      over QV7734_SIM; one program at a time\n"
        "  QV7734_SIM_CONTROL  named pipe taking commands for the simulated bench:\n"
        "                      remove, insert, temp C, noise P, stuck high|low|off\n"
        "  QV7734_TRACE        write a VCD trace of the port lines to this file\n"
        "\n"
        "Parallel ports of this machine:\n";
    text += ports;
    // Ends the list's last line so that the next heading starts a new one. An empty list adds no
    // blank line, since text then still ends with the heading's newline.
    if (!text.ends_with('\n'))
        text += '\n';
    text += "GPIO chips of this machine:\n";
    text += gpio_chips;
    // The default list, "  none", has no newline and gets it here.
    if (!text.ends_with('\n'))
        text += '\n';
    text += "\nqv7734 " QV7734_VERSION "\n";
    return text;
}

// Looks at the first argument alone and matches options whole, so "-hV" or a lone "-" is a bad
// option.
Request request_of(int argc, char** argv)
{
    // The count is tested first, since argv[1] is a null pointer when argc is 1. An empty argument
    // does not begin with '-', so it counts as a port.
    if (argc < 2 || argv[1][0] != '-')
        return Request::run;
    std::string_view option = argv[1];
    if (option == "-h" || option == "--help")
        return Request::help;
    if (option == "-V" || option == "--version")
        return Request::version;
    return Request::bad_option;
}

std::string bad_option_message(const char* option)
{
    // Shown as typed, but never as bytes a terminal would act on.
    std::string shown;
    for (const char* p = option; *p; ++p) {
        // Where char is signed, a byte such as 0xC3 would be negative, fall below 0x20 and become
        // '?'. As unsigned it passes, so accented letters survive, while Escape (0x1B) is
        // replaced.
        unsigned char c = static_cast<unsigned char>(*p);
        shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return "unknown option " + shown + " (qv7734 --help lists the options)";
}

}  // namespace qv
