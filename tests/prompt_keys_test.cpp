// Extended keys at the full-screen prompts: the prefix and its scan code
// go together and are no answer, even where the scan code equals one
// (Right is 'M', PgDn 'Q', Del 'S', F9 'C', Alt+N '1').

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/startup.h"
#include "machine/sim/adapter.h"
#include "machine/virtual/virtual_machine.h"
#include "support/console_text.h"
#include "support/run_main.h"

namespace qv {
namespace {

using test::text_at;

constexpr uint16_t lpt1 = 0x378;

enum class Prompt { dialog, error_screen, link_loss, thermostat_mode };

const char* name_of(Prompt p)
{
    switch (p) {
    case Prompt::dialog: return "port dialog";
    case Prompt::error_screen: return "error screen";
    case Prompt::link_loss: return "link-loss prompt";
    case Prompt::thermostat_mode: return "thermostat-mode prompt";
    }
    return "";
}

bool shows(Prompt p, const Console& c)
{
    switch (p) {
    case Prompt::dialog:
    case Prompt::error_screen:
        return text_at(c, 22, 13, 35) == "Select the parallel port to be used";
    case Prompt::link_loss:
        return text_at(c, 15, 12, 53) == "(possible missing part or wrong parallel port number)";
    case Prompt::thermostat_mode:
        return text_at(c, 28, 12, 26) == "Part is in thermostat mode";
    }
    return false;
}

struct Case {
    int line;
    Prompt prompt;
    uint8_t scan_code;
    const char* key;
};

// Runs to the prompt, types the extended key (with each prefix), and checks
// that the prompt still waits with nothing sent to the part; then answers
// 'q', which must end the program.
TEST(PromptKeys, ExtendedKeysAreIgnoredWhole)
{
    const Case cases[] = {
        {__LINE__, Prompt::dialog, 0x4F, "End"},
        {__LINE__, Prompt::dialog, 0x51, "PgDn ('Q')"},
        {__LINE__, Prompt::dialog, 0x31, "Alt+N ('1')"},
        {__LINE__, Prompt::dialog, 0x71, "Alt+F10 ('q')"},
        {__LINE__, Prompt::error_screen, 0x71, "Alt+F10 ('q')"},
        {__LINE__, Prompt::error_screen, 0x51, "PgDn ('Q')"},
        {__LINE__, Prompt::link_loss, 0x43, "F9 ('C')"},
        {__LINE__, Prompt::link_loss, 0x53, "Del ('S')"},
        {__LINE__, Prompt::link_loss, 0x51, "PgDn ('Q')"},
        {__LINE__, Prompt::link_loss, 0x63, "Ctrl+F6 ('c')"},
        {__LINE__, Prompt::link_loss, 0x73, "Ctrl+Left ('s')"},
        {__LINE__, Prompt::link_loss, 0x71, "Alt+F10 ('q')"},
        {__LINE__, Prompt::thermostat_mode, 0x4D, "Right ('M')"},
        {__LINE__, Prompt::thermostat_mode, 0x6D, "Alt+F6 ('m')"},
        {__LINE__, Prompt::thermostat_mode, 0x51, "PgDn ('Q')"},
        {__LINE__, Prompt::thermostat_mode, 0x71, "Alt+F10 ('q')"},
    };
    for (const Case& c : cases) {
        for (int prefix : {0x00, 0xE0}) {
            SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.key << " with prefix 0x" << std::hex
                                            << prefix << " at the " << name_of(c.prompt));
            VirtualMachine vm;
            SimAdapter adapter(vm.clock, SimSettings{}, c.prompt != Prompt::link_loss);
            vm.attach(1, lpt1, &adapter);

            enum { reaching, typed, answered } stage = reaching;
            Console seen;
            size_t accesses_then = 0;
            bool waited = false;
            bool polled_after = false;
            vm.keys.on_empty = [&] {
                if (stage == reaching) {
                    vm.keys.push({prefix, c.scan_code});
                    accesses_then = vm.ports.accesses().size();
                    stage = typed;
                } else if (stage == typed) {
                    waited = true;
                    seen = vm.console();
                    EXPECT_EQ(vm.ports.accesses().size(), accesses_then) << "the key was taken for an answer";
                    vm.keys.type("q");
                    stage = answered;
                }
            };
            // A key taken for an answer that leads to the main screen ends the run there.
            vm.keys.on_poll = [&] {
                if (stage != reaching && vm.keys.empty()) {
                    polled_after = true;
                    vm.keys.type("\x1b");
                }
            };
            const char* arg = "x";
            if (c.prompt == Prompt::error_screen)
                arg = "3";  // no LPT3
            if (c.prompt == Prompt::link_loss)
                arg = "1";
            if (c.prompt == Prompt::thermostat_mode) {
                arg = "1";
                // START -> Up, Up, Left, Down, Down, Down: SWITCH MODE; Enter.
                for (int k : {72, 72, 75, 80, 80, 80})
                    vm.keys.extended(static_cast<uint8_t>(k));
                vm.keys.type("\r");
            }

            int status = -1;
            try {
                status = test::run_main(arg);
            } catch (const KeysExhausted&) {
                ADD_FAILURE() << "still waiting for a key";
            }
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(waited);
            EXPECT_FALSE(polled_after);
            EXPECT_TRUE(shows(c.prompt, seen));
            EXPECT_EQ(stage, answered);
            EXPECT_TRUE(vm.tones.tones().empty());
            if (c.prompt == Prompt::thermostat_mode) {
                EXPECT_TRUE(adapter.part().state().thermostat);  // 'q' leaves it there; nothing else switched it
            }
        }
    }
}

}  // namespace
}  // namespace qv
