#pragma once

namespace qv {

// Serves one waiting key of the main screen.
void perform_op(int* op, int* th, int* tl, int* config_old, int* config_new, int* done, int* restart);
// The thermostat-mode prompt; returns its answer.
signed char switch_mode();

}  // namespace qv
