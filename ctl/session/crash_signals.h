#pragma once
// A crash of a command, or SIGQUIT, leaves the bench as a quit would where it
// can: the trace written out, no GPIO line driven, no control pipe it made.
// Then the signal's own default action runs, so a core dump and the shell's
// report are as without the handler.

namespace qv::ctl {

// Once, before the bench is opened.
void install_crash_handlers();

}  // namespace qv::ctl
