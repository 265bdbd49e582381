#include "e2e/interactive_bash.h"

#include <string>

namespace qv::e2e {

TmuxSession interactive_bash(const TmuxSession::Env& extra)
{
    TmuxSession::Env env{{"QV7734_PORTS", "sim"}, {"LANG", "C.UTF-8"}, {"PS1", "$ "}, {"HISTFILE", "/dev/null"}};
    for (const auto& [k, v] : extra)
        env[k] = v;
    const std::string bin = QV7734CTL_BINARY;
    // Through env: tmux gives the window the server's PATH whatever -e says.
    return TmuxSession({"env", "PATH=" + bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin", "bash", "--norc", "--noprofile", "-i"},
                       env);
}

}  // namespace qv::e2e
