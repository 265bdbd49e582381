/*
 * Sets up and runs the serve command in two steps: prepare_serve checks the options and binds the
 * socket, then run_serve starts the HTTP server and reads the ports on the calling thread. Each
 * reading goes from a port's PartFeed through the loop into the MetricsStore, and a scrape takes
 * it from there through Exposition. The store is what the two sides share; the feeds belong to the
 * loop alone.
 */
#include "ctl/serve/serve.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/log/reading_loop.h"
#include "ctl/serve/http/http_server.h"
#include "ctl/serve/part_feed.h"
#include "ctl/serve/process_metrics.h"
#include "ctl/serve/serve_metrics.h"
#include "machine/version.h"

namespace qv::ctl {
namespace {

// Two threads share one heap: a scrape allocates little, and a second heap
// would hold memory of its own for good.
constexpr int heaps = 1;

// The text of one scrape: the readings, the process, and how long it took
// to gather them.
class Exposition {
public:
    explicit Exposition(std::shared_ptr<MetricsStore> store)
        : store_(std::move(store)),
          took_(prometheus::BuildGauge()
                    .Name("qv7734_scrape_duration_seconds")
                    .Help("seconds this scrape took to gather the readings and the process metrics")
                    .Register(registry_)
                    .Add({}))
    {
    }

    std::string text()
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<prometheus::MetricFamily> all = store_->Collect();
        std::vector<prometheus::MetricFamily> process = process_.Collect();
        all.insert(all.end(), process.begin(), process.end());
        // Set before the registry is collected, so that a scrape reports its own duration and not
        // the one before. Turning the families into text is not counted.
        took_.Set(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::vector<prometheus::MetricFamily> own = registry_.Collect();
        all.insert(all.end(), own.begin(), own.end());
        std::ostringstream out;
        prometheus::TextSerializer().Serialize(out, all);
        return out.str();
    }

    // True once any port has a reading recorded, even a lost one: it tells that the loop has
    // begun, not that a part answers.
    bool ready() const
    {
        for (const PortMetrics& p : store_->snapshot())
            if (p.read)
                return true;
        return false;
    }

private:
    std::shared_ptr<MetricsStore> store_;
    ProcessMetrics process_;
    // Must stay declared before took_: members are initialised in this order, and the gauge is
    // registered in, and owned by, this registry.
    prometheus::Registry registry_;
    prometheus::Gauge& took_;
};

}  // namespace

Result<ServeSetup> prepare_serve(const ServeOptions& options)
{
    Result<ListenAddress> address = parse_listen(options.listen);
    if (!address)
        return Error{address.error()};
    ServeSetup setup;
    if (!options.web_config.empty()) {
        Result<WebConfig> web = read_web_config(options.web_config);
        if (!web)
            return Error{"--web.config.file: " + web.error()};
        setup.web = *web;
    }
    // Bound last, so that a bad address or web configuration is refused while there is no socket
    // to close.
    Result<int> fd = open_listener(*address);
    if (!fd)
        return Error{fd.error()};
    setup.listen_fd = *fd;
    if (!address->loopback && !setup.web.tls)
        message("serve: listening on " + options.listen +
                " beyond this machine without TLS: anyone who reaches it reads the metrics "
                "(--web.config.file gives TLS and passwords)");
    return setup;
}

int run_serve(const ServeOptions& options, ServeSetup setup, const std::vector<int>& ports, CtlClock& clock)
{
    // Set before the server starts, since glibc may give a new thread a heap of its own when it
    // first allocates.
    mallopt(M_ARENA_MAX, heaps);
    const auto store =
        std::make_shared<MetricsStore>(ports, options.start ? Conversions::kept_going : Conversions::left_alone);
    // The server's callbacks each hold a share of this, and through it of the store, so both
    // outlive this function's return while the server's thread runs on.
    const auto exposition = std::make_shared<Exposition>(store);
    // Stopped only as the process ends, right after the loop.
    static std::unique_ptr<HttpServer> server;
    Result<std::unique_ptr<HttpServer>> started = HttpServer::start(
        setup.listen_fd,
        HttpSite{program_name, QV7734_VERSION, [exposition] { return exposition->text(); },
                 [exposition] { return exposition->ready(); }},
        setup.web);
    if (!started)
        return fail(exit_usage, "cannot listen on " + options.listen + ": " + started.error());
    server = std::move(*started);
    std::vector<PartFeed> feeds;
    for (int port : ports)
        feeds.emplace_back(port, options.start);
    // Takes only a port from `ports`, the list that both the feeds and the loop are made from. The
    // reference stays good because no feed is added after the loop above.
    const auto feed_of = [&](int port) -> PartFeed& {
        return *std::find_if(feeds.begin(), feeds.end(), [&](const PartFeed& f) { return f.port() == port; });
    };
    ReadingLoop loop(clock, ports, options.interval_s, [&](int port) { return feed_of(port).read(); });
    std::vector<uint64_t> disagreements;
    loop.run([&](const std::vector<LogRow>& rows) {
        // Filled in the order of the rows, because record pairs the two lists by index: rows for
        // ports 1 and 3 need the count of port 1, then that of port 3.
        disagreements.clear();
        for (const LogRow& row : rows)
            disagreements.push_back(feed_of(row.port).disagreements());
        store->record(rows, disagreements);
        return true;
    });
    return exit_done;
}

}  // namespace qv::ctl
