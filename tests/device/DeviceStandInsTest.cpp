/*
 * Tests the identifiers and the attribution notice by calling static functions. Calling the same
 * function again is the main check: it shows what is kept, what is made anew and what happens a
 * single time. Before the test body runs, the fixture points the data path and the preferences at
 * a folder of the test's own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "device/Attribution.h"
#include "device/DeviceInfo.h"
#include "scene/ProcessState.h"
#include "support/TempDir.h"

using glowshot::device::Attribution;
using glowshot::device::DeviceInfo;
namespace fs = std::filesystem;

class DeviceStandInsTest : public ::testing::Test {
protected:
    void SetUp() override {
        glowshot::ProcessState::Reset();
        engine::Application::SetPersistentDataPath(data.path());
        engine::PlayerPrefs::Open(data.path());
    }
    // `data` is a member and outlives this call, so the preferences close before their folder
    // object goes.
    void TearDown() override { engine::PlayerPrefs::Close(); }
    testing_support::TempDir data;
};

TEST_F(DeviceStandInsTest, TheAdvertisingIdIsAUuidKeptOutsideThePreferences) {
    const auto id = DeviceInfo::AdvertisingIdentifier();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << *id;
    engine::PlayerPrefs::DeleteAll();  // the player clears the game's data
    EXPECT_EQ(DeviceInfo::AdvertisingIdentifier(), id) << "as on a phone, clearing preferences keeps it";

    // Truncating replaces the whole content. The next call must read the file again; an answer
    // from memory would still equal `id`.
    std::ofstream(fs::path(data.path()) / DeviceInfo::kAdvertisingIdFile, std::ios::trunc) << "garbage\n";
    const auto fresh = DeviceInfo::AdvertisingIdentifier();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, id) << "a damaged file gives a new identifier";
    EXPECT_EQ(DeviceInfo::AdvertisingIdentifier(), fresh);
}

TEST_F(DeviceStandInsTest, TheDeviceIdIsStableAndNeverTheRawMachineId) {
    const std::string id = DeviceInfo::DeviceIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    EXPECT_EQ(DeviceInfo::DeviceIdentifier(), id);
    std::string machine;
    std::ifstream("/etc/machine-id") >> machine;
    // A missing file leaves `machine` empty, and find("") returns 0, which would fail the check
    // for no reason.
    if (!machine.empty()) {
        EXPECT_EQ(id.find(machine), std::string::npos) << "the machine id is confidential";
    }
}

TEST_F(DeviceStandInsTest, AttributionArrivesOnceAfterStartUpAndNotBefore) {
    int heard = 0;
    Attribution::onAttribution = [&] { ++heard; };
    Attribution::text = "campaign=spring";
    Attribution::Start();
    EXPECT_EQ(Attribution::Query(), "") << "nothing is known before the first update";
    Attribution::Update();
    // The second update shows that the notice is not repeated.
    Attribution::Update();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(Attribution::Query(), "campaign=spring");

    Attribution::text.clear();  // no attribution configured: no notification at all
    Attribution::Start();
    Attribution::Update();
    EXPECT_EQ(heard, 1);
}
