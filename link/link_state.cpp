/*
 * Keeps the current link as a pointer that each scope swaps and restores, so scopes must nest.
 */
#include "link/link_state.h"

namespace qv {
namespace {

LinkState program_link;
LinkState* current = &program_link;

}  // namespace

LinkState& link()
{
    return *current;
}

LinkScope::LinkScope() : previous_(current)
{
    current = &own_;
}

LinkScope::~LinkScope()
{
    current = previous_;
}

}  // namespace qv
