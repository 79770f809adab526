// Four processes, each on its own connection, take 300 pending rows of one
// collector at the same moment, through each variant. Every row must reach
// exactly one of them and end marked by that one; the receivers complete
// every second row with state 2, which no late caller may put back.
// Repeated, since a lost race shows only now and then.
#include <gtest/gtest.h>

#include <string>

#include "race.h"
#include "testdb.h"

namespace {

class RaceTest : public ::testing::TestWithParam<race::Variant> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testdb::TestDatabase>(testdb::SelectedBackend());
        std::string error;
        ASSERT_TRUE(db_->CreateSchema(error)) << error;
    }
    std::unique_ptr<testdb::TestDatabase> db_;
};

TEST_P(RaceTest, EveryRowReachesExactlyOneProcessAndKeepsItsCompletion) {
    const race::Setup setup{GetParam(), 4, 300, 2};
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Locks are waited for, as a host's connection does by default.
        race::Outcome o = race::Run(*db_, setup, 10000);
        std::string errors;
        for (const std::string &e : o.errors) errors += e + "\n";
        ASSERT_TRUE(o.errors.empty()) << errors;

        std::string wrong;
        for (int n = 1; n <= setup.rows; ++n) {
            auto got = o.received.find(n);
            size_t times = got == o.received.end() ? 0 : got->second.size();
            const race::Row &row = o.rows[n];
            const int state = n % 2 == 0 ? 2 : 1;
            if (times != 1) {
                wrong += "row " + std::to_string(n) + " received " + std::to_string(times) + " times\n";
            } else if (row.state != state || row.time != race::WorkerStamp(got->second[0])) {
                wrong += "row " + std::to_string(n) + " ends in state " + std::to_string(row.state) + " at " +
                         row.time + ", received by worker " + std::to_string(got->second[0]) + "\n";
            }
        }
        EXPECT_TRUE(wrong.empty()) << wrong;
        EXPECT_EQ(o.received.size(), static_cast<size_t>(setup.rows)) << "records of rows never queued";
        EXPECT_EQ(o.otherCollectorTaken, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, RaceTest, ::testing::Values(race::Variant::Qel, race::Variant::Hv),
                         [](const auto &info) { return std::string(race::VariantName(info.param)); });

}  // namespace
