#pragma once
// A crash of a command leaves the bench as a quit would where it can: the
// trace written out, no GPIO line driven. Then the crash's own default action
// runs, so a core dump and the shell's report are as without the handler.

namespace qv::ctl {

// Once, before the bench is opened.
void install_crash_handlers();

}  // namespace qv::ctl
