/*
 * Two small data sets over a vector in memory, one nested in the other. LineData holds a reference
 * to a ClientData and asks it for the current client on each call, so stepping the master changes
 * which lines are seen. The detail is not rewound by that: First() has to be called on LineData
 * after the master moves.
 */
#pragma once
// Small in-memory data sets for report tests: clients with a number of lines
// each, the lines following the current client as a linked detail would.
#include <string>
#include <vector>

#include "norvane/report/dataset.h"

namespace norvane::report::testing {

struct TestClient {
    std::string code;
    int lines = 0;
};

class ClientData : public Dataset {
public:
    explicit ClientData(std::vector<TestClient> c) : clients(std::move(c)) {}
    void First() override { pos = 0; }
    void Next() override { ++pos; }
    bool Eof() const override { return pos >= clients.size(); }
    int RecordCount() const override { return static_cast<int>(clients.size()); }
    bool HasField(std::string_view f) const override { return f == "code"; }
    std::string DisplayText(std::string_view f) const override {
        return f == "code" && !Eof() ? clients[pos].code : std::string();
    }
    // Indexes without a check, so it may be called only while Eof() is false.
    const TestClient& current() const { return clients[pos]; }

    std::vector<TestClient> clients;
    size_t pos = 0;
};

class LineData : public Dataset {
public:
    explicit LineData(const ClientData& m) : master(m) {}
    void First() override { pos = 0; }
    void Next() override { ++pos; }
    // The master is tested first because current() must not be reached past the last client. A
    // client with lines = 0 is at its end at once.
    bool Eof() const override { return master.Eof() || pos >= master.current().lines; }
    bool HasField(std::string_view f) const override { return f == "n" || f == "amount"; }
    std::string DisplayText(std::string_view f) const override {
        if (Eof()) return {};
        // pos counts from 0 and the text from 1: at pos 1 a client "A" gives "A-2" and the amount
        // "20.00".
        if (f == "n") return master.current().code + "-" + std::to_string(pos + 1);
        if (f == "amount") return std::to_string(10 * (pos + 1)) + ".00";
        return {};
    }

    const ClientData& master;
    int pos = 0;
};

}  // namespace norvane::report::testing
