// glowshot-collector-load: plays simulated installs concurrently against a
// collector and reports records/s stored, request latency and the exact
// count check (distinct records sent = records stored). Several collectors
// in front of one store share the installs. Exit status 1 when a record was
// lost or stored twice.
#include <CLI/CLI.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "collector/load/LoadRun.h"

using namespace glowshot::collector;

// Exits with 0 after --help or when the run stored each distinct record exactly once, 2 for a bad
// command line or token file path, and 1 otherwise.
int main(int argc, char** argv) {
    CLI::App app{"Plays N simulated installs against a glowshot-collector over its real wire and checks that every "
                 "distinct record is stored exactly once"};
    LoadOptions o;
    std::string tokenFile;
    std::vector<std::string> collectors;
    // Both spellings fill the same list: "--collector A,B --collector C" gives three entries, in
    // that order.
    app.add_option("--collector", collectors,
                   "The collector's base address, https://host:port; repeated or comma-separated, the clients spread "
                   "over several (one store behind them) and resend through the next")
        ->required()
        ->delimiter(',');
    app.add_option("--ca-file", o.caFile, "Extra certificates to trust (PEM), for a self-made one")->check(CLI::ExistingFile);
    app.add_option("--dashboard-token-file", tokenFile, "The collector's dashboard token, for the count from another machine")
        ->check(CLI::ExistingFile);
    app.add_option("--installs", o.installs, "Simulated installs")->check(CLI::Range(1, 10000000))->capture_default_str();
    app.add_option("--clients", o.clients, "Concurrent clients (one connection each)")->check(CLI::Range(1, 4096))
        ->capture_default_str();
    app.add_option("--records", o.recordsPerInstall, "Records each install logs")->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--batch", o.recordsPerBatch, "Average records per batch (1 to twice this)")->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--resend", o.resendShare, "Share of confirmed batches sent once more")->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--seed", o.seed, "Random seed: the same seed sends the same records")->capture_default_str();
    app.add_option("--app", o.appId, "The records' app_id (default: one of this run's own)");
    // CLI11 derives its help exception from ParseError, so the help handler has to come first; the
    // other way round, --help would print an error and exit with 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& e) {
        fmt::print(stderr, "glowshot-collector-load: {} (see --help)\n", e.what());
        return 2;
    }
    // LoadOptions takes the addresses as one comma-separated string, so the list that CLI11 split
    // is joined again here.
    o.collector = fmt::format("{}", fmt::join(collectors, ","));
    // Only line ends at the end of the file are dropped, so a token saved with a final newline
    // still matches; spaces stay part of it. Without the option the token keeps its default.
    if (!tokenFile.empty()) {
        std::ifstream in(tokenFile);
        std::stringstream text;
        text << in.rdbuf();
        o.dashboardToken = text.str();
        while (!o.dashboardToken.empty() && (o.dashboardToken.back() == '\n' || o.dashboardToken.back() == '\r')) {
            o.dashboardToken.pop_back();
        }
    }
    // Progress and errors go to stderr, which leaves the summary alone on stdout.
    fmt::print(stderr, "glowshot-collector-load: {} installs × {} records, {} clients, against {}\n", o.installs,
               o.recordsPerInstall, o.clients, fmt::join(collectors, " and "));
    const LoadReport report = LoadRun(o).Run();
    fmt::print("{}\n", report.Summary());
    if (!report.error.empty()) fmt::print(stderr, "glowshot-collector-load: {}\n", report.error);
    // A negative stored count fails the run by itself, even when lost and duplicated both come out
    // as 0.
    return report.stored >= 0 && report.lost() == 0 && report.duplicated() == 0 ? 0 : 1;
}
