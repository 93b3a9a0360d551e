/*
 * Answers the client rules' reference lookups from sets and a map that a test may change between
 * calls. Each query raises one shared counter before it looks, so misses count as well as hits,
 * and a count of zero proves a rule decided without asking.
 */
#pragma once
// Reference tables held in memory, with a count of lookups so that a test can
// see which tables a rule consulted.
#include <map>
#include <set>

#include "clmt/client_rules.h"

struct FakeRefs : norvane::clmt::ReferenceLookups {
    std::set<std::string> reps{"R1"};
    std::set<std::string> territories{"EST"};
    std::map<int, std::optional<int>> terms{{30, 45}};
    std::set<std::string> clients{"C1", "BILL"};
    std::set<int> accounts{4000};
    int lookups = 0;

    bool SalesRepExists(const std::string& c) override {
        ++lookups;
        return reps.count(c) > 0;
    }
    bool TerritoryExists(const std::string& c) override {
        ++lookups;
        return territories.count(c) > 0;
    }
    // No code and an unknown code both give nullopt; 30 gives a row holding 45.
    std::optional<norvane::clmt::TermsRow> FindTerms(std::optional<int> c) override {
        ++lookups;
        if (!c) return std::nullopt;
        auto it = terms.find(*c);
        if (it == terms.end()) return std::nullopt;
        return norvane::clmt::TermsRow{it->second};
    }
    bool ClientExists(const std::string& c) override {
        ++lookups;
        return clients.count(c) > 0;
    }
    bool AccountExists(int a) override {
        ++lookups;
        return accounts.count(a) > 0;
    }
};
