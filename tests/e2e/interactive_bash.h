#pragma once
// An interactive bash on a real terminal with nothing of the user's, a
// plain prompt, and the companion on its PATH by its own name, on the
// simulated bench unless `extra` says otherwise.

#include "e2e/tmux_session.h"

namespace qv::e2e {

TmuxSession interactive_bash(const TmuxSession::Env& extra = {});

}  // namespace qv::e2e
