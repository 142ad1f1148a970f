/*
 * Pins down which collector addresses are accepted and the exact line that explains each refusal.
 * A table of addresses runs through CollectorAddress directly, and one further test starts the
 * demo program with a malformed address to see that the same text reaches its error output.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ProgramPath.h"
#include "analytics/CollectorAddress.h"
#include "support/TempDir.h"

using Zentrofa::Analytics::CollectorAddress;

namespace {

// The problem field has three forms: empty for a usable address, "-" for a refusal whose line ends
// after the quoted address, and any other text for a refusal that goes on with a colon and that
// reason.
struct AddressCase {
    const char* what;
    const char* address;
    const char* problem;  // the line's tail after "must be an https address, not ...", empty when usable
};

// GoogleTest finds this overload by argument lookup and uses it to name the case in failure
// output, where it would otherwise dump the struct's bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.what << ": " << c.address; }

class CollectorAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CollectorAddressTest, IsUsableOrSaysWhyNotInOneLine) {
    const AddressCase& c = GetParam();
    const std::string problem = CollectorAddress::Problem(c.address);
    // The two entry points must agree: an address is usable exactly when no problem is reported
    // for it.
    EXPECT_EQ(CollectorAddress::Usable(c.address), problem.empty());
    if (*c.problem == 0) {
        EXPECT_EQ(problem, "");
    } else if (std::string(c.problem) == "-") {
        EXPECT_EQ(problem, std::string("must be an https address, not \"") + c.address + "\"");
    } else {
        EXPECT_EQ(problem, std::string("must be an https address, not \"") + c.address + "\": " + c.problem);
    }
}

// The port cases sit on the edges of the range: 0 and 65536 are both refused. The lambda at the
// end turns each what into part of the test's name, so these must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Addresses, CollectorAddressTest,
    ::testing::Values(AddressCase{"host", "https://collector.example", ""},
                      AddressCase{"host_port_path", "https://collector.example:8443/api/", ""},
                      AddressCase{"upper_case_scheme", "HTTPS://127.0.0.1:9", ""},
                      AddressCase{"ipv6", "https://[::1]:8443", ""},
                      AddressCase{"ipv6_with_a_zone", "https://[fe80::1%25eth0]", ""},
                      AddressCase{"plain_http", "http://collector.example", "-"},
                      AddressCase{"no_scheme", "collector.example", "-"},
                      AddressCase{"empty", "", "-"},
                      AddressCase{"unclosed_ipv6", "https://[::1", "no \"]\" closes its IPv6 host"},
                      AddressCase{"not_ipv6", "https://[collector]", "its IPv6 host is not an IPv6 address"},
                      AddressCase{"text_after_ipv6", "https://[::1]x", "only a port may follow its IPv6 host"},
                      AddressCase{"no_host", "https://", "it names no host"},
                      AddressCase{"no_host_before_a_port", "https://:443", "it names no host"},
                      AddressCase{"empty_port", "https://collector.example:", "its port is empty"},
                      AddressCase{"port_zero", "https://collector.example:0", "its port is not a number from 1 to 65535"},
                      AddressCase{"port_too_large", "https://collector.example:65536", "its port is not a number from 1 to 65535"},
                      AddressCase{"port_not_a_number", "https://collector.example:https", "its port is not a number from 1 to 65535"},
                      AddressCase{"space", "https://collector example", "it holds a space or a control character"},
                      AddressCase{"query", "https://collector.example/?key=1", "a base address has no query or fragment"},
                      AddressCase{"host_character", "https://collector<example>", "its host holds a character a host name cannot"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CollectorAddressProgramTest, TheDemoRefusesAMalformedAddressAtStartInOneLine) {
    testing_support::TempDir work;
    const std::string err = work.File("err");
    // The address is in single quotes so that the shell passes its bracket on untouched. Standard
    // output is dropped and the error output goes to a file, which is compared whole below.
    const std::string command = testing_support::ProgramPath("glowshot-analytics-demo") + " --headless --data-dir " +
                                work.path() + " --seconds 0 --collector 'https://[::1' >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only for a process that ended by itself, so a crash by signal
    // has to stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::stringstream text;
    text << std::ifstream(err).rdbuf();
    EXPECT_EQ(text.str(), "error: --collector must be an https address, not \"https://[::1\": no \"]\" closes its IPv6 host\n");
}

}  // namespace
