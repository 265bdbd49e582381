#pragma once

namespace qv {

// The link-loss prompt; returns the key byte that answered it.
int comm_switch();

// The program's run on a machine already set up: start-up and port
// selection, the polling loop, shutdown. Returns the exit status.
int run_polling_loop(int argc, char** argv);

}  // namespace qv
