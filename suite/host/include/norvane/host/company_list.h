#pragma once
// The companies of an installation, read from the shared company table.
#include <string>
#include <vector>

namespace norvane::host {

struct CompanyEntry {
    std::string code;
    std::string name;
};

// Companies of comp.DB in `sharedDir`, in code order; empty (never an error)
// when the folder or the table is missing or unreadable.
std::vector<CompanyEntry> ListCompanies(const std::string& sharedDir);

}  // namespace norvane::host
