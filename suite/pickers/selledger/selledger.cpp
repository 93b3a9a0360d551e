/*
 * Exports a picker over the company's account table and returns the chosen code as a 32-bit
 * number.
 */
#include <string>

#include "norvane/pickers/pickers.h"
#include "picker_window.h"

namespace {
// With integerCode true, typing 400 moves to the first account numbered 400 or more by value, so
// 1000 lies after it.
const norvane::pickers::PickerDefinition kDefinition{"selledger_frm",
                                                     "glm.db",
                                                     norvane::pickers::Folder::Company,
                                                     "Glm_account",
                                                     "Glm_description",
                                                     true,
                                                     "List of accounts",
                                                     "Liste des comptes",
                                                     "Account",
                                                     "Compte",
                                                     "Description",
                                                     "Description"};
}  // namespace

NORVANE_PICKER_EXPORT std::int32_t SelLedger(norvane::TLinkSection link) {
    const std::string code = norvane::pickers::RunPicker(kDefinition, link);
    // Empty text has to be caught first, since std::stol throws on it; "4000" comes back as 4000.
    return code.empty() ? 0 : static_cast<std::int32_t>(std::stol(code));
}
