/*
 * Checks that the network listener polls reachability about once a second and tells its callbacks
 * of a change before it updates its own field. The tests drive it through the static reachability
 * override, which replaces the machine's real answer.
 */
#include <gtest/gtest.h>

#include "device/Reachability.h"
#include "services/NetworkListener.h"
#include "support/GameFixture.h"

using namespace glowshot;
using State = device::Reachability::State;

class NetworkListenerTest : public testing_support::GameFixture {
protected:
    // Set before the game is built, so the listener's first check already finds a connection.
    void BeforeBuild() override { device::Reachability::overrideState = State::ViaLocalAreaNetwork; }
    void TearDown() override {
        device::Reachability::overrideState.reset();
        GameFixture::TearDown();
    }
};

TEST_F(NetworkListenerTest, ChangesAreRaisedOnceBeforeTheFieldChanges) {
    NetworkListener& net = *NetworkListener::instance;
    EXPECT_TRUE(net.isConnected) << "online at start: true in the first pass";
    std::vector<std::pair<bool, bool>> raised;  // value, isConnected when told
    net.OnConnectionStateChanged.push_back([&](bool v) { raised.emplace_back(v, net.isConnected); });
    device::Reachability::overrideState = State::NotReachable;
    RunFor(0.5);
    EXPECT_TRUE(raised.empty()) << "noticed at the next check, not before";
    // Brings the total to 1.05 s, just past the next check.
    RunFor(0.55);
    ASSERT_EQ(raised.size(), 1u);
    // The callback was given false while isConnected still read true.
    EXPECT_EQ(raised[0], std::make_pair(false, true));
    EXPECT_FALSE(net.isConnected);
    device::Reachability::overrideState = State::ViaCarrierDataNetwork;
    RunFor(0.3);
    device::Reachability::overrideState = State::NotReachable;  // lost and back between two checks
    RunFor(0.3);
    device::Reachability::overrideState = State::ViaLocalAreaNetwork;
    // The check falls after the brief loss, so a single change to true is raised.
    RunFor(1.0);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[1], std::make_pair(true, false));
    device::Reachability::overrideState.reset();
    const State real = device::Reachability::Current();  // this machine's own answer, read without failing
    EXPECT_NE(real, State::ViaCarrierDataNetwork) << "a desktop has no carrier network";
}
