#pragma once
// The program's entry point called in the test's own process, on whatever
// machine the test has set up, as `qv7734 ARG`.

namespace qv::test {

// Its exit status; a null `arg` runs it with no argument at all.
int run_main(const char* arg = "1");

// The same, or -1 when the keyboard script runs dry while the program
// still waits for a key.
int run_main_until_keys_run_out(const char* arg = "1");

}  // namespace qv::test
