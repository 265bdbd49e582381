#pragma once

namespace qv {

// The link-loss prompt; returns the key byte that answered it.
int comm_switch();

}  // namespace qv
