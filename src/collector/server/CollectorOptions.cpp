/*
 * Turns the command line into the server's and the store's settings, or into one logged line and
 * an exit status. Checking happens in two stages. While CLI11 parses, small validators judge each
 * value alone; an empty string from one accepts the value, and other text is the reason for
 * refusing it. Then Parse checks what depends on several options, and reads the token, balance and
 * split inputs, stopping at the first problem. Options write straight into the settings, so a
 * failed parse may leave them partly filled.
 */
#include "collector/server/CollectorOptions.h"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "collector/store/ClickHouseStore.h"
#include "collector/server/CollectorLog.h"

namespace glowshot::collector {

namespace {

constexpr size_t kShortestToken = 16;  // bytes: a token a person could guess is no token

// Digits only, so signs, spaces and an empty text are refused before the conversion. At most 19
// digits are let through, and the largest such number, 9999999999999999999, still fits in 64 bits,
// so stoull cannot throw.
CLI::Validator Whole(uint64_t lowest, uint64_t highest) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            uint64_t v = 0;
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 20;
            if (digits) v = std::stoull(text);
            if (!digits || v < lowest || v > highest) {
                return fmt::format("must be a whole number from {} to {}, not {}", lowest, highest, CollectorLog::Quoted(text));
            }
            return {};
        },
        fmt::format("{}..{}", lowest, highest));
}

// The whole text must be the number: "5s" stops at the s and is refused. The range test is negated
// so that NaN, for which both comparisons are false, is refused too.
CLI::Validator Seconds() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(v >= 0.1 && v <= 3600)) {
                return fmt::format("must be a number of seconds from 0.1 to 3600, not {}", CollectorLog::Quoted(text));
            }
            return {};
        },
        "SECONDS");
}

// Takes only literal addresses: inet_pton looks no names up, so localhost is refused. Sixteen
// bytes hold the longer of the two kinds, IPv6.
CLI::Validator IpAddress() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            unsigned char bytes[16];
            if (inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1) return {};
            return fmt::format("must be an IPv4 or IPv6 address, not {}", CollectorLog::Quoted(text));
        },
        "ADDRESS");
}

// Checks length and characters, not form; 253 is the longest a DNS name may be. Brackets and
// colons are let in for addresses such as [::1].
CLI::Validator HostName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const bool plain = !text.empty() && text.size() <= 253 &&
                               text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-[]:") ==
                                   std::string::npos;
            return plain ? std::string() : fmt::format("must be a host name or address, not {}", CollectorLog::Quoted(text));
        },
        "NAME");
}

// A private key others can read is no longer private: refused rather than used.
bool KeyIsPrivate(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return true;  // the load names the missing file
    // Any permission bit for group or others refuses the key: 0640 & 077 leaves 040, while 0600
    // leaves 0.
    if ((st.st_mode & 077) == 0) return true;
    error = fmt::format("--key {}: readable by group or others (mode {:04o}); chmod 600 it", CollectorLog::Quoted(path),
                        st.st_mode & 07777);
    return false;
}

// The bare prefix sqlite: has 7 characters, so a longer text must name a file. A ClickHouse
// address is parsed here only for its error; the endpoint is dropped and the text kept.
CLI::Validator StoreUrl() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text == "sqlite" || (text.rfind("sqlite:", 0) == 0 && text.size() > 7)) return {};
            if (text.rfind("clickhouse", 0) == 0) {
                ClickHouseEndpoint e;
                std::string error;
                return ClickHouseEndpoint::Parse(text, e, error) ? std::string() : error;
            }
            return "must be sqlite, sqlite:FILE, clickhouse://host:port/db or clickhouses://host:port/db";
        },
        "URL");
}

// Parsed into a throwaway table just to judge the form; Parse reads the same texts again into the
// shared splits.
CLI::Validator AbSplitForm() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            AbSplits one;
            std::string error;
            return ParseAbSplit(text, one, error) ? std::string() : error;
        },
        "TEST=W1:W2");
}

// Line ends and spaces at the end are trimmed, so a file saved by an editor works; elsewhere they
// refuse the token. A refused token is cleared, so the settings do not keep one that failed.
bool ReadToken(const std::string& path, std::string& token, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("--dashboard-token-file: cannot read {}", CollectorLog::Quoted(path));
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    token = text.str();
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) token.pop_back();
    // The length 9 is given because the list starts with a zero byte, which would otherwise end
    // the string at once.
    const bool printable = token.find_first_of(std::string("\0\t\r\n ;,\"", 9)) == std::string::npos;
    if (token.size() < kShortestToken || !printable) {
        error = fmt::format("--dashboard-token-file: the token must be at least {} characters with no spaces, "
                            "quotes, commas or semicolons",
                            kShortestToken);
        token.clear();
        return false;
    }
    return true;
}

}  // namespace

// An unset and an empty variable count the same. Without XDG_DATA_HOME, a HOME of /home/u gives
// /home/u/.local/share/glowshot-collector; without either, the folder is relative to the working
// directory.
std::string CollectorOptions::DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/glowshot-collector";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/glowshot-collector";
}

// Returns true only when every check has passed. False also covers --help, so the caller must take
// the exit code from status, which is left untouched on success.
bool CollectorOptions::Parse(int argc, char** argv, int& status) {
    CLI::App app{"glowshot-collector: receives the analytics package's batches (POST /eventv5), stores each record "
                 "once, and serves the studio's dashboard"};
    ServerOptions& s = server;
    BatchLimits& l = s.limits;
    // Set before the options are declared: capture_default_str copies the value of that moment
    // into the help.
    store.dataDir = DefaultDataDir();
    app.add_option("--port", s.port, "Port to listen on (0: any free port)")->check(Whole(0, 65535))->capture_default_str();
    app.add_option("--listen", s.listen, "Address to listen on")->capture_default_str();
    app.add_option("--cert", s.certFile, "The TLS certificate (PEM)")->check(CLI::ExistingFile);
    app.add_option("--key", s.keyFile, "The TLS certificate's private key (PEM)")->check(CLI::ExistingFile);
    app.add_flag("--plain-http", s.plainHttp, "Serve plain http instead of TLS (on 127.0.0.1 only)");
    app.add_option("--data-dir", store.dataDir, "The collector's data folder (the embedded store lives here)")
        ->capture_default_str();
    app.add_option("--store", store.url,
                   "sqlite (default: records.sqlite in the data folder), sqlite:FILE, clickhouse://[user@]host:port/db "
                   "(loopback) or clickhouses://[user@]host:port/db (TLS)")
        ->check(StoreUrl())
        ->capture_default_str();
    app.add_option("--store-password-file", store.passwordFile, "ClickHouse: a file holding the user's password")
        ->check(CLI::ExistingFile);
    app.add_option("--store-ca-file", store.caFile, "ClickHouse over TLS: extra certificates to trust (PEM)")
        ->check(CLI::ExistingFile);
    // The store's own settings.
    app.add_flag("--check-store", store.checkStore,
                 "SQLite: check every page of the store at start, however large (a small one always is)");
    app.add_option("--store-group-rows", store.groupRows, "ClickHouse: rows an idle writer gathers at most before it inserts")
        ->check(Whole(1, 1000000))
        ->capture_default_str();
    app.add_option("--store-group-wait", store.groupWaitMs, "ClickHouse: the longest an idle writer gathers a group (ms)")
        ->check(Whole(0, 10000))
        ->capture_default_str();
    app.add_option("--allow-origin", s.allowedOrigins,
                   "A web origin whose pages may upload (CORS), e.g. https://play.example.com; repeatable; default none");
    app.add_option("--dashboard-token-file", tokenFile,
                   "Open the dashboard and /api/ to other than loopback clients that present this file's token "
                   "(Authorization: Bearer, or the link /?token=…)")
        ->check(CLI::ExistingFile);
    app.add_option("--balance", balanceFile, "glowshot-balance's --csv file of clear rates, drawn beside the players' funnel")
        ->check(CLI::ExistingFile);
    app.add_option("--ab-split", abSplitTexts,
                   "An A/B test's configured split, TEST=W1:W2[:W3...]: the weights (or percentages) of its groups 1, 2, "
                   "3... as the test was set up, e.g. levelEndInterstitial=1:1 or levelEndInterstitial=90:10; the "
                   "sample-ratio check reads the groups' sizes against it (group 0, outside the test, is left out); "
                   "repeatable, one a test; a test not given is taken as even")
        ->check(AbSplitForm());
    app.add_option("--max-body-bytes", l.maxBodyBytes, "Largest request body")->check(Whole(1024, 1ull << 31))->capture_default_str();
    app.add_option("--max-record-bytes", l.maxRecordBytes, "Largest record")->check(Whole(64, 16u << 20))->capture_default_str();
    app.add_option("--max-records", l.maxRecords, "Most records in one batch")->check(Whole(1, 1000000))->capture_default_str();
    app.add_option("--public-host", s.publicHosts,
                   "A name the dashboard answers to besides localhost, 127.0.0.1 and [::1] (the Host header; any "
                   "port); repeatable")
        ->check(HostName());
    app.add_option("--trusted-proxy", s.trustedProxies,
                   "The address of a proxy in front whose X-Forwarded-For names the client; repeatable; default none")
        ->check(IpAddress());
    // hardware_concurrency may give 0 when it cannot tell, which becomes 2; 64 cores become 16.
    // Only this default is clamped: --workers itself takes up to 256.
    s.workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 16);
    app.add_option("--workers", s.workers, "Threads serving every connection (a waiting connection holds none)")
        ->check(Whole(1, 256))
        ->capture_default_str();
    app.add_option("--handshake-timeout", s.handshakeSeconds, "Seconds for the whole TLS handshake")
        ->check(Seconds())
        ->capture_default_str();
    app.add_option("--header-timeout", s.headerSeconds, "Seconds for a request's whole header block")
        ->check(Seconds())
        ->capture_default_str();
    app.add_option("--idle-timeout", s.idleSeconds, "Seconds a kept connection may wait for its next request")
        ->check(Seconds())
        ->capture_default_str();
    app.add_option("--min-body-rate", s.minBodyBytesPerSecond,
                   "Bytes a second a body must average, after --header-timeout seconds of grace")
        ->check(Whole(1, 1u << 30))
        ->capture_default_str();
    app.add_option("--max-header-bytes", s.maxHeaderBytes, "Largest header block")
        ->check(Whole(1024, 1u << 20))
        ->capture_default_str();
    app.add_option("--max-header-fields", s.maxHeaderFields, "Most header fields in a request")
        ->check(Whole(8, 1000))
        ->capture_default_str();
    app.add_option("--max-connections", s.maxConnections, "Connections held at once; one more is closed at once")
        ->check(Whole(1, 1000000))
        ->capture_default_str();
    app.add_option("--max-connections-per-address", s.maxConnectionsPerAddress,
                   "Connections held at once from one address (a trusted proxy is not bound by it)")
        ->check(Whole(1, 1000000))
        ->capture_default_str();
    // CallForHelp is itself a ParseError, so it must be caught first, or --help would end as bad
    // input.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        status = app.exit(help);
        return false;
    } catch (const CLI::ParseError& e) {
        CollectorLog::Line(fmt::format("{} (see --help)", e.what()));
        status = kBadInput;
        return false;
    }
    // Always gives false, so a check can log, set the status and leave in one return.
    auto bad = [&](const std::string& line) {
        CollectorLog::Line(line);
        status = kBadInput;
        return false;
    };
    if (s.plainHttp) {
        if (app.count("--listen") == 0) s.listen = "127.0.0.1";
        if (s.listen != "127.0.0.1") {
            return bad(fmt::format("--listen {}: plain http is served on 127.0.0.1 only (give --cert and --key)",
                                   CollectorLog::Quoted(s.listen)));
        }
        if (!s.certFile.empty() || !s.keyFile.empty()) return bad("--plain-http takes no --cert or --key");
    } else if (s.certFile.empty() || s.keyFile.empty()) {
        return bad("--cert and --key are needed (or --plain-http, on 127.0.0.1 only)");
    } else if (std::string error; !KeyIsPrivate(s.keyFile, error)) {
        return bad(error);
    }
    // A record travels inside a body, so a larger record limit could never be reached. Equal
    // limits pass.
    if (l.maxRecordBytes > l.maxBodyBytes) return bad("--max-record-bytes must not be more than --max-body-bytes");
    if (store.url == "sqlite" && store.dataDir.empty()) return bad("--data-dir must not be empty");
    if (!tokenFile.empty()) {
        std::string error;
        if (!ReadToken(tokenFile, s.dashboardToken, error)) return bad(error);
    }
    if (!balanceFile.empty()) {
        std::string error;
        balance = BalanceModel::Load(balanceFile, error);
        if (!balance) return bad("--balance: " + error);
    }
    // Each text adds to the same splits, and the first one refused stops the start.
    for (const std::string& text : abSplitTexts) {
        if (std::string error; !ParseAbSplit(text, s.abSplits, error)) return bad("--ab-split: " + error);
    }
    // At least one batch of the largest allowed size fits in a write: with 500000 records a batch
    // it is 500000, with 1000 it stays at 100000.
    s.maxRecordsPerWrite = std::max<size_t>(l.maxRecords, 100000);
    return true;
}

}  // namespace glowshot::collector
