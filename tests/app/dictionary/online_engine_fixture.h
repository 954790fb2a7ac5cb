// Shared set-up of the web engine suites: an in-memory settings store whose
// host settings point the engines at a server on 127.0.0.1 that the test
// runs, and a fake reachability service the test may switch in.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/kd_settings_controller.h"
#include "platform/network_reachability.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "tests/platform/local_http_server.h"

namespace lexiscope::testing {

class OnlineEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& settings = foundation::KDSettingsController::sharedInstance();
        savedSettings_ = settings.settings();
        settings.setSettings(
            std::make_shared<platform::UserDefaults>(std::make_unique<platform::MemorySettingsBackend>()));
        ASSERT_GT(server_.port(), 0);
    }
    void TearDown() override {
        if (fakeInstalled_) platform::SetDefaultReachability(previousReachability_);
        foundation::KDSettingsController::sharedInstance().setSettings(savedSettings_);
    }

    // Points a host setting at the test's server.
    void PointAtServer(const char* key) {
        foundation::KDSettingsController::sharedInstance().setStringValue(Host(), key);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

    // Switches in the fake reachability service with every target unreachable.
    platform::FakeReachability& NetworkDown() {
        if (!fakeInstalled_) {
            previousReachability_ = platform::SetDefaultReachability(&fakeReachability_);
            fakeInstalled_ = true;
        }
        fakeReachability_.SetDefaultFlags(0u);
        return fakeReachability_;
    }

    // Request lines ("GET /path HTTP/1.1") the server received.
    std::vector<std::string> RequestLines() const {
        std::vector<std::string> lines;
        for (const std::string& head : server_.Heads()) lines.push_back(head.substr(0, head.find("\r\n")));
        return lines;
    }

    LocalHttpServer server_;
    platform::FakeReachability fakeReachability_;

private:
    std::shared_ptr<platform::UserDefaults> savedSettings_;
    platform::ReachabilityService* previousReachability_ = nullptr;
    bool fakeInstalled_ = false;
};

// Records the part-translated notifications while it lives.
class PartNotifications {
public:
    explicit PartNotifications(const std::string& name, const std::string& key) {
        token_ = platform::NotificationCenter::DefaultCenter().AddObserver(
            name, nullptr, [this, key](const platform::Notification& n) {
                auto it = n.userInfo.find(key);
                parts.push_back(it != n.userInfo.end() ? std::any_cast<std::string>(it->second) : "?");
            });
    }
    ~PartNotifications() { platform::NotificationCenter::DefaultCenter().RemoveObserver(token_); }
    std::vector<std::string> parts;

private:
    platform::ObserverToken token_ = 0;
};

}  // namespace lexiscope::testing
