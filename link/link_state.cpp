#include "link/link_state.h"

#include <utility>

namespace qv {

LinkState link_state;

LinkScope::LinkScope() : saved_(std::exchange(link_state, LinkState{})) {}

LinkScope::~LinkScope()
{
    link_state = saved_;
}

}  // namespace qv
