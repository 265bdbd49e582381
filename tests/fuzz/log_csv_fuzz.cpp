// Any text as a log to chart: it is read or refused with a message, and a
// log that is read is drawn, in bounded time.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ctl/plot/plot_data.h"
#include "ctl/plot/plot_svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto log = qv::ctl::read_log_csv(text);
    if (log)
        static_cast<void>(qv::ctl::plot_svg(*log));
    return 0;
}
