/*
 * Calls the polling loop with a hand-built argument list and turns a KeysExhausted exception into
 * -1.
 */
#include "support/run_main.h"

#include <string>

#include "control/polling.h"
#include "machine/virtual/virtual_machine.h"

namespace qv::test {

int run_main(const char* arg)
{
    char name[] = "qv7734";
    // argv needs writable characters, so the argument is copied into a string that outlives the
    // call.
    std::string given = arg ? arg : "";
    char* argv[] = {name, arg ? given.data() : nullptr, nullptr};
    return qv::run_polling_loop(arg ? 2 : 1, argv);
}

int run_main_until_keys_run_out(const char* arg)
{
    try {
        return run_main(arg);
    } catch (const KeysExhausted&) {
        return -1;
    }
}

}  // namespace qv::test
