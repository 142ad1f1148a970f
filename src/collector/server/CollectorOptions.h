#pragma once
// glowshot-collector's command line: every option, its default and its
// check. A bad option is one line naming it, and exit status 2.
#include <optional>
#include <string>
#include <vector>

#include "collector/dashboard/BalanceModel.h"
#include "collector/server/CollectorServer.h"
#include "collector/store/RecordStore.h"

namespace glowshot::collector {

struct CollectorOptions {
    static constexpr int kBadInput = 2;

    ServerOptions server;
    StoreSettings store;
    std::string balanceFile, tokenFile;
    std::vector<std::string> abSplitTexts;  // each --ab-split as given; parsed into server.abSplits
    std::optional<BalanceModel> balance;  // read from balanceFile

    // False when the program should stop with `status`: 0 after --help, 2 after the bad option's line.
    bool Parse(int argc, char** argv, int& status);

    static std::string DefaultDataDir();
};

}  // namespace glowshot::collector
