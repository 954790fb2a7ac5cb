// The recently-used cache: what is kept and in which order.
#include "app/foundation/kd_data_cache_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using lexiscope::foundation::KDDataCacheController;

namespace {

using Cache = KDDataCacheController<int>;

// Replays scripted sets and gets on a small cache, then compares both of its views: the list of
// keys by age and the map of stored objects. The two have to agree at all times, since a key
// dropped from one must leave the other too. Further tests look at the answers after eviction, at
// clearing, and at the same agreement when several threads share one cache.
struct Step {
    char op;          // 's' set, 'g' get
    std::string key;
    int value;        // the value set
};

struct LruCase {
    const char* name;
    int64_t capacity;
    std::vector<Step> steps;
    std::vector<std::string> age;  // expected keys, most recent first
    std::map<std::string, int> objects;
};

class LruCaseTest : public ::testing::TestWithParam<LruCase> {};

TEST_P(LruCaseTest, KeepsTheMostRecentKeys) {
    const LruCase& c = GetParam();
    Cache cache(c.capacity);
    // The value a get returns is ignored here; only its effect on the order counts.
    for (const Step& s : c.steps) {
        if (s.op == 's') cache.setObject(s.value, s.key);
        else cache.objectForKey(s.key);
    }
    EXPECT_EQ(cache.cacheAge(), c.age);
    EXPECT_EQ(cache.cacheDictionary(), c.objects);
}

// In the second row the order after two sets is K2, K1. The get turns it into K1, K2, so setting
// K3 pushes out K2 and leaves K3, K1.
INSTANTIATE_TEST_SUITE_P(
    Capacity2, LruCaseTest,
    ::testing::Values(
        LruCase{"ThirdSetDropsTheFirst", 2, {{'s', "K1", 1}, {'s', "K2", 2}, {'s', "K3", 3}},
                {"K3", "K2"}, {{"K2", 2}, {"K3", 3}}},
        LruCase{"AGetMakesAKeyRecent", 2, {{'s', "K1", 1}, {'s', "K2", 2}, {'g', "K1", 0}, {'s', "K3", 3}},
                {"K3", "K1"}, {{"K1", 1}, {"K3", 3}}},
        LruCase{"SettingTheMostRecentKeyAgainReplacesIt", 2, {{'s', "K1", 1}, {'s', "K2", 2}, {'s', "K2", 20}},
                {"K2", "K1"}, {{"K1", 1}, {"K2", 20}}},
        LruCase{"SettingAnOlderKeyAgainMovesItToTheFront", 2, {{'s', "K1", 1}, {'s', "K2", 2}, {'s', "K1", 10}},
                {"K1", "K2"}, {{"K1", 10}, {"K2", 2}}},
        LruCase{"AGetOfAMissingKeyChangesNothing", 2, {{'s', "K1", 1}, {'s', "K2", 2}, {'g', "K9", 0}},
                {"K2", "K1"}, {{"K1", 1}, {"K2", 2}}},
        LruCase{"CapacityZeroKeepsNothing", 0, {{'s', "K1", 1}, {'g', "K1", 0}}, {}, {}},
        LruCase{"NegativeCapacityKeepsNothing", -3, {{'s', "K1", 1}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataCacheControllerTest, AnswersForKeysAfterEviction) {
    Cache cache(2);
    cache.setObject(1, "K1");
    cache.setObject(2, "K2");
    cache.setObject(3, "K3");
    EXPECT_EQ(cache.objectForKey("K1"), std::nullopt);
    EXPECT_EQ(cache.objectForKey("K2"), 2);
    EXPECT_EQ(cache.objectForKey("K3"), 3);
    EXPECT_EQ(cache.cacheCapacity(), 2);
}

TEST(DataCacheControllerTest, RemoveAllObjectsEmptiesBoth) {
    Cache cache(50);
    // Sixty sets into fifty places push out text_0 to text_9, which makes text_10 the oldest key
    // left.
    for (int i = 0; i < 60; ++i) cache.setObject(i, "text_" + std::to_string(i));
    EXPECT_EQ(cache.cacheAge().size(), 50u);
    EXPECT_EQ(cache.cacheDictionary().size(), 50u);
    EXPECT_EQ(cache.objectForKey("text_9"), std::nullopt);
    EXPECT_EQ(cache.objectForKey("text_10"), 10);
    cache.removeAllObjects();
    EXPECT_TRUE(cache.cacheAge().empty());
    EXPECT_TRUE(cache.cacheDictionary().empty());
}

TEST(DataCacheControllerTest, ListAndMapStayInStepUnderThreads) {
    Cache cache(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // Thirteen possible keys compete for eight places, so the threads keep evicting
                // each other's entries while others read.
                const std::string key = "k" + std::to_string((i * 7 + t) % 13);
                if (i % 3 == 0) cache.objectForKey(key);
                else cache.setObject(i, key);
            }
        });
    }
    // The list and the map are fetched by two separate calls, so the writers must have finished
    // before the two can be compared.
    for (auto& th : threads) th.join();
    const auto age = cache.cacheAge();
    const auto map = cache.cacheDictionary();
    // Every thread sets all thirteen keys at some point, so the cache has been filled, and an
    // eviction only makes room for a new entry.
    EXPECT_EQ(age.size(), 8u);
    ASSERT_EQ(map.size(), age.size());
    for (const auto& key : age) EXPECT_EQ(map.count(key), 1u) << key;
}

}  // namespace
