// Another clerk or program on the same company, in a process of its own:
//   lock_holder write DIR MS       holds a write transaction on the company file
//   lock_holder edit DIR CODE MS   holds client CODE open for changing
// for MS milliseconds, then lets go without changing anything. It prints
// "ready" once it holds the lock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "norvane/db/db.h"

using namespace norvane::db;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 4 || (mode != "write" && mode != "edit") || (mode == "edit" && argc < 5)) {
        std::fprintf(stderr, "usage: lock_holder write DIR MS | edit DIR CODE MS\n");
        return 2;
    }
    const std::string dir = argv[2];
    const int ms = std::atoi(argv[mode == "edit" ? 4 : 3]);
    try {
        Database db("holder");
        db.Params().push_back("path=" + dir);
        Table t("held");
        t.SetDatabaseName("holder");
        if (mode == "write") {
            // Any write inside a transaction holds the file's write lock until
            // the transaction ends; the change is rolled back afterwards.
            t.SetTableName("slsm.db");
            t.Open();
            db.StartTransaction();
            t.Append();
            t.FieldByName("Slsm_code").SetAsString("HOLDER");
            t.Post();
        } else {
            t.SetTableName("cli.DB");
            t.Open();
            if (!t.FindKey({Value(std::string(argv[3]))})) {
                std::fprintf(stderr, "no client %s\n", argv[3]);
                return 1;
            }
            t.Edit();
        }
        std::printf("ready\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (mode == "write")
            db.Rollback();
        else
            t.Cancel();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lock_holder: %s\n", e.what());
        return 1;
    }
    return 0;
}
