// Several processes taking one collector's control-queue rows at the same
// moment, each on its own connection, as collector hosts on different
// machines do. Shared by the race test and the measuring program.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "testdb.h"

namespace race {

enum class Variant { Qel, Hv };
const char *VariantName(Variant v);

struct Setup {
    Variant variant = Variant::Qel;
    int workers = 4;
    int rows = 300;  // pending rows 1..rows of collector 7
    // A worker completes each row it receives whose number is a multiple of
    // this with state 2, as the platform does on a reply; 0: none.
    int completeEvery = 0;
};

struct Row {
    int state = -1;
    std::string time;  // CompleteTime, first 19 characters
};

struct Outcome {
    // Row number -> the workers that received its record, one entry per time.
    std::map<int, std::vector<int>> received;
    std::map<int, Row> rows;      // final state of every row of collector 7
    int otherCollectorTaken = 0;  // rows of collector 8 no longer pending
    std::vector<std::string> errors;
    double seconds = 0;

    int Duplicates() const;
};

// The wall time worker i marks with: one second apart per worker.
std::string WorkerStamp(int worker);

// Fills the queue anew (the schema must exist), runs the workers and reads
// the rows back. Workers open connections with db.ConnectionString(lockWaitMs).
Outcome Run(const testdb::TestDatabase &db, const Setup &setup, int lockWaitMs);

}  // namespace race
