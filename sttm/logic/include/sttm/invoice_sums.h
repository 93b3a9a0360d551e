#pragma once
// Per-invoice sums of one client's amounts, gathered once per client so that
// the interest of each line is a lookup. Open addressing over storage reused
// from client to client: gathering a client allocates nothing once the tables
// have grown to the largest client seen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::sttm {

class InvoiceSums {
public:
    // Empties the sums, sized for about `expectedInvoices` keys.
    void reset(std::size_t expectedInvoices);
    void add(std::string_view invoice, std::int64_t amount);
    // The sum for an invoice number; 0 when it has no row.
    std::int64_t sumOf(std::string_view invoice) const;
    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::int64_t sum = 0;
        std::uint32_t key = 0;  // index into keys_ + 1; 0 = empty
    };
    static std::uint64_t Hash(std::string_view s);
    std::size_t findSlot(std::string_view invoice, std::uint64_t hash) const;
    void grow();

    std::vector<Slot> slots_;
    std::vector<std::string> keys_;
    std::size_t count_ = 0;
};

}  // namespace norvane::sttm
