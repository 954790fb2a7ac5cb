// A fresh, empty settings store and a scratch documents folder for one test:
// the shared settings store is pointed at an in-memory store, the standard
// folders at the scratch folder; both are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/foundation/kd_path_controller.h"
#include "app/foundation/kd_settings_controller.h"
#include "platform/user_defaults.h"
#include "tests/platform/temp_folder.h"

namespace lexiscope::testing {

class EmptySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<platform::MemorySettingsBackend>();
        backend_ = owned.get();
        previous_ = foundation::KDSettingsController::sharedInstance().settings();
        foundation::KDSettingsController::sharedInstance().setSettings(
            std::make_shared<platform::UserDefaults>(std::move(owned)));
        platform::StandardFolders folders;
        folders.home = folder_.path();
        folders.documents = folder_ / "Documents";
        folders.config = folder_ / "config";
        folders.data = folder_ / "data";
        folders.cache = folder_ / "cache";
        folders.temp = folder_.path() + "/";
        foundation::KDPathController::setStandardFolders(folders);
    }
    void TearDown() override {
        foundation::KDPathController::setStandardFolders(std::nullopt);
        foundation::KDSettingsController::sharedInstance().setSettings(previous_);
    }

    TempFolder folder_;
    platform::MemorySettingsBackend* backend_ = nullptr;
    std::shared_ptr<platform::UserDefaults> previous_;
};

}  // namespace lexiscope::testing
