// Counts what several processes taking one collector's rows at once receive:
//   ctrlqueue_race_measure [workers rows completeEvery repeats lockWaitMs]
// MON_DB and MON_PG_STATE choose the database as for the tests.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "race.h"
#include "testdb.h"

// Runs the race through the Qel variant and then the Hv variant, repeats times each, and prints
// one line of counts per run. Missing arguments default to 8 workers, 500 rows, no completion, 3
// repeats and a 10000 ms lock wait; atoi reads a non-numeric one as 0. Lost counts rows that left
// state 0 yet reached no worker. State2-put-back counts rows that should be completed but end in
// state 1: with completeEvery 2, row 4 ending in state 1 counts once. Only the first five errors
// are printed, and a schema failure exits with 1 before any run.
int main(int argc, char **argv) {
    auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    const int workers = arg(1, 8), rows = arg(2, 500), completeEvery = arg(3, 0), repeats = arg(4, 3);
    const int lockWaitMs = arg(5, 10000);  // SQLite only
    const testdb::Backend backend = testdb::SelectedBackend();
    testdb::TestDatabase db(backend);
    std::string error;
    if (!db.CreateSchema(error)) {
        std::fprintf(stderr, "%s: %s\n", testdb::BackendName(backend), error.c_str());
        return 1;
    }
    for (race::Variant v : {race::Variant::Qel, race::Variant::Hv}) {
        for (int r = 0; r < repeats; ++r) {
            race::Setup s{v, workers, rows, completeEvery};
            race::Outcome o = race::Run(db, s, lockWaitMs);
            int deliveries = 0, twice = 0, lost = 0, pending = 0, reverted = 0;
            for (const auto &[number, who] : o.received) {
                deliveries += static_cast<int>(who.size());
                if (who.size() > 1) ++twice;
            }
            for (const auto &[number, row] : o.rows) {
                if (row.state == 0) ++pending;
                if (row.state != 0 && o.received.count(number) == 0) ++lost;
                if (completeEvery > 0 && number % completeEvery == 0 && row.state == 1) ++reverted;
            }
            std::printf("%-10s %-3s workers=%d rows=%d: records=%d duplicates=%d rows-received-twice-or-more=%d "
                        "lost=%d pending=%d state2-put-back=%d other-collector=%d errors=%zu %.2fs\n",
                        testdb::BackendName(backend), race::VariantName(v), workers, rows, deliveries,
                        o.Duplicates(), twice, lost, pending, reverted, o.otherCollectorTaken, o.errors.size(),
                        o.seconds);
            for (size_t i = 0; i < o.errors.size() && i < 5; ++i) std::printf("  %s\n", o.errors[i].c_str());
        }
    }
    return 0;
}
