/*
 * Sums amounts per invoice number in an open-addressing hash table with linear probing. A slot
 * holds the hash, the sum and a 1-based index into keys_, where 0 marks it free. The slot count
 * stays a power of two and at most half the slots are used, which the masking and the probing rely
 * on.
 */
#include "sttm/invoice_sums.h"

#include <algorithm>
#include <bit>

namespace norvane::sttm {

std::uint64_t InvoiceSums::Hash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    // The slot index comes from the low bits only, so the high bits are folded into them.
    return h ^ (h >> 29);
}

void InvoiceSums::reset(std::size_t expectedInvoices) {
    // Twice the expected invoices, rounded up to a power of two: 100 gives 200, then 256 slots.
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, expectedInvoices * 2));
    // Keep storage unless it is far larger than needed, so a small client after
    // a large one does not pay for clearing the large table.
    if (slots_.size() < wanted || slots_.size() > wanted * 8)
        slots_.assign(wanted, Slot{});
    else
        std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
}

// Returns the invoice's slot, or the free slot where it belongs. Needs a non-empty table with a
// free slot, or the loop would not end.
std::size_t InvoiceSums::findSlot(std::string_view invoice, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].key != 0 && !(slots_[i].hash == hash && keys_[slots_[i].key - 1] == invoice)) i = (i + 1) & mask;
    return i;
}

void InvoiceSums::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.key == 0) continue;
        std::size_t i = static_cast<std::size_t>(s.hash) & mask;
        while (slots_[i].key != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void InvoiceSums::add(std::string_view invoice, std::int64_t amount) {
    if (slots_.empty()) reset(0);
    const std::uint64_t h = Hash(invoice);
    std::size_t i = findSlot(invoice, h);
    if (slots_[i].key == 0) {
        // With 16 slots the ninth invoice triggers growth. Growing moves the slots, so the
        // position must be looked up again.
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
            i = findSlot(invoice, h);
        }
        // Strings left over from before a reset are overwritten to reuse their storage.
        if (count_ < keys_.size())
            keys_[count_].assign(invoice);
        else
            keys_.emplace_back(invoice);
        ++count_;
        slots_[i].hash = h;
        slots_[i].key = static_cast<std::uint32_t>(count_);
    }
    slots_[i].sum += amount;
}

std::int64_t InvoiceSums::sumOf(std::string_view invoice) const {
    if (slots_.empty()) return 0;
    const std::size_t i = findSlot(invoice, Hash(invoice));
    return slots_[i].key == 0 ? 0 : slots_[i].sum;
}

}  // namespace norvane::sttm
